// Reading an answer's JSON text, shared by the bridge and the worker that reads large answers
// (see bridge.js); the program puts this file before each of them.

// Integers beyond the double's exact range keep every digit, as BigInt: the engine hands the
// reviver each number's source text. Only answers holding a long run of digits pay for it.
function exactInteger(key, value, context) {
  if (typeof value === 'number' && Number.isInteger(value) && !Number.isSafeInteger(value)
      && context && typeof context.source === 'string' && /^-?\d+$/.test(context.source)) {
    return BigInt(context.source);
  }
  return value;
}

// A whole integer of 16 digits or more, not the digits of a fraction or an exponent: only
// answers holding one pay for the reviver (a map layer in degrees is full of long fractions).
var longInteger = /(?:^|[^.\deE+-])-?\d{16,}(?![\d.eE])/;

// Throws where the text is not JSON. `long` says whether the text holds a long integer, when
// that was looked for already.
function decodeAnswer(text, long) {
  return (long === undefined ? longInteger.test(text) : long) ? JSON.parse(text, exactInteger) : JSON.parse(text);
}
