// The About section: the program's build facts in one form for every application, and a button
// that copies them as plain lines for a problem report.
(function () {
  'use strict';

  var FRAMEWORK = 'Webhost';

  function bridge() {
    var b = window.TenoBridge;
    return b && b.core && typeof b.core.invoke === 'function' ? b : null;
  }

  function when(text) {
    if (!text) return '';
    var date = new Date(text);
    if (isNaN(date.getTime())) return String(text);
    return date.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
  }

  function engine() {
    var match = /AppleWebKit\/[\d.]+/.exec(navigator.userAgent || '');
    return match ? match[0].replace('/', ' ') : '';
  }

  function lines(about) {
    var a = about || {};
    return [
      a.app + ' ' + a.version,
      'TenoSuite ' + a.suiteVersion + (a.release ? ' (' + a.release + ')' : ', development build'),
      'Build ' + a.build + ', commit ' + a.commit + (a.modified ? ' with uncommitted changes' : ''),
      'Built ' + a.built + ' for ' + a.target + ' (' + a.profile + ')',
      FRAMEWORK + ' ' + a.framework,
      navigator.userAgent || ''
    ];
  }

  function fill(host) {
    if (!host) return Promise.resolve();
    var b = bridge();
    if (!b) {
      host.textContent = 'Build details are available in the desktop app.';
      return Promise.resolve();
    }
    host.textContent = '';
    return b.core.invoke('about_info', {}).then(function (about) {
      host.textContent = '';
      var app = document.createElement('p');
      app.className = 'about-app';
      app.textContent = about.app + ' ' + about.version;
      host.appendChild(app);

      var rows = [
        ['Suite', 'TenoSuite ' + about.suiteVersion],
        ['Release', about.release || 'Development build'],
        ['Build', about.build],
        ['Commit', about.commit ? about.commit + (about.modified ? ' (with uncommitted changes)' : '') : ''],
        ['Committed', when(about.commitDate)],
        ['Built', when(about.built)],
        ['Platform', about.target ? about.target + (about.profile !== 'release' ? ', ' + about.profile + ' build' : '') : ''],
        [FRAMEWORK, about.framework],
        ['Engine', engine()]
      ];
      var list = document.createElement('dl');
      list.className = 'about-facts';
      rows.forEach(function (row) {
        if (row[1] === undefined || row[1] === null || row[1] === '') return;
        var term = document.createElement('dt');
        term.textContent = row[0];
        var value = document.createElement('dd');
        value.textContent = String(row[1]);
        list.appendChild(term);
        list.appendChild(value);
      });
      host.appendChild(list);

      // Copying goes through the context menu's clipboard: without that piece there is no button.
      var menu = window.ContextMenu;
      if (!menu || typeof menu.copyText !== 'function') return;
      var copy = document.createElement('button');
      copy.type = 'button';
      copy.className = 'about-copy';
      copy.textContent = 'Copy details';
      var timer = null;
      copy.addEventListener('click', function () {
        clearTimeout(timer);
        menu.copyText(lines(about).join('\n')).then(function () {
          copy.textContent = 'Copied';
        }, function () {
          copy.textContent = 'Could not reach the clipboard';
        });
        timer = setTimeout(function () { copy.textContent = 'Copy details'; }, 2000);
      });
      host.appendChild(copy);
    }, function (reason) {
      host.textContent = 'The build details could not be read: ' + String(reason);
    });
  }

  function bindFolds() {
    document.querySelectorAll('details.about-fold').forEach(function (fold) {
      fold.addEventListener('toggle', function () {
        if (!fold.open) return;
        var host = fold.querySelector('#about-body, .about-body');
        if (host) fill(host);
      });
    });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', bindFolds);
  else bindFolds();

  window.TenoAbout = { fill: fill, lines: lines };
})();
