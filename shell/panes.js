// Draggable boundaries between panes. A pane's width lives in a CSS custom property that the
// application's layout reads; widths are remembered per machine in local storage, restored
// clamped to the pane's limits, adjustable from the keyboard and reset by a double click.
(function () {
  'use strict';

  var PREFIX = 'tenosuite.pane.';

  function storage() {
    try { return window.localStorage; } catch (error) { return null; }
  }

  function remembered(key) {
    var store = storage();
    if (!store) return null;
    var text;
    try { text = store.getItem(PREFIX + key); } catch (error) { return null; }
    if (text === null || text === undefined) return null;
    var width = parseFloat(text);
    return isFinite(width) ? width : null;
  }

  function remember(key, width) {
    var store = storage();
    if (!store) return;
    try { store.setItem(PREFIX + key, String(Math.round(width))); } catch (error) { /* dropped */ }
  }

  function forget(key) {
    var store = storage();
    if (!store) return;
    try { store.removeItem(PREFIX + key); } catch (error) { /* ignored */ }
  }

  function number(value, fallback) {
    return typeof value === 'number' && isFinite(value) ? value : fallback;
  }

  function resizable(options) {
    options = options || {};
    var handle = options.handle;
    if (!handle) return null;
    var variable = options.variable;
    var key = options.key;
    var min = number(options.min, 120);
    var max = number(options.max, 640);
    var target = options.target || document.documentElement;
    var end = options.edge === 'end';
    var clamp = function (width) { return Math.min(max, Math.max(min, width)); };
    var initial = clamp(number(options.initial, min));
    var width = initial;
    var drag = null;

    function apply(next, keep) {
      width = clamp(next);
      target.style.setProperty(variable, width + 'px');
      handle.setAttribute('aria-valuenow', String(Math.round(width)));
      if (keep) remember(key, width);
      if (typeof options.onChange === 'function') options.onChange(width);
    }

    function pointerDown(event) {
      if (event.button !== 0) return;
      drag = { x: event.clientX, width: width, pointer: event.pointerId };
      try { handle.setPointerCapture(event.pointerId); } catch (error) { /* ignored */ }
      document.documentElement.classList.add('pane-resizing');
      event.preventDefault();
    }

    function pointerMove(event) {
      if (!drag) return;
      var delta = event.clientX - drag.x;
      apply(end ? drag.width - delta : drag.width + delta, false);
    }

    function pointerEnd() {
      if (!drag) return;
      try { handle.releasePointerCapture(drag.pointer); } catch (error) { /* ignored */ }
      drag = null;
      document.documentElement.classList.remove('pane-resizing');
      apply(width, true);
    }

    function keyDown(event) {
      var step = event.shiftKey ? 48 : 16;
      var next;
      switch (event.key) {
        case 'ArrowLeft': next = end ? width + step : width - step; break;
        case 'ArrowRight': next = end ? width - step : width + step; break;
        case 'Home': next = min; break;
        case 'End': next = max; break;
        case 'Enter': case ' ': next = initial; break;
        default: return;
      }
      event.preventDefault();
      apply(next, true);
    }

    function doubleClick() {
      forget(key);
      apply(initial, false);
    }

    handle.setAttribute('role', 'separator');
    handle.setAttribute('aria-orientation', 'vertical');
    handle.setAttribute('aria-valuemin', String(Math.round(min)));
    handle.setAttribute('aria-valuemax', String(Math.round(max)));
    if (!handle.hasAttribute('tabindex')) handle.setAttribute('tabindex', '0');
    if (!handle.hasAttribute('aria-label')) handle.setAttribute('aria-label', 'Resize panel');

    var listeners = [['pointerdown', pointerDown], ['pointermove', pointerMove], ['pointerup', pointerEnd],
      ['pointercancel', pointerEnd], ['lostpointercapture', pointerEnd], ['keydown', keyDown], ['dblclick', doubleClick]];
    listeners.forEach(function (pair) { handle.addEventListener(pair[0], pair[1]); });

    var start = remembered(key);
    apply(start === null ? initial : start, false);

    return {
      set: function (next) { apply(next, true); },
      reset: function () { forget(key); apply(initial, false); },
      width: function () { return width; },
      destroy: function () {
        listeners.forEach(function (pair) { handle.removeEventListener(pair[0], pair[1]); });
      }
    };
  }

  window.Panes = { resizable: resizable, remembered: remembered, forget: forget };
})();
