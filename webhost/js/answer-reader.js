// The worker that reads answers too large for one message, off the page's thread (see bridge.js):
// it keeps each answer's pieces as they come, and at its end joins and parses them and sends the
// value back. Joining and parsing megabytes, and collecting what that leaves behind, would hold
// the page for a hundred milliseconds and more.
'use strict';

var gathering = Object.create(null);

onmessage = function (event) {
  var message = event.data;
  if (!message || typeof message.id !== 'number') return;
  if (message.drop) {
    delete gathering[message.id];
    return;
  }
  var pieces = gathering[message.id] || (gathering[message.id] = []);
  if (typeof message.piece === 'string') {
    pieces.push(message.piece);
    return;
  }
  delete gathering[message.id];
  var text = pieces.join('');
  pieces = null;
  var answer;
  try {
    answer = { id: message.id, value: decodeAnswer(text) };
  } catch (error) {
    answer = { id: message.id, broken: true };
  }
  text = null;
  postMessage(answer);
};
