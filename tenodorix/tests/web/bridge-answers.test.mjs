// The bridge's reading of answers: long whole integers take the exact (reviver) parse, long
// fractions and exponents the plain one.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const bridgeSource = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'webhost', 'js', 'bridge.js'), 'utf8');

// A page whose program answers every call with `answer`; counts the parses given a reviver.
function pageAnswering(answer) {
  const context = vm.createContext({});
  context.window = context;
  context.webkit = { messageHandlers: { tenoHost: { postMessage: () => Promise.resolve(answer) } } };
  const parse = vm.runInContext('JSON.parse', context);
  const seen = { revived: 0 };
  vm.runInContext('JSON', context).parse = function (text, reviver) {
    if (reviver) seen.revived++;
    return parse(text, reviver);
  };
  vm.runInContext(bridgeSource, context, { filename: 'bridge.js' });
  return { invoke: () => context.TenoBridge.core.invoke('any'), seen };
}

test('only answers holding a whole integer of 16 digits or more are parsed exactly', async () => {
  const cases = [
    ['{"ok":[9007199254740993]}', true],
    ['{"ok":{"key":-12345678901234567}}', true],
    ['{"ok":[1, 2.5,1234567890123456]}', true],
    ['{"ok":123456789012345}', false],
    ['{"ok":[[12.345678901234567,-0.12345678901234567]]}', false],
    ['{"ok":[1.5e-1234567890123456, 12345678901234567.5, 12345678901234567E2]}', false],
  ];
  for (const [answer, exact] of cases) {
    const page = pageAnswering(answer);
    const value = await page.invoke();
    assert.equal(page.seen.revived, exact ? 1 : 0, answer);
    if (!exact) assert.equal(JSON.stringify(value), JSON.stringify(JSON.parse(answer).ok), answer);
  }
});

test('an answer that is not JSON rejects with a plain text', async () => {
  await assert.rejects(pageAnswering('{"ok":').invoke(), (error) => error === 'the program sent an answer that is not JSON');
});
