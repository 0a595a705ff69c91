// Fits every ribbon panel to its width. When a panel is too wide, controls leave their group one
// at a time, in the order of their data-shed numbers (1 first), into the group's "More" drop-down,
// spreading the loss over the groups; a group keeps data-floor controls (default 1) while another
// group can still give one up. A group that gave up everything shows as one button named after the
// group. Only when that is not enough does the panel scroll sideways (ribbon-overflowing).
//
// Controls are moved, never copied or hidden, so each keeps its id, listeners and state. Every
// pass starts from every control in its place and sheds again, so what is shown depends only on
// the width, never on how the window got there. The markup is declared by the application
// (ribbon-content, ribbon-panel, ribbon-group, data-shed, data-floor, data-more-menu,
// data-permanent, ribbon-row, ribbon-group-label, ribbon-tab); nothing is inferred.
//
// Publishes one global, RibbonFit.
(function () {
  'use strict';

  var MENU_MARGIN = 8;
  var records = new WeakMap();
  var running = false;
  var scheduled = false;

  // Group records --------------------------------------------------------------------------------

  function shedCount(group) {
    return group.querySelectorAll('[data-shed]').length;
  }

  function orderOf(element) {
    var order = parseInt(element.getAttribute('data-shed'), 10);
    return isFinite(order) ? order : 0;
  }

  function buildRecord(group) {
    var menu = group.querySelector('[data-more-menu]');
    var more = menu ? menu.closest('details') : null;
    var items = [];
    group.querySelectorAll('[data-shed]').forEach(function (element) {
      if (menu && menu.contains(element)) return;
      var parent = element.parentNode;
      items.push({
        element: element,
        order: orderOf(element),
        parent: parent,
        next: element.nextSibling,
        index: Array.prototype.indexOf.call(parent.childNodes, element)
      });
    });
    // Document order breaks ties: the sort is stable and the list is in document order.
    items.sort(function (a, b) { return a.order - b.order; });
    var summary = more ? more.querySelector('summary') : null;
    return {
      group: group,
      menu: menu,
      more: more,
      summary: summary,
      summaryTitle: summary ? summary.getAttribute('title') : null,
      items: items,
      floor: Math.max(1, parseInt(group.getAttribute('data-floor'), 10) || 1),
      total: shedCount(group),
      shed: [],
      queue: []
    };
  }

  // The group's record; rebuilt, after putting every control back, when the application added or
  // removed controls (shedding only moves them within the group, so the count stays).
  function recordOf(group) {
    var record = records.get(group);
    if (record && record.total === shedCount(group)) return record;
    if (record) restore(record);
    record = buildRecord(group);
    records.set(group, record);
    return record;
  }

  // Moving controls ------------------------------------------------------------------------------

  // Puts the shed controls back, last position first, each before its old next sibling while that
  // is still there; by position rather than by reverse shedding order, so groups that shed right
  // to left come back whole.
  function restore(record) {
    record.shed.slice().sort(function (a, b) { return b.index - a.index; }).forEach(function (item) {
      if (item.next && item.next.parentNode === item.parent) item.parent.insertBefore(item.element, item.next);
      else item.parent.appendChild(item.element);
    });
    record.shed = [];
  }

  function shedBox(record) {
    var box = record.menu.querySelector(':scope > .more-shed');
    if (!box) {
      box = document.createElement('div');
      box.className = 'more-shed';
      record.menu.insertBefore(box, record.menu.firstChild);
    }
    return box;
  }

  function updateRows(record) {
    record.group.querySelectorAll('.ribbon-row').forEach(function (row) {
      row.hidden = row.children.length === 0;
    });
  }

  function groupLabel(record) {
    return record.group.querySelector('.ribbon-group-label');
  }

  function updateMore(record) {
    var more = record.more;
    if (!more) return;
    var nothingShed = record.shed.length === 0;
    if (!more.hasAttribute('data-permanent')) more.hidden = nothingShed;
    if (nothingShed) more.open = false;
    var collapsed = record.queue.length > 0 && record.shed.length >= record.queue.length;
    more.classList.toggle('collapsed', collapsed);
    var label = groupLabel(record);
    if (label) label.hidden = collapsed;
    var summary = record.summary;
    if (!summary) return;
    var name = summary.querySelector('.more-name');
    if (collapsed) {
      var text = label ? label.textContent.trim() : '';
      if (!text) text = 'More';
      if (!name) {
        name = document.createElement('span');
        name.className = 'more-name';
        summary.appendChild(name);
      }
      name.textContent = text;
      summary.setAttribute('title', text);
    } else {
      if (name) name.remove();
      if (record.summaryTitle === null) summary.removeAttribute('title');
      else summary.setAttribute('title', record.summaryTitle);
    }
  }

  function producesBoxes(element) {
    return element.getClientRects().length > 0;
  }

  function reset(record) {
    restore(record);
    updateRows(record);
    // A group without a More has nowhere to put controls, so it never sheds.
    record.queue = record.menu
      ? record.items.filter(function (item) { return producesBoxes(item.element); })
      : [];
    updateMore(record);
  }

  function shedNext(record) {
    var item = record.queue[record.shed.length];
    shedBox(record).appendChild(item.element);
    record.shed.push(item);
    updateMore(record);
    updateRows(record);
  }

  // Passes ---------------------------------------------------------------------------------------

  function fits(panel) {
    return panel.scrollWidth <= panel.clientWidth;
  }

  // Sheds round by round, groups in document order, one control per group per round; first
  // keeping the floors, then past them. Stops as soon as the panel fits.
  function shed(panel, groups) {
    var stages = [true, false];
    for (var s = 0; s < stages.length; s++) {
      var keepFloors = stages[s];
      var rounds = groups.reduce(function (sum, record) { return sum + record.queue.length; }, 0) + 1;
      for (var round = 0; round < rounds; round++) {
        var moved = false;
        for (var g = 0; g < groups.length; g++) {
          var record = groups[g];
          var limit = keepFloors ? record.queue.length - record.floor : record.queue.length;
          if (record.shed.length >= limit) continue;
          shedNext(record);
          moved = true;
          if (fits(panel)) return;
        }
        if (!moved) break;
      }
    }
  }

  // Keeps an open menu inside the window: right-aligned under its More, shifted to stay 8 pixels
  // from either window edge.
  function placeMenu(more) {
    var menu = more.querySelector('[data-more-menu]');
    if (!menu) return;
    menu.style.left = '';
    menu.style.right = '';
    var anchor = more.getBoundingClientRect();
    var width = menu.getBoundingClientRect().width;
    var left = Math.min(Math.max(anchor.right - width, MENU_MARGIN), Math.max(MENU_MARGIN, window.innerWidth - width - MENU_MARGIN));
    menu.style.right = 'auto';
    menu.style.left = (left - anchor.left) + 'px';
  }

  function watchToggle(more) {
    if (more.dataset.fitPlaced !== undefined) return;
    more.dataset.fitPlaced = '';
    more.addEventListener('toggle', function () {
      if (more.open) placeMenu(more);
    });
  }

  function fitPanel(panel) {
    panel.classList.remove('ribbon-overflowing');
    var groups = Array.prototype.map.call(panel.querySelectorAll('.ribbon-group'), recordOf);
    var wereOpen = groups.filter(function (record) { return record.more && record.more.open; });
    groups.forEach(function (record) {
      reset(record);
      if (record.more) watchToggle(record.more);
    });
    try {
      if (!fits(panel)) shed(panel, groups);
    } finally {
      wereOpen.forEach(function (record) {
        if (record.more.hidden) return;
        record.more.open = true;
        placeMenu(record.more);
      });
    }
    if (!fits(panel)) panel.classList.add('ribbon-overflowing');
  }

  function layout() {
    if (running) return;
    running = true;
    try {
      document.querySelectorAll('.ribbon-panel').forEach(fitPanel);
    } finally {
      running = false;
    }
  }

  function relayout() {
    if (scheduled) return;
    scheduled = true;
    requestAnimationFrame(function () {
      scheduled = false;
      layout();
    });
  }

  // The first fit waits for the first frame: the page's own scripts, which run after this one,
  // still put icons into the controls, and a fit now would lay the whole page out for nothing.
  function start() {
    var content = document.querySelector('.ribbon-content');
    if (!content) return;
    relayout();
    if (typeof ResizeObserver === 'function') new ResizeObserver(relayout).observe(content);
    else window.addEventListener('resize', relayout);
    document.addEventListener('click', function (event) {
      var target = event.target instanceof Element ? event.target : null;
      if (target && target.closest('.ribbon-tab')) relayout();
    }, true);
    if (document.fonts && document.fonts.ready) document.fonts.ready.then(relayout);
  }

  window.RibbonFit = Object.freeze({ relayout: relayout, layout: layout });

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
  else start();
})();
