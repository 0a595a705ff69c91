// The bridge's reading of answers: long whole integers take the exact (reviver) parse, long
// fractions and exponents the plain one.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { loadScripts } from './load.mjs';

const framework = (name) => readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'webhost', 'js', name), 'utf8');
// As the program puts them together: the reading of answers before the bridge and the worker.
const bridgeSource = framework('answer-decode.js') + '\n' + framework('bridge.js');
const readerSource = framework('answer-decode.js') + '\n' + framework('answer-reader.js');

// A worker standing in for the engine's: runs answer-reader.js in a context of its own, with
// messages cloned both ways and delivered in later tasks. `starts` false: it fails to load.
function workerType(made, starts = true) {
  return class {
    constructor(url) {
      made.push(this);
      this.url = url;
      this.told = [];
      const scope = vm.createContext({ postMessage: (data) => setTimeout(() => this.onmessage({ data: structuredClone(data) }), 0) });
      const parse = vm.runInContext('JSON.parse', scope);
      this.revived = 0;
      vm.runInContext('JSON', scope).parse = (text, reviver) => {
        if (reviver) this.revived++;
        return parse(text, reviver);
      };
      if (starts) vm.runInContext(readerSource, scope, { filename: 'answer-reader.js' });
      else setTimeout(() => this.onerror({ preventDefault() {} }), 0);
      this.scope = scope;
    }
    postMessage(data) {
      this.told.push(data);
      const copy = structuredClone(data);
      setTimeout(() => { if (this.scope.onmessage) this.scope.onmessage({ data: copy }); }, 0);
    }
  };
}

// A page whose program answers through `postMessage(call)` (the call as an object, without the
// key), with more `globals` (the engine's Worker, a frame clock); counts the parses given a reviver.
// The answer to a call reaches the bridge as the engine brings it: as the message of the error the
// promise rejects with. A piece's text resolves it.
function pageWith(postMessage, globals = {}) {
  const context = vm.createContext({ setTimeout, ...globals });
  context.window = context;
  const engine = (message) => {
    const call = JSON.parse(message);
    const answer = Promise.resolve(postMessage(call));
    return call.kind === 'piece' ? answer : answer.then((text) => { throw new Error(text); });
  };
  context.webkit = { messageHandlers: { tenoHost: { postMessage: engine } } };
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

test('an answer that is not JSON, or a refusal of the engine, rejects with a plain text', async () => {
  await assert.rejects(pageAnswering('{"ok":').invoke(), (error) => error === 'the program sent an answer that is not JSON');
  const { core } = pageWith(() => Promise.reject(new Error('Failed same-origin check.')));
  await assert.rejects(core.invoke('any'), (error) => error === 'Failed same-origin check.');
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

test('an answer of few long values or of many small records is read by a worker, exactly and in order; many small values in arrays, or no worker, the page reads', async () => {
  const long = '\u20ac\u{1F600}x'.repeat(700);
  const coordinates = Array.from({ length: 150 }, (_, i) => `[${i}.25,-${i}.5]`).join(',');
  const cells = Array.from({ length: 150 }, (_, i) => (i % 2 ? `{"type":"Integer","value":${i}}` : `{"type":"Text","value":"t ${i}"}`)).join(',');
  const answering = (text) => {
    const pieces = [];
    for (let at = 0; at < text.length; at += 500) pieces.push(text.slice(at, at + 500));
    return (call) => {
      if (call.kind === 'piece') return new Promise((resolve) => setTimeout(() => resolve(pieces[call.args.index]), 1));
      return Promise.resolve(call.name === 'large' ? `{"pieces":{"id":3,"count":${pieces.length}}}` : '{"ok":"small"}');
    };
  };
  const cases = [
    ['long texts, a worker', `{"ok":{"rows":["${long}",12345678901234567890]}}`, true, { worker: 1, page: 0 }],
    ['long texts, the worker fails to start', `{"ok":{"rows":["${long}",12345678901234567890]}}`, false, { worker: 0, page: 1 }],
    ['coordinates, a worker', `{"ok":{"shapes":[${coordinates}],"key":12345678901234567890}}`, true, { worker: 0, page: 1, made: 0 }],
    ['rows of many cells, a worker', `{"ok":{"rows":[[${cells}]],"key":12345678901234567890}}`, true, { worker: 1, page: 0 }],
  ];
  for (const [name, text, starts, reads] of cases) {
    const made = [];
    const { core, seen } = pageWith(answering(text), { Worker: workerType(made, starts) });
    const settled = [];
    const large = core.invoke('large').then((answer) => { settled.push('large'); return answer; });
    const small = core.invoke('small').then((answer) => { settled.push('small'); return answer; });
    const [answer] = await Promise.all([large, small]);
    assert.equal(JSON.stringify(answer), JSON.stringify(JSON.parse(text).ok), name);
    assert.deepEqual(settled, ['large', 'small'], name);
    // The long integer is read exactly, by whichever reads the answer.
    assert.deepEqual({ worker: made.length ? made[0].revived : 0, page: seen.revived, made: reads.made ?? 1 },
      { ...reads, made: made.length }, name);
    if (made.length) assert.deepEqual(made.map((worker) => worker.url), ['/_webhost/answer-reader.js'], name);
  }
  // A broken answer of long texts rejects with its text, read by the worker too.
  const { core } = pageWith(answering(`{"ok":"${long}`), { Worker: workerType([]) });
  await assert.rejects(core.invoke('large'), (error) => error === 'the program sent an answer that is not JSON');
});
