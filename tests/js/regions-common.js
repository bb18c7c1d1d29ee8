// Shared pieces of regions.test.js and screens.test.js: an open pad per test,
// the bytes the pad received, exact-object checks and the argument-key
// tables that drive the wrong-argument cases.
'use strict';
const assert = require('node:assert/strict');
const { addon, virtualPad } = require('./helpers.js');

const PAD = 0;
const EIO = 5;

// The driver's texts for a failed transfer (report IDs in decimal).
const GET_ERROR = (id) => `Problem getting HID report ${id} (5): Input/output error\n`;
const SET_ERROR = (id) => `Problem sending HID report ${id} (5): Input/output error\n`;

// Runs body(device) on the open pad, then puts back every field it names in
// `fields` (set for the body), clears images and faults, and closes.
function withPad(options, body) {
  if (typeof options === 'function') [options, body] = [{}, options];
  const { fields = {}, images = [] } = options;
  return async () => {
    const pad = virtualPad();
    const saved = Object.keys(fields).map((name) => [name, pad.fieldGet(PAD, name)]);
    for (const [name, value] of Object.entries(fields)) pad.field(PAD, name, value);
    const manager = new addon.DeviceManager();
    const [device] = manager.getAttachedDevices();
    try {
      device.open();
      pad.logClear(PAD);
      await body(device, pad);
    } finally {
      pad.faultClear(PAD);
      for (const id of images) pad.imageClear(PAD, id);
      device.close();
      manager.destroy();
      for (const [name, value] of saved) if (value !== '') pad.field(PAD, name, value);
    }
  };
}

// The payloads of the writes of report `id` since the last logClear, as byte arrays.
function sent(pad, id) {
  return pad.log(PAD).filter((e) => e.direction === 'set' && e.reportId === id).map((e) => [...e.bytes]);
}

function sets(pad) {
  return pad.log(PAD).filter((e) => e.direction === 'set');
}

// deepEqual ignores the order of keys; the API fixes it, so compare both.
function assertExactObject(actual, expected, what) {
  assert.deepEqual(actual, expected, what);
  const keyPaths = (value, prefix = '') => (value && typeof value === 'object'
    ? Object.keys(value).flatMap((key) => [prefix + key, ...keyPaths(value[key], `${prefix}${key}.`)])
    : []);
  assert.deepEqual(keyPaths(actual), keyPaths(expected), `${what}: property order`);
}

const le16 = (v) => [v & 0xff, (v >> 8) & 0xff];
const le32 = (v) => [v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, (v >>> 24) & 0xff];
const text = (s, width) => {
  const bytes = [...Buffer.from(s, 'latin1')].slice(0, width);
  return [...bytes, ...new Array(width - bytes.length).fill(0)];
};
const zeros = (n) => new Array(n).fill(0);

// The message of a key by its kind.
const NUMERIC = 'must be set and numeric.';
const NUMBER = 'must be set and a number.';
const BOOLEAN = 'must be set and a boolean.';
const STRING = 'must be set and a string.';
const keyMessage = (key, ending) => `Index ${key} ${ending}`;

// For a valid argument object and its keys in reading order ([key, message]),
// the cases "only the keys before this one": each must throw that key's
// message, which also shows that the keys are read in that order.
function prefixCases(valid, keys) {
  return keys.map(([key, message], i) => {
    const partial = {};
    for (const [before] of keys.slice(0, i)) partial[before] = valid[before];
    return [`without ${key} and what follows`, partial, message];
  });
}

// [key, message] rows for keys of one kind.
const rows = (ending, keys) => keys.map((key) => [key, keyMessage(key, ending)]);
const reservedKeys = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => `reserved${from + i}`);

const COLOR_OBJECT = (key) => `Index ${key} must be an object and contain: red, blue, green, and alpha.`;

// Cases for the colour under `key` of a valid object: not an object, and each
// channel missing in turn (red, green, blue, alpha is the reading order).
function colorCases(valid, key) {
  const channels = ['red', 'green', 'blue', 'alpha'];
  return [
    [`${key} a number`, { ...valid, [key]: 0x11223344 }, COLOR_OBJECT(key)],
    [`${key} null`, { ...valid, [key]: null }, COLOR_OBJECT(key)],
    ...channels.map((channel, i) => {
      const color = {};
      for (const before of channels.slice(0, i)) color[before] = valid[key][before];
      return [`${key} without ${channel}`, { ...valid, [key]: color }, keyMessage(`${key}.${channel}`, NUMERIC)];
    }),
    [`${key}.red a string`, { ...valid, [key]: { ...valid[key], red: '1' } }, keyMessage(`${key}.red`, NUMERIC)],
  ];
}

// Cases of one object argument as cases of argument lists.
const wrap = (cases) => cases.map(([what, object, message]) => [what, [object], message]);

// Each case: the call throws its message and the pad receives no write.
function assertArgumentCases(device, pad, method, cases) {
  for (const [what, args, message] of cases) {
    pad.logClear(PAD);
    assert.throws(() => device[method](...args), { name: 'Error', message }, `${method}: ${what}`);
    assert.deepEqual(sets(pad), [], `${method}: ${what}: nothing is sent`);
  }
}

module.exports = {
  PAD, EIO, GET_ERROR, SET_ERROR, withPad, sent, sets, assertExactObject, le16, le32, text, zeros,
  NUMERIC, NUMBER, BOOLEAN, STRING, keyMessage, prefixCases, rows, reservedKeys, colorCases, COLOR_OBJECT,
  assertArgumentCases, wrap,
};
