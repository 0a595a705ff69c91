// A first page: proves that the program's bridge answers. The real page replaces it.
(function () {
  'use strict';

  var state = document.getElementById('bridge-state');

  function call(name, args) {
    if (!window.TenoBridge) return Promise.reject('this page is not running inside TenoDorix');
    return window.TenoBridge.core.invoke(name, args);
  }

  call('titlebar_default').then(function () {
    state.textContent = 'Connected to TenoDorix.';
    state.dataset.bridge = 'ready';
  }, function (reason) {
    state.textContent = String(reason);
    state.dataset.bridge = 'failed';
  });
})();
