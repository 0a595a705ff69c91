// Loads classic page scripts into a fresh vm context, the way the page's document runs them,
// and answers the context's window (where each script publishes its one global).
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

export function loadScripts(...paths) {
  const context = vm.createContext({});
  context.window = context;
  for (const path of paths) {
    vm.runInContext(readFileSync(join(root, path), 'utf8'), context, { filename: path });
  }
  return context;
}
