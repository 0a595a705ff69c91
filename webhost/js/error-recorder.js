// Test builds under automation only: records every script error, unhandled rejection and
// content-security-policy violation of the page in window.__tenoErrors, so tests can fail on them.
(function () {
  'use strict';

  if (window.__tenoErrors) return;
  var list = [];
  Object.defineProperty(window, '__tenoErrors', { value: list });

  function text(value) {
    if (value && typeof value.message === 'string') return value.message;
    try { return String(value); } catch (error) { return 'an unprintable value'; }
  }

  window.addEventListener('error', function (event) {
    if (!(event instanceof ErrorEvent)) return;
    list.push({ kind: 'error', message: text(event.error || event.message), where: event.filename + ':' + event.lineno });
  }, true);
  window.addEventListener('unhandledrejection', function (event) {
    list.push({ kind: 'rejection', message: text(event.reason) });
  });
  document.addEventListener('securitypolicyviolation', function (event) {
    list.push({ kind: 'policy', message: event.effectiveDirective + ' refused ' + event.blockedURI, where: event.sourceFile + ':' + event.lineNumber });
  });
})();
