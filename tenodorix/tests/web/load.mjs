// Loads classic page scripts into a fresh vm context, the way the page's document runs them,
// and answers the context's window (where each script publishes its one global).
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

export function loadScripts(...paths) {
  return loadScriptsWith({}, ...paths);
}

// The same, with the browser's objects a test hands in (a small document, a navigator) as globals.
export function loadScriptsWith(globals, ...paths) {
  const context = vm.createContext({ ...globals });
  context.window = context;
  for (const path of paths) {
    vm.runInContext(readFileSync(join(root, path), 'utf8'), context, { filename: path });
  }
  return context;
}

// A stand-in for any browser object: every property, call and construction answers the stand-in
// again, so a script's start-up runs through without a document while what it publishes is real.
function standIn() {
  const target = function () {};
  const proxy = new Proxy(target, {
    get(_, key) {
      if (key === Symbol.toPrimitive) return () => 0;
      if (key === Symbol.iterator) return function* () {};
      if (key === 'then') return undefined;
      if (key === 'length') return 0;
      return proxy;
    },
    set: () => true,
    apply: () => proxy,
    construct: () => proxy,
  });
  return proxy;
}

// Loads page scripts as loadScripts does, with the browser's objects stood in for: for checking
// what a script needs of the others at load, not what it draws.
export function loadPageScripts(...paths) {
  const globals = {};
  for (const name of ['document', 'MutationObserver', 'ResizeObserver', 'matchMedia', 'localStorage', 'performance',
    'location', 'navigator', 'getComputedStyle', 'addEventListener', 'requestAnimationFrame', 'setTimeout', 'clearTimeout']) {
    globals[name] = standIn();
  }
  return loadScriptsWith(globals, ...paths);
}
