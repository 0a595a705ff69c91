// Stops a window with unsaved work from closing at once: the close is cancelled and the page asks
// whether to save, not save, or stay. The application says what counts as unsaved and how to
// save (install); ask is also used on its own before other steps that would drop the work.
(function () {
  'use strict';

  // The icon set's maker when it is loaded; without it a plain one, so the guard still asks.
  var element = window.ShellIcons ? window.ShellIcons.element : function (tag, className, text) {
    var made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined && text !== null) made.textContent = String(text);
    return made;
  };

  // A modal question in the page: resolves "save", "discard" or "cancel" (also for Escape).
  function ask(what) {
    return new Promise(function (resolve) {
      var dialog = element('dialog', 'tsw-close-guard');
      dialog.setAttribute('aria-labelledby', 'tsw-close-guard-title');
      var heading = element('h2', '', 'Unsaved changes');
      heading.id = 'tsw-close-guard-title';
      dialog.appendChild(heading);
      dialog.appendChild(element('p', '', 'This ' + String(what || 'document') + ' has changes that are not saved. Save them before closing?'));
      var actions = element('div', 'tsw-close-guard-actions');
      var answered = false;
      var answer = function (choice) {
        if (answered) return;
        answered = true;
        if (dialog.open) dialog.close();
        dialog.remove();
        resolve(choice);
      };
      [['Save', 'tsw-close-guard-save', 'save'], ["Don't save", 'tsw-close-guard-discard', 'discard'],
        ['Cancel', 'tsw-close-guard-cancel', 'cancel']].forEach(function (spec) {
        var button = element('button', spec[1], spec[0]);
        button.type = 'button';
        button.addEventListener('click', function () { answer(spec[2]); });
        actions.appendChild(button);
      });
      dialog.appendChild(actions);
      dialog.addEventListener('cancel', function (event) {
        event.preventDefault();
        answer('cancel');
      });
      document.body.appendChild(dialog);
      dialog.showModal();
      actions.firstChild.focus();
    });
  }

  function currentWindow() {
    var bridge = window.TenoBridge;
    if (!bridge || !bridge.window || typeof bridge.window.current !== 'function') return null;
    return bridge.window.current() || null;
  }

  function install(options) {
    var settings = options || {};
    var win = currentWindow();
    if (!win || typeof win.onCloseRequested !== 'function') return;
    var lettingGo = false;
    var asking = false;
    win.onCloseRequested(function (event) {
      if (lettingGo) return;
      var dirty = false;
      try {
        dirty = !!(settings.isDirty && settings.isDirty());
      } catch (error) {
        dirty = false;
      }
      if (!dirty) return;
      event.preventDefault();
      if (asking) return;
      asking = true;
      ask(settings.what || 'document').then(function (choice) {
        if (choice === 'cancel') return false;
        if (choice === 'discard') return true;
        return Promise.resolve().then(function () { return settings.save && settings.save(); })
          .then(function (saved) { return saved === true; }, function () { return false; });
      }).then(function (close) {
        asking = false;
        if (!close) return;
        lettingGo = true;
        Promise.resolve(win.destroy()).catch(function () {});
      });
    });
  }

  window.TenoCloseGuard = { install: install, ask: ask };
})();
