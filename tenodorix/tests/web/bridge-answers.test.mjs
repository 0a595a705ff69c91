// The bridge's reading of answers: long whole integers take the exact (reviver) parse, long
// fractions and exponents the plain one.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { loadScripts } from './load.mjs';

const bridgeSource = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'webhost', 'js', 'bridge.js'), 'utf8');

// A page whose program answers through `postMessage(call)` (the call as an object, without the
// key); counts the parses given a reviver.
function pageWith(postMessage, globals = {}) {
  const context = vm.createContext({ setTimeout, ...globals });
  context.window = context;
  context.webkit = { messageHandlers: { tenoHost: { postMessage: (message) => postMessage(JSON.parse(message)) } } };
  const parse = vm.runInContext('JSON.parse', context);
  const seen = { revived: 0, parsed: [] };
  vm.runInContext('JSON', context).parse = function (text, reviver) {
    if (reviver) seen.revived++;
    seen.parsed.push(text);
    return parse(text, reviver);
  };
  vm.runInContext(bridgeSource, context, { filename: 'bridge.js' });
  return { core: context.TenoBridge.core, seen };
}

// A page whose program answers every call with `answer`.
function pageAnswering(answer) {
  const { core, seen } = pageWith(() => Promise.resolve(answer));
  return { invoke: () => core.invoke('any'), seen };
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

test('reals reach the page as reals and show exactly, whatever their size', async () => {
  const { DorixValues: V } = loadScripts('tenodorix/web/values.js');
  // Each value as the program writes it, and as the page shows it. None may take the exact
  // parse, which would keep its digits as an integer.
  const cases = [
    ['{"type":"Real","value":1e+15}', '1000000000000000.0'],
    ['{"type":"Real","value":1e+16}', '10000000000000000.0'],
    ['{"type":"Real","value":9007199254740992.0}', '9007199254740992.0'],
    ['{"type":"Real","value":1.5e+20}', '150000000000000000000.0'],
    ['{"type":"Real","value":-2e+17}', '-200000000000000000.0'],
    ['{"type":"Real","value":123456789012345680.0}', '123456789012345680.0'],
    ['{"type":"Real","value":1e+300}', '1e+300'],
    ['{"type":"Real","value":"Infinity"}', 'Infinity'],
    ['{"type":"Real","value":"-Infinity"}', '-Infinity'],
  ];
  const page = pageAnswering('{"ok":[' + cases.map(([json]) => json).join(',') + ']}');
  const values = await page.invoke();
  assert.equal(page.seen.revived, 0);
  assert.deepEqual(Array.from(values, (value) => V.display(value).text), cases.map(([, text]) => text));
});

test('an answer sent in pieces is gathered a piece at a time, joined whole, and settles before the answers after it', async () => {
  const long = '\u20ac\u{1F600}x'.repeat(700);
  const text = `{"ok":{"rows":["${long}",12345678901234567890]}}`;
  const pieces = [];
  for (let at = 0; at < text.length; at += 500) pieces.push(text.slice(at, at + 500));
  let asking = 0;
  let most = 0;
  const asked = [];
  const { core, seen } = pageWith((call) => {
    if (call.kind !== 'piece') return Promise.resolve(call.name === 'large' ? `{"pieces":{"id":7,"count":${pieces.length}}}` : '{"ok":"small"}');
    asked.push(call.args);
    most = Math.max(most, ++asking);
    return new Promise((resolve) => setTimeout(() => { asking--; resolve(pieces[call.args.index]); }, 1));
  });
  const settled = [];
  const large = core.invoke('large').then((answer) => { settled.push('large'); return answer; });
  const small = core.invoke('small').then((answer) => { settled.push('small'); return answer; });
  const [answer, smallAnswer] = await Promise.all([large, small]);
  assert.ok(answer.rows[0] === long, 'the text arrives whole');
  assert.equal(seen.revived, 1, 'the long integer is read exactly');
  assert.equal(smallAnswer, 'small');
  assert.deepEqual(settled, ['large', 'small']);
  assert.deepEqual(asked, pieces.map((_, index) => ({ id: 7, index })));
  assert.equal(most, 1, 'one piece asked for at a time');
});

test('a piece the program no longer has rejects that call with its text, and later answers still settle', async () => {
  const { core } = pageWith((call) => {
    if (call.kind === 'piece') return Promise.reject(new Error("the rest of the program's answer is no longer there"));
    return Promise.resolve(call.name === 'large' ? '{"pieces":{"id":1,"count":2}}' : '{"err":"no such table"}');
  });
  const settled = [];
  const large = core.invoke('large').catch((reason) => { settled.push('large'); return reason; });
  const small = core.invoke('small').catch((reason) => { settled.push('small'); return reason; });
  assert.deepEqual(await Promise.all([large, small]), ["the rest of the program's answer is no longer there", 'no such table']);
  assert.deepEqual(settled, ['large', 'small']);
});

test('a large answer is parsed in a task after the page draws its next frame, not with its join', async () => {
  const text = `{"ok":"${'x'.repeat(2500)}"}`;
  const events = [];
  const { core, seen } = pageWith((call) => {
    if (call.kind !== 'piece') return Promise.resolve(`{"pieces":{"id":2,"count":3}}`);
    if (call.args.index === 2) events.push('last piece');
    return Promise.resolve(text.slice(call.args.index * 1000, call.args.index * 1000 + 1000));
  }, { requestAnimationFrame: (draw) => setTimeout(() => { events.push('frame'); draw(0); }, 0) });
  const parse = seen.parsed.push.bind(seen.parsed);
  seen.parsed.push = (parsed) => { if (parsed === text) events.push('parse'); return parse(parsed); };
  assert.equal((await core.invoke('large')).length, 2500);
  assert.deepEqual(events, ['last piece', 'frame', 'parse']);
});
