// The engine's own context menu (Back, Forward, Stop, Reload) never shows on our pages. The
// default is refused first, in the capture phase, so a page's own menu still hears the event.
(function () {
  'use strict';

  window.addEventListener('contextmenu', function (event) { event.preventDefault(); }, true);
})();
