// The bridge's JSON protocol, version 1: what a page may send, checked
// field by field before anything reaches a pad. Documented in
// lib/bridge/README.md; the browser client is tovarine-bridge-client.js.
'use strict';

const PROTOCOL_VERSION = 1;
// The longest token a bridge started with --token-file accepts in "hello".
const MAX_TOKEN_LENGTH = 512;
// Every request and its fields: [name, kind, required, limit]. Kinds:
// 'path' (a pad's device node as listed), 'text' (a string of at most limit
// characters), 'int' (an integer from limit[0] to limit[1]), 'bool',
// 'captions' and 'alignment'.
const REQUESTS = {
  hello: [['protocol', 'int', true, [1, 1000]], ['token', 'text', false, MAX_TOKEN_LENGTH]],
  list: [],
  open: [['path', 'path', true]],
  close: [['path', 'path', true]],
  identity: [['path', 'path', true]],
  clearScreen: [['path', 'path', true]],
  drawText: [
    ['path', 'path', true], ['text', 'text', true, 2047], ['x', 'int', true, [0, 65535]],
    ['y', 'int', true, [0, 65535]], ['alignment', 'alignment', false], ['invert', 'bool', false],
  ],
  captureSignature: [
    ['path', 'path', true], ['prompt', 'text', false, 200], ['captions', 'captions', false],
    ['timeout', 'int', false, [0, 600000]], ['pngWidth', 'int', false, [16, 2048]],
  ],
  cancelCapture: [['path', 'path', true]],
};
const ALIGNMENTS = ['LEFT', 'CENTER', 'RIGHT'];
const CAPTION_KEYS = ['ok', 'clear', 'cancel'];
// Sizes a page can never need more of.
const MAX_MESSAGE_BYTES = 16 * 1024;
// Frames above this close the connection; between the two, the page gets an error.
const MAX_FRAME_BYTES = 64 * 1024;
const MAX_PATH_LENGTH = 64;
const MAX_CAPTION_LENGTH = 100;

class ProtocolError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

const describe = (value) => (value === null ? 'null' : Array.isArray(value) ? 'an array' : typeof value);

function checkField(name, kind, limit, value) {
  const bad = (expected) => new ProtocolError('BAD_ARGUMENT', `"${name}" must be ${expected}, not ${describe(value)}.`);
  switch (kind) {
    case 'path':
      if (typeof value !== 'string' || value.length === 0 || value.length > MAX_PATH_LENGTH) {
        throw bad(`a pad's path from "list" (at most ${MAX_PATH_LENGTH} characters)`);
      }
      return value;
    case 'text':
      if (typeof value !== 'string') throw bad('a string');
      if (value.length > limit) throw new ProtocolError('BAD_ARGUMENT', `"${name}" is longer than ${limit} characters.`);
      return value;
    case 'int':
      if (!Number.isInteger(value) || value < limit[0] || value > limit[1]) {
        throw bad(`an integer from ${limit[0]} to ${limit[1]}`);
      }
      return value;
    case 'bool':
      if (typeof value !== 'boolean') throw bad('true or false');
      return value;
    case 'alignment':
      if (!ALIGNMENTS.includes(value)) throw bad(`one of ${ALIGNMENTS.join(', ')}`);
      return value;
    case 'captions': {
      if (value === null || typeof value !== 'object' || Array.isArray(value)) throw bad('an object');
      const captions = {};
      for (const key of Object.keys(value)) {
        if (!CAPTION_KEYS.includes(key)) {
          throw new ProtocolError('BAD_ARGUMENT', `"captions" takes only ${CAPTION_KEYS.join(', ')}.`);
        }
        captions[key] = checkField(`captions.${key}`, 'text', MAX_CAPTION_LENGTH, value[key]);
      }
      return captions;
    }
    default:
      throw new Error(`no check for ${kind}`);
  }
}

// The text of one WebSocket message to {id, type, ...fields}; throws a
// ProtocolError naming what is wrong. `id` comes back with the answer, so it
// is read first: an error about the rest still reaches the right request.
function parseRequest(text) {
  if (typeof text !== 'string') throw new ProtocolError('BAD_MESSAGE', 'Messages must be text frames of JSON.');
  if (Buffer.byteLength(text) > MAX_MESSAGE_BYTES) {
    throw new ProtocolError('TOO_LARGE', `Messages must be at most ${MAX_MESSAGE_BYTES} bytes.`);
  }
  let message;
  try {
    message = JSON.parse(text);
  } catch {
    throw new ProtocolError('BAD_MESSAGE', 'The message is not JSON.');
  }
  if (message === null || typeof message !== 'object' || Array.isArray(message)) {
    throw new ProtocolError('BAD_MESSAGE', 'The message must be a JSON object.');
  }
  const { id, type } = message;
  if (!Number.isInteger(id) || id < 1 || id > 2 ** 31 - 1) {
    throw new ProtocolError('BAD_MESSAGE', '"id" must be an integer from 1 to 2147483647.');
  }
  const fail = (code, why) => { const error = new ProtocolError(code, why); error.id = id; return error; };
  if (typeof type !== 'string' || !Object.prototype.hasOwnProperty.call(REQUESTS, type)) {
    throw fail('UNKNOWN_TYPE', `Unknown request type; the requests are ${Object.keys(REQUESTS).join(', ')}.`);
  }
  const fields = REQUESTS[type];
  const request = { id, type };
  for (const key of Object.keys(message)) {
    if (key !== 'id' && key !== 'type' && !fields.some(([name]) => name === key)) {
      throw fail('BAD_ARGUMENT', `"${type}" has no field "${key.slice(0, 40)}".`);
    }
  }
  for (const [name, kind, required, limit] of fields) {
    if (message[name] === undefined) {
      if (required) throw fail('BAD_ARGUMENT', `"${type}" needs "${name}".`);
      continue;
    }
    try {
      request[name] = checkField(name, kind, limit, message[name]);
    } catch (error) {
      error.id = id;
      throw error;
    }
  }
  return request;
}

module.exports = { PROTOCOL_VERSION, REQUESTS, MAX_MESSAGE_BYTES, MAX_FRAME_BYTES, ProtocolError, parseRequest };
