// The page side of the program's bridge: the one global `TenoBridge`, injected before any page
// script runs. See webhost/README.md for its API.
//
// Every call is one string message {kind, name, args} through WebKit's script-message handler
// "tenoHost", whose reply is the envelope {"ok": value} or {"err": text}, carried as the message
// of the error the engine rejects with (a large one comes in pieces, see gather). Each promise
// settles exactly once: with the value, or rejected with the plain failure text (a string), also
// when the program drops the reply or the message cannot be sent.
//
// The program runs this in the top frame only, inside a function given `callKey`: every message
// starts with that key, and the program refuses messages without it, so a frame's script posting
// to the handler itself is refused. The key and the means of sending are taken here, before any
// page script runs, so no later script can read the key or stand in for the sender.
(function () {
  'use strict';

  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.tenoHost;
  if (!channel || window.TenoBridge) return;
  var key = typeof callKey === 'string' ? callKey : '';
  var send = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var later = window.setTimeout.bind(window);

  function reasonText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string' && error.message) return error.message;
    return String(error);
  }

  // An answer too large for one message comes as a note, {"pieces":{"id":N,"count":K}}: its
  // pieces are asked for one at a time, each its own message (so the page draws and answers
  // between them). An answer of few long values (rows of long texts) or of many small records (a
  // page of rows) is joined and parsed by a worker of the program's own (answer-reader.js): the
  // page's thread only copies each piece over and takes the value back. An answer of many small
  // values in arrays (a map layer's coordinates) would take longer to take back than to parse, so
  // the page reads it itself, as it does where the worker cannot start or fails: the last piece's
  // task joins the pieces and looks for long integers, and the parse gets a task of its own after
  // the next frame, as each takes tens of milliseconds on megabytes and two in one frame hold the
  // page still for their sum.
  var PIECES = '{"pieces":';
  var READER = '/_webhost/answer-reader.js';
  var Reader = typeof Worker === 'function' ? Worker : null;
  var tellReader = Reader ? Reader.prototype.postMessage : null;
  var reader = null;
  var reading = Object.create(null); // note id -> what the answer waits for from the worker
  var frame = typeof window.requestAnimationFrame === 'function' ? window.requestAnimationFrame.bind(window) : null;

  // Read by the worker: an answer of few values for its size (the first piece has fewer than one
  // comma in FEW_VALUES characters: a row of long texts has a few, a list of coordinates one in
  // every ten characters or so), or of many small records (at least one in MANY_RECORDS
  // characters: a page of rows has one a cell, and taken back whole they hold the page's thread
  // for less time than their text takes to parse there, in one piece of work).
  var FEW_VALUES = 32;
  var MANY_RECORDS = 64;
  function forReader(piece) {
    var most = piece.length / FEW_VALUES;
    var commas = 0;
    for (var at = piece.indexOf(','); at !== -1 && commas <= most; at = piece.indexOf(',', at + 1)) commas++;
    if (commas <= most) return true;
    var records = 0;
    for (var open = piece.indexOf('{'); open !== -1; open = piece.indexOf('{', open + 1)) {
      if (++records >= piece.length / MANY_RECORDS) return true;
    }
    return false;
  }

  function readerFor() {
    if (reader || !Reader) return reader;
    try {
      reader = new Reader(READER);
    } catch (error) {
      Reader = null;
      return null;
    }
    reader.onmessage = function (event) {
      var done = event.data && reading[event.data.id];
      if (!done) return;
      delete reading[event.data.id];
      done(event.data);
    };
    reader.onerror = function (event) {
      if (event && event.preventDefault) event.preventDefault();
      Reader = null;
      reader = null;
      var waiting = reading;
      reading = Object.create(null);
      Object.keys(waiting).forEach(function (id) { waiting[id](null); });
    };
    return reader;
  }

  // Runs fn in a task of its own once the page has drawn its next frame, or after 50 ms when it
  // draws none (a hidden page).
  function afterAFrame(fn) {
    var gone = false;
    function go() {
      if (gone) return;
      gone = true;
      later(fn, 0);
    }
    if (frame) frame(go);
    later(go, 50);
  }

  // The engine settles a reply's promise outside any task of the page, and what follows it waits
  // for the next script to end, which may be a size observer's callback: the page's changes then
  // land between the engine's rounds of size deliveries, and the engine reports a loop error. So
  // replies are taken in a task of their own, all that arrived by then in the order they arrived.
  var taken = [];

  function takeReplies() {
    var list = taken;
    taken = [];
    list.forEach(function (settle) { settle(); });
  }

  function takeLater(settle) {
    if (taken.push(settle) === 1) later(takeReplies, 0);
  }

  // The engine's reply to a message, as a promise; a send that throws rejects it.
  function sent(message) {
    return new Promise(function (resolve) { resolve(send(message)); });
  }

  // The program answers a call as the text of the engine's error reply, which needs no script
  // value made on its side: a rejection whose message is an envelope is the answer. Any other
  // rejection (the message could not be sent, the engine dropped it) is a failure.
  function answerIn(error) {
    var text = error && typeof error.message === 'string' ? error.message : '';
    return text[0] === '{' ? text : null;
  }

  function reply(message) {
    return new Promise(function (resolve, reject) {
      sent(message).then(function (value) {
        takeLater(function () { resolve(value); });
      }, function (error) {
        var answer = answerIn(error);
        takeLater(function () {
          if (answer === null) reject(error);
          else resolve(answer);
        });
      });
    });
  }

  // Reads the answer on the page's thread.
  function joined(pieces) {
    var whole = { text: pieces.join('') };
    whole.long = longInteger.test(whole.text);
    return new Promise(function (resolve) { afterAFrame(function () { resolve(whole); }); });
  }

  function gather(text) {
    var note = JSON.parse(text).pieces;
    if (!note || typeof note.id !== 'number' || typeof note.count !== 'number') throw 'the program sent an answer without a result';
    var pieces = [];
    var worker = null;
    function tell(message) {
      if (worker && worker === reader) tellReader.call(worker, message);
    }
    function next() {
      if (pieces.length >= note.count) {
        if (!worker || worker !== reader) return joined(pieces);
        return new Promise(function (resolve) {
          // Taking the value back holds the page tens of milliseconds, and what the page then does
          // with it more: a frame goes between them.
          reading[note.id] = function (read) {
            if (!read) resolve(joined(pieces));
            else afterAFrame(function () { resolve(read.broken ? { broken: true } : { value: read.value }); });
          };
          tell({ id: note.id, end: true });
        });
      }
      // A piece only asks for the next one, which changes nothing on the page: it is taken at once.
      return sent(key + stringify({ kind: 'piece', name: 'answer', args: { id: note.id, index: pieces.length } }))
        .then(function (piece) {
          if (!pieces.length && typeof piece === 'string' && forReader(piece)) worker = readerFor();
          pieces.push(piece);
          tell({ id: note.id, piece: piece });
          return next();
        }, function (error) {
          tell({ id: note.id, drop: true });
          throw error;
        });
    }
    return next();
  }

  function settle(text, resolve, reject, long) {
    var answer;
    try {
      answer = decodeAnswer(text, long);
    } catch (error) {
      reject('the program sent an answer that is not JSON');
      return;
    }
    settleWith(answer, resolve, reject);
  }

  function settleWith(answer, resolve, reject) {
    if (answer && Object.prototype.hasOwnProperty.call(answer, 'ok')) resolve(answer.ok);
    else if (answer && typeof answer.err === 'string') reject(answer.err);
    else reject('the program sent an answer without a result');
  }

  // Answers settle in the order they arrived, also when an earlier one is still gathering its
  // pieces.
  var arrived = [];

  function post(kind, name, args) {
    var message;
    try {
      message = key + stringify({ kind: kind, name: String(name), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject('the arguments cannot be sent: ' + reasonText(error));
    }
    return new Promise(function (resolve, reject) {
      var entry = null;
      function done(settler) {
        if (!entry) arrived.push(entry = {});
        entry.settle = settler;
        while (arrived.length && arrived[0].settle) arrived.shift().settle();
      }
      reply(message).then(function (text) {
        if (typeof text !== 'string' || text.lastIndexOf(PIECES, 0) !== 0) {
          done(function () { settle(text, resolve, reject); });
          return undefined;
        }
        arrived.push(entry = {});
        return gather(text).then(function (whole) {
          done(function () {
            if (whole.broken) reject('the program sent an answer that is not JSON');
            else if ('value' in whole) settleWith(whole.value, resolve, reject);
            else settle(whole.text, resolve, reject, whole.long);
          });
        });
      }).catch(function (error) {
        var text = reasonText(error);
        done(function () { reject(text); });
      });
    });
  }

  // Events ---------------------------------------------------------------------------------------

  var listeners = Object.create(null);

  function listen(name, callback) {
    if (typeof callback !== 'function') return Promise.reject('a listener must be a function');
    var list = listeners[name] || (listeners[name] = []);
    var entry = { callback: callback };
    list.push(entry);
    if (name === 'close-requested' && list.length === 1) post('fw', 'window.watchClose', { watch: true });
    function unlisten() {
      var index = list.indexOf(entry);
      if (index < 0) return;
      list.splice(index, 1);
      if (name === 'close-requested' && list.length === 0) post('fw', 'window.watchClose', { watch: false });
    }
    return Promise.resolve(unlisten);
  }

  function emit(name, payload) {
    var list = (listeners[name] || []).slice();
    if (name === 'close-requested') {
      var prevented = false;
      var event = {
        preventDefault: function () { prevented = true; },
        get defaultPrevented() { return prevented; }
      };
      list.forEach(function (entry) {
        try { entry.callback(event); } catch (error) { console.error(error); }
      });
      if (!prevented) post('fw', 'window.destroy');
      return;
    }
    list.forEach(function (entry) {
      try { entry.callback(payload); } catch (error) { console.error(error); }
    });
  }

  Object.defineProperty(window, '__tenoHostEmit', { value: emit, writable: false, configurable: false, enumerable: false });

  // The API ----------------------------------------------------------------------------------------

  var currentWindow = Object.freeze({
    label: 'main',
    close: function () { return post('fw', 'window.close'); },
    destroy: function () { return post('fw', 'window.destroy'); },
    minimize: function () { return post('fw', 'window.minimize'); },
    toggleMaximize: function () { return post('fw', 'window.toggleMaximize'); },
    isMaximized: function () { return post('fw', 'window.isMaximized'); },
    innerSize: function () { return post('fw', 'window.innerSize'); },
    setTitle: function (title) { return post('fw', 'window.setTitle', { title: String(title) }); },
    startDragging: function () { return post('fw', 'window.startDragging'); },
    startResizeDragging: function (direction) {
      return post('fw', 'window.startResizeDragging', { direction: String(direction) });
    },
    onResized: function (callback) { return listen('resized', callback); },
    onFocusChanged: function (callback) { return listen('focus-changed', callback); },
    onCloseRequested: function (callback) { return listen('close-requested', callback); }
  });

  // The updater, when the program has one. check() resolves with null or the update found, whose
  // downloadAndInstall(onEvent) installs it, telling onEvent {event: 'Started', data:
  // {contentLength}}, {event: 'Progress', data: {chunkLength}} and {event: 'Finished'}.
  var options = window.__tenoHostOptions || {};

  function makeUpdate(found) {
    return Object.freeze({
      version: found.version,
      currentVersion: found.currentVersion,
      date: found.date,
      body: found.body,
      downloadAndInstall: function (onEvent) {
        var stop = null;
        var listening = typeof onEvent === 'function'
          ? listen('updater-progress', onEvent).then(function (unlisten) { stop = unlisten; })
          : Promise.resolve();
        function done() { if (stop) stop(); }
        return listening.then(function () { return post('fw', 'updater.downloadAndInstall'); })
          .then(function (value) { done(); return value; }, function (error) { done(); throw error; });
      }
    });
  }

  var updater = options.updater ? Object.freeze({
    siteOrigin: typeof options.siteOrigin === 'string' ? options.siteOrigin : '',
    firstCheckMs: typeof options.updateFirstCheckMs === 'number' ? options.updateFirstCheckMs : undefined,
    check: function () {
      return post('fw', 'updater.check').then(function (found) { return found ? makeUpdate(found) : null; });
    }
  }) : undefined;

  var bridge = Object.freeze({
    core: Object.freeze({
      invoke: function (command, args) { return post('cmd', command, args); }
    }),
    window: Object.freeze({
      current: function () { return currentWindow; }
    }),
    event: Object.freeze({
      listen: listen
    }),
    process: Object.freeze({
      exit: function (code) { return post('fw', 'process.exit', { code: code === undefined ? 0 : code }); },
      relaunch: function () { return post('fw', 'process.relaunch'); }
    }),
    updater: updater
  });

  Object.defineProperty(window, 'TenoBridge', { value: bridge, writable: false, configurable: false, enumerable: true });
})();
