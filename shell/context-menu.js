// The suite's right-click menu in place of the web engine's: the application gives the items for
// what was clicked, text fields get Cut, Copy, Paste and Select All when it gives none there, and
// the engine's menu never shows. Drawn in the page, worked from the keyboard, an unavailable item
// says why, and the focus goes back where it was. Item labels reach the menu only as text. Also the
// suite's one way to put a text on the clipboard (copyText).
(function () {
  'use strict';

  var GAP = 4;
  var current = null; // { levels: [menu elements, top first], returnFocus }
  var savedRange = null;
  var outside = [];

  // The icon set's maker when it is loaded; without it a plain one, and the menu has no icons.
  var element = window.ShellIcons ? window.ShellIcons.element : function (tag, className, text) {
    var made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined && text !== null) made.textContent = String(text);
    return made;
  };

  function isMac() {
    var platform = (navigator.userAgentData && navigator.userAgentData.platform) || navigator.platform || '';
    return /mac/i.test(platform);
  }

  function shortcut(keys, mac) {
    if (!keys) return '';
    if (mac === undefined) mac = isMac();
    if (!mac) return String(keys).replace(/\bMod\b/g, 'Ctrl');
    var marks = { Mod: '⌘', Shift: '⇧', Alt: '⌥', Ctrl: '⌃', Delete: '⌫' };
    return String(keys).split('+').map(function (part) { return marks[part] || part; }).join('');
  }

  function place(x, y, w, h, vw, vh, parent) {
    var left;
    var top;
    if (parent) {
      left = parent.right - 2;
      if (left + w > vw - GAP) left = parent.left - w + 2;
      top = parent.top - GAP;
    } else {
      left = x + w > vw - GAP ? x - w : x;
      top = y + h > vh - GAP ? y - h : y;
    }
    left = Math.max(GAP, Math.min(left, vw - w - GAP));
    top = Math.max(GAP, Math.min(top, vh - h - GAP));
    return { left: Math.round(left), top: Math.round(top) };
  }

  function step(items, start, direction) {
    var count = items.length;
    if (!count) return -1;
    for (var n = 1; n <= count; n++) {
      var index = ((start + direction * n) % count + count) % count;
      if (!items[index].separator) return index;
    }
    return -1;
  }

  // Separators never first, last or doubled.
  function tidy(items) {
    var out = [];
    (items || []).forEach(function (item) {
      if (!item) return;
      if (item.separator && (!out.length || out[out.length - 1].separator)) return;
      out.push(item);
    });
    while (out.length && out[out.length - 1].separator) out.pop();
    return out;
  }

  function iconMarkup(name) {
    var set = window.ShellIcons || window.Icons;
    return name && set && typeof set.node === 'function' ? set.node(name) : null;
  }

  function viewport() {
    var root = document.documentElement;
    return { w: root.clientWidth || window.innerWidth, h: root.clientHeight || window.innerHeight };
  }

  // ---------------------------------------------------------------------------------------------
  // Menus

  function build(items, label, depth) {
    var menu = element('div', 'context-menu');
    menu.setAttribute('role', 'menu');
    if (label) menu.setAttribute('aria-label', label);
    menu.setAttribute('data-depth', String(depth));
    menu.items = [];
    tidy(items).forEach(function (item) {
      if (item.separator) {
        var line = element('div', 'context-menu-separator');
        line.setAttribute('role', 'separator');
        menu.appendChild(line);
        menu.items.push({ separator: true });
        return;
      }
      var button = element('button', 'context-menu-item' + (item.danger ? ' danger' : ''));
      button.type = 'button';
      button.tabIndex = -1;
      var checkable = typeof item.checked === 'boolean';
      button.setAttribute('role', checkable ? 'menuitemcheckbox' : 'menuitem');
      if (checkable) button.setAttribute('aria-checked', item.checked ? 'true' : 'false');
      if (item.submenu) {
        button.setAttribute('aria-haspopup', 'menu');
        button.setAttribute('aria-expanded', 'false');
      }
      if (item.disabled) {
        button.setAttribute('aria-disabled', 'true');
        if (typeof item.disabled === 'string') {
          button.setAttribute('title', item.disabled);
          button.setAttribute('aria-description', item.disabled);
        }
      }
      var icon = element('span', 'context-menu-icon');
      icon.setAttribute('aria-hidden', 'true');
      if (item.swatch) {
        var dot = element('span', 'context-menu-swatch');
        dot.style.background = String(item.swatch);
        icon.appendChild(dot);
      } else {
        var svg = iconMarkup(item.checked === true ? 'check' : item.icon);
        if (svg) icon.appendChild(svg);
      }
      button.appendChild(icon);
      button.appendChild(element('span', 'context-menu-label', item.label));
      if (item.submenu) button.appendChild(element('span', 'context-menu-arrow', '›'));
      else {
        var keys = shortcut(item.shortcut);
        if (!keys && item.swatch && item.checked === true) keys = '✓';
        var tail = element('span', 'context-menu-shortcut', keys);
        if (item.shortcut) button.setAttribute('aria-keyshortcuts', String(item.shortcut).replace(/\bMod\b/g, isMac() ? 'Meta' : 'Control'));
        button.appendChild(tail);
      }
      button.item = item;
      menu.appendChild(button);
      menu.items.push(item);
    });
    return menu;
  }

  function focusAt(menu, index) {
    var entries = Array.prototype.slice.call(menu.children);
    var target = entries[index];
    if (target && target.classList.contains('context-menu-item')) target.focus();
  }

  function indexOf(menu, node) { return Array.prototype.indexOf.call(menu.children, node); }

  function closeFrom(depth) {
    if (!current) return;
    while (current.levels.length > depth) {
      var level = current.levels.pop();
      if (level.parentItem) level.parentItem.setAttribute('aria-expanded', 'false');
      level.remove();
    }
  }

  function close(restore) {
    if (!current) return;
    var focus = current.returnFocus;
    closeFrom(0);
    current = null;
    outside.forEach(function (off) { off(); });
    outside = [];
    if (restore && focus && document.contains(focus) && typeof focus.focus === 'function') focus.focus();
  }

  function isOpen() { return !!current; }

  function openSubmenu(menu, button, focusFirst) {
    var depth = Number(menu.getAttribute('data-depth')) + 1;
    var already = current.levels[depth];
    if (already && already.parentItem === button) {
      if (focusFirst) focusAt(already, step(already.items, -1, 1));
      return;
    }
    closeFrom(depth);
    var sub = build(button.item.submenu, button.item.label, depth);
    if (!sub.items.length) return;
    sub.parentItem = button;
    document.body.appendChild(sub);
    current.levels.push(sub);
    wire(sub);
    var size = viewport();
    var at = place(0, 0, sub.offsetWidth, sub.offsetHeight, size.w, size.h, button.getBoundingClientRect());
    sub.style.left = at.left + 'px';
    sub.style.top = at.top + 'px';
    button.setAttribute('aria-expanded', 'true');
    if (focusFirst) focusAt(sub, step(sub.items, -1, 1));
  }

  function choose(menu, button) {
    var item = button.item;
    if (!item || item.separator || item.disabled) return;
    if (item.submenu) {
      openSubmenu(menu, button, true);
      return;
    }
    close(true);
    if (typeof item.action === 'function') item.action();
  }

  function wire(menu) {
    menu.addEventListener('click', function (event) {
      var button = event.target.closest('.context-menu-item');
      if (button && button.parentNode === menu) choose(menu, button);
    });
    menu.addEventListener('mouseover', function (event) {
      var button = event.target.closest('.context-menu-item');
      if (!button || button.parentNode !== menu) return;
      button.focus();
      var depth = Number(menu.getAttribute('data-depth'));
      if (button.item.submenu && !button.item.disabled) openSubmenu(menu, button, false);
      else closeFrom(depth + 1);
    });
    menu.addEventListener('keydown', function (event) {
      var depth = Number(menu.getAttribute('data-depth'));
      var focused = document.activeElement && document.activeElement.parentNode === menu ? document.activeElement : null;
      var at = focused ? indexOf(menu, focused) : -1;
      var handled = true;
      switch (event.key) {
        case 'ArrowDown': focusAt(menu, step(menu.items, at < 0 ? -1 : at, 1)); break;
        case 'ArrowUp': focusAt(menu, step(menu.items, at < 0 ? menu.items.length : at, -1)); break;
        case 'Home': focusAt(menu, step(menu.items, -1, 1)); break;
        case 'End': focusAt(menu, step(menu.items, menu.items.length, -1)); break;
        case 'Enter':
        case ' ':
          if (focused) choose(menu, focused);
          break;
        case 'ArrowRight':
          if (focused && focused.item.submenu && !focused.item.disabled) openSubmenu(menu, focused, true);
          break;
        case 'ArrowLeft':
          if (depth > 0) {
            var parent = menu.parentItem;
            closeFrom(depth);
            if (parent) parent.focus();
          }
          break;
        case 'Escape':
          if (depth > 0) {
            var up = menu.parentItem;
            closeFrom(depth);
            if (up) up.focus();
          } else close(true);
          break;
        case 'Tab': close(true); break;
        default:
          handled = false;
          if (event.key.length === 1 && event.key.trim() && !event.ctrlKey && !event.metaKey && !event.altKey) {
            var buttons = Array.prototype.slice.call(menu.children);
            var letter = event.key.toLowerCase();
            for (var n = 1; n <= buttons.length; n++) {
              var candidate = buttons[((at < 0 ? -1 : at) + n) % buttons.length];
              var text = candidate.querySelector && candidate.querySelector('.context-menu-label');
              if (text && text.textContent.toLowerCase().indexOf(letter) === 0) {
                candidate.focus();
                handled = true;
                break;
              }
            }
          }
      }
      if (handled) {
        event.preventDefault();
        event.stopPropagation();
      }
    });
  }

  function listenOutside() {
    var inside = function (target) {
      return current && current.levels.some(function (level) { return level.contains(target); });
    };
    var press = function (event) { if (!inside(event.target)) close(false); };
    var scroll = function (event) { if (!inside(event.target)) close(false); };
    var away = function () { close(false); };
    document.addEventListener('pointerdown', press, true);
    document.addEventListener('scroll', scroll, true);
    window.addEventListener('resize', away);
    window.addEventListener('blur', away);
    outside.push(function () {
      document.removeEventListener('pointerdown', press, true);
      document.removeEventListener('scroll', scroll, true);
      window.removeEventListener('resize', away);
      window.removeEventListener('blur', away);
    });
  }

  function open(items, options) {
    var settings = options || {};
    close(false);
    var menu = build(items, settings.label, 0);
    if (!menu.items.length) return null;
    document.body.appendChild(menu);
    current = { levels: [menu], returnFocus: settings.returnFocus || document.activeElement };
    wire(menu);
    var size = viewport();
    var at = place(settings.x || 0, settings.y || 0, menu.offsetWidth, menu.offsetHeight, size.w, size.h);
    menu.style.left = at.left + 'px';
    menu.style.top = at.top + 'px';
    focusAt(menu, step(menu.items, -1, 1));
    listenOutside();
    return menu;
  }

  // ---------------------------------------------------------------------------------------------
  // Text fields

  var TEXT_TYPES = ['text', 'search', 'email', 'url', 'tel', 'password', 'number'];

  function editableFrom(target) {
    var node = target && target.nodeType === 3 ? target.parentNode : target;
    if (!node || !node.closest) return null;
    var field = node.closest('input, textarea');
    if (field) {
      if (field.nodeName === 'TEXTAREA') return field;
      var type = (field.getAttribute('type') || 'text').toLowerCase();
      return TEXT_TYPES.indexOf(type) >= 0 ? field : null;
    }
    var area = node.closest('[contenteditable]');
    return area && area.isContentEditable ? area : null;
  }

  function isField(node) { return node.nodeName === 'INPUT' || node.nodeName === 'TEXTAREA'; }

  function textState(field, doc) {
    var d = doc || document;
    if (isField(field)) {
      var selected = false;
      try {
        selected = field.selectionStart !== field.selectionEnd;
      } catch (error) {
        selected = false;
      }
      return { writable: !field.disabled && !field.readOnly, selected: selected, secret: (field.getAttribute('type') || '').toLowerCase() === 'password' };
    }
    var selection = d.getSelection();
    return {
      writable: field.isContentEditable,
      selected: !!selection && !selection.isCollapsed && field.contains(selection.anchorNode),
      secret: false
    };
  }

  function announce(message) {
    var live = document.getElementById('context-menu-live');
    if (!live) {
      live = element('div', 'context-menu-live');
      live.id = 'context-menu-live';
      live.setAttribute('role', 'status');
      live.setAttribute('aria-live', 'polite');
      document.body.appendChild(live);
    }
    live.textContent = message;
  }

  function restoreSelection(field, doc) {
    field.focus();
    if (!isField(field) && savedRange) {
      var selection = (doc || document).getSelection();
      selection.removeAllRanges();
      selection.addRange(savedRange);
    }
  }

  function selectedText(field, doc) {
    if (isField(field)) return field.value.slice(field.selectionStart, field.selectionEnd);
    return String((doc || document).getSelection());
  }

  function insertText(field, text, doc) {
    if (isField(field)) {
      // As before the engine's own paste, a listener may keep the text out (a field too short for it).
      var before = new InputEvent('beforeinput', { bubbles: true, cancelable: true, inputType: 'insertFromPaste', data: text });
      if (text && !field.dispatchEvent(before)) return;
      var start = field.selectionStart;
      var end = field.selectionEnd;
      field.value = field.value.slice(0, start) + text + field.value.slice(end);
      field.selectionStart = field.selectionEnd = start + text.length;
      field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertFromPaste', data: text }));
      return;
    }
    (doc || document).execCommand('insertText', false, text);
  }

  function copyOut(field, doc, cut) {
    restoreSelection(field, doc);
    var d = doc || document;
    var worked = false;
    try {
      worked = d.execCommand(cut ? 'cut' : 'copy');
    } catch (error) {
      worked = false;
    }
    if (worked || !navigator.clipboard) return;
    navigator.clipboard.writeText(selectedText(field, d)).then(function () {
      if (cut) insertText(field, '', d);
    }, function () {});
  }

  function paste(field, doc) {
    restoreSelection(field, doc);
    var d = doc || document;
    var fallback = function () {
      var worked = false;
      try {
        worked = d.execCommand('paste');
      } catch (error) {
        worked = false;
      }
      if (!worked) announce('This window cannot read the clipboard. Paste with ' + shortcut('Mod+V') + '.');
    };
    if (!navigator.clipboard || typeof navigator.clipboard.readText !== 'function') {
      fallback();
      return;
    }
    navigator.clipboard.readText().then(function (text) {
      restoreSelection(field, d);
      insertText(field, text, d);
    }, fallback);
  }

  // Puts a text on the clipboard; resolves once it is there. A window without the clipboard
  // interface, or one whose clipboard refuses it, copies through a hidden field instead.
  function copyText(text) {
    var throughField = function () {
      var area = element('textarea');
      area.value = text;
      area.setAttribute('readonly', '');
      area.style.cssText = 'position:fixed;left:-9999px;top:0;opacity:0';
      document.body.appendChild(area);
      area.select();
      var worked = false;
      try {
        worked = document.execCommand('copy');
      } catch (error) {
        worked = false;
      }
      area.remove();
      return worked ? Promise.resolve() : Promise.reject(new Error('the clipboard refused the copy'));
    };
    if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
      return navigator.clipboard.writeText(text).catch(throughField);
    }
    return throughField();
  }

  function textItems(field, doc) {
    var facts = textState(field, doc);
    var secret = 'A password is not copied out of its field.';
    var fixed = 'This field cannot be edited.';
    return [
      { label: 'Cut', icon: 'cut', shortcut: 'Mod+X', disabled: !facts.writable ? fixed : facts.secret ? secret : !facts.selected ? 'Select some text to cut it.' : false,
        action: function () { copyOut(field, doc, true); } },
      { label: 'Copy', icon: 'copy', shortcut: 'Mod+C', disabled: facts.secret ? secret : !facts.selected ? 'Select some text to copy it.' : false,
        action: function () { copyOut(field, doc, false); } },
      { label: 'Paste', icon: 'paste', shortcut: 'Mod+V', disabled: !facts.writable ? fixed : false, action: function () { paste(field, doc); } },
      { separator: true },
      { label: 'Select All', icon: 'selectAll', shortcut: 'Mod+A', action: function () {
        field.focus();
        if (isField(field)) field.select();
        else (doc || document).getSelection().selectAllChildren(field);
      } }
    ];
  }

  // ---------------------------------------------------------------------------------------------
  // Taking over right-clicks

  function install(options) {
    var settings = options || {};
    var doc = settings.doc || document;
    var frame = settings.frame || null;

    var offer = function (event, target, x, y) {
      var items = typeof settings.provide === 'function' ? settings.provide(event, target) : null;
      if (!items || !items.length) {
        var field = editableFrom(target);
        if (field) items = textItems(field, doc);
      }
      if (!items || !items.length) return;
      var selection = doc.getSelection && doc.getSelection();
      savedRange = selection && selection.rangeCount ? selection.getRangeAt(0).cloneRange() : null;
      if (frame) {
        var box = frame.getBoundingClientRect();
        var sx = frame.clientWidth ? box.width / frame.clientWidth : 1;
        var sy = frame.clientHeight ? box.height / frame.clientHeight : 1;
        x = box.left + x * sx;
        y = box.top + y * sy;
      }
      open(items, { x: x, y: y, label: settings.label, returnFocus: doc.activeElement });
    };

    // The program may refuse the engine's menu for every event before the page sees it, so an
    // application's own cancel is told apart by watching preventDefault from the capture phase on.
    var cancelled = new WeakSet();
    var watch = function (event) {
      var refuse = event.preventDefault;
      if (!event.defaultPrevented) return;
      event.preventDefault = function () {
        cancelled.add(event);
        refuse.call(event);
      };
    };
    var onMenu = function (event) {
      if (cancelled.has(event) || (event.defaultPrevented && !Object.prototype.hasOwnProperty.call(event, 'preventDefault'))) return;
      event.preventDefault();
      offer(event, event.target, event.clientX, event.clientY);
    };
    var onKey = function (event) {
      if (!((event.key === 'F10' && event.shiftKey) || event.key === 'ContextMenu')) return;
      event.preventDefault();
      var target = doc.activeElement || doc.body;
      var box = target.getBoundingClientRect();
      offer(event, target, box.left + Math.min(24, box.width / 2), box.top + Math.min(box.height, 24));
    };
    doc.addEventListener('contextmenu', watch, true);
    doc.addEventListener('contextmenu', onMenu);
    doc.addEventListener('keydown', onKey);
    return function () {
      doc.removeEventListener('contextmenu', watch, true);
      doc.removeEventListener('contextmenu', onMenu);
      doc.removeEventListener('keydown', onKey);
    };
  }

  window.ContextMenu = {
    install: install,
    open: open,
    close: close,
    isOpen: isOpen,
    place: place,
    step: step,
    shortcut: shortcut,
    copyText: copyText,
    textItems: textItems,
    textState: textState,
    editableFrom: editableFrom
  };
})();
