// The update offer: some time after start the program's updater is asked whether a newer signed
// release exists; the bar across the top offers it, and only "Update and restart" installs it.
// The download is checked against the release key by the program, never here. Publishes
// checkForUpdates(options); with options.interactive the outcome is also told when there is no
// update or the check failed.
(function () {
  'use strict';

  var FIRST_CHECK_MS = 45000;
  var HOLD_RETRY_MS = 60000;
  var VERSION = /^\d{1,9}(\.\d{1,9}){0,15}$/;

  var bar = document.getElementById('update-bar');
  var text = document.getElementById('update-text');
  var later = document.getElementById('update-later');
  var site = document.getElementById('update-site');
  var install = document.getElementById('update-install');

  // Whether this copy can rewrite itself; true until the program has answered.
  var inPlace = true;
  var offered = null;
  var declined = false;
  var installing = false;

  function log() {
    console.info.apply(console, ['[updates]'].concat(Array.prototype.slice.call(arguments)));
  }

  function notify(message, kind) {
    var dorix = window.TenoDorix;
    if (dorix && typeof dorix.toast === 'function') dorix.toast(message, kind);
    else log(message);
  }

  function bridge() { return window.TenoBridge; }

  function updater() {
    var b = bridge();
    return b && b.updater && typeof b.updater.check === 'function' ? b.updater : null;
  }

  // The suite site, from the updater's endpoint.
  function siteOrigin() {
    var u = updater();
    return u && typeof u.siteOrigin === 'string' ? u.siteOrigin : '';
  }

  function siteHost() {
    try {
      return new URL(siteOrigin()).host || 'the suite site';
    } catch (error) {
      return 'the suite site';
    }
  }

  function setText(words) {
    if (text) text.textContent = words;
  }

  // A native dialog or a page dialog would cover the bar, and nobody would answer it.
  function dialogOpen() {
    if (document.querySelector('dialog[open]')) return true;
    var modals = document.querySelectorAll('.modal');
    for (var i = 0; i < modals.length; i++) {
      if (!modals[i].hidden && getComputedStyle(modals[i]).display !== 'none') return true;
    }
    return false;
  }

  function offer(update) {
    if (declined || !bar) return;
    if (dialogOpen()) {
      log('a dialog is open; holding the offer');
      setTimeout(function () { offer(update); }, HOLD_RETRY_MS);
      return;
    }
    offered = update;
    setText('Dorix ' + update.version + ' is available.');
    if (install) {
      install.hidden = !inPlace;
      install.disabled = false;
    }
    if (site) site.hidden = inPlace;
    bar.hidden = false;
  }

  function hide() {
    declined = true;
    if (bar) bar.hidden = true;
  }

  function check(options) {
    var interactive = !!(options && options.interactive);
    var u = updater();
    if (!u) {
      if (interactive) notify('This build cannot update itself.', 'info');
      return Promise.resolve(null);
    }
    return Promise.resolve().then(function () { return u.check(); }).then(function (update) {
      if (!update) {
        if (interactive) notify('Dorix is up to date.', 'success');
        return null;
      }
      if (typeof update.version !== 'string' || !VERSION.test(update.version)) {
        throw 'the release has no usable version';
      }
      log('version ' + update.version + ' is available');
      offer(update);
      return update;
    }).catch(function (reason) {
      log('the check failed:', reason);
      if (interactive) notify('Could not reach ' + siteHost() + ' to check for updates.', 'error');
      return null;
    });
  }

  // Staged changes or a planned import are asked about first; true when the program may go.
  function leaveStagedWork() {
    var dorix = window.TenoDorix;
    if (dorix && typeof dorix.leaveStagedWork === 'function') return Promise.resolve(dorix.leaveStagedWork());
    return Promise.resolve(true);
  }

  function progressText(total, received) {
    if (total > 0) return 'Downloading... ' + Math.min(100, Math.round(received * 100 / total)) + '%';
    return 'Downloading...';
  }

  function apply() {
    if (!offered || installing) return Promise.resolve();
    var update = offered;
    installing = true;
    if (install) install.disabled = true;
    return leaveStagedWork().then(function (go) {
      if (!go) {
        installing = false;
        if (install) install.disabled = false;
        return;
      }
      var total = 0;
      var received = 0;
      setText('Downloading...');
      return update.downloadAndInstall(function (event) {
        var data = (event && event.data) || {};
        if (event.event === 'Started') {
          total = typeof data.contentLength === 'number' ? data.contentLength : 0;
          received = 0;
          setText('Downloading...');
        } else if (event.event === 'Progress') {
          received += typeof data.chunkLength === 'number' ? data.chunkLength : 0;
          setText(progressText(total, received));
        } else if (event.event === 'Finished') {
          setText('Installing...');
        }
      }).then(function () {
        setText('Restarting into the new version...');
        return bridge().process.relaunch();
      });
    }).catch(function (reason) {
      log('the install failed:', reason);
      installing = false;
      if (install) install.disabled = false;
      setText('That update could not be installed.');
      notify('Could not install the update: ' + reason, 'error');
    });
  }

  if (later) later.addEventListener('click', hide);
  if (site) {
    site.addEventListener('click', function () {
      var b = bridge();
      hide();
      if (!b || !siteOrigin()) return;
      b.core.invoke('open_in_browser', { url: siteOrigin() + '/download/' }).catch(function (reason) {
        log('the download page did not open:', reason);
      });
    });
  }
  if (install) install.addEventListener('click', function () { apply(); });

  function start() {
    var b = bridge();
    var asked = b && b.core ? Promise.resolve().then(function () { return b.core.invoke('can_update_in_place'); })
      : Promise.reject('no bridge');
    asked.then(function (answer) {
      inPlace = answer === true;
    }, function (reason) {
      log('the program did not say whether it can replace itself:', reason);
      inPlace = false;
    }).then(function () { return check({}); });
  }

  var u = updater();
  setTimeout(start, u && typeof u.firstCheckMs === 'number' ? u.firstCheckMs : FIRST_CHECK_MS);

  window.checkForUpdates = check;
})();
