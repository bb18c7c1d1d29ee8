#!/usr/bin/env node
// Fuzzing the binding's argument conversion: generated hostile arguments
// (and hostile receivers) thrown at every Device method, in every state a
// Device can be in, for a bounded time, under the virtual pad:
//
//   tovarine-virtual-pad --pads 1 -- node fuzz/binding_arguments.js [--seconds N] [--seed N] [--trace]
//
// It fails (non-zero exit) when a call throws anything but an Error with a
// message, and a crash or a hang ends it: a watchdog thread kills the process,
// naming the call, when one call runs for more than 30 s. The seed it prints
// replays a run. Conversion needs V8, so this is a Node script rather than a
// libFuzzer target.
'use strict';
const path = require('path');
const { types } = require('util');
const { Worker } = require('worker_threads');

const root = path.resolve(__dirname, '..');
const { DeviceManager, Device } = require(root);
const virtualPad = require(path.join(root, 'tools', 'virtual-pad', 'client.js')).connect();

const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const seconds = option('seconds', 30);
const seed = option('seed', Date.now() % 2 ** 31);
const trace = process.argv.includes('--trace');  // each call on stderr before it runs
const CALL_LIMIT_MS = 30000;

// ---- a replayable random source ---------------------------------------------

let state = seed >>> 0 || 1;
function random() {  // mulberry32
  state = (state + 0x6d2b79f5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const below = (n) => Math.floor(random() * n);
const pick = (list) => list[below(list.length)];
const chance = (p) => random() < p;

// ---- the watchdog -------------------------------------------------------------

// [0] the number of the call running (0: none), [1] when it started, in
// seconds since the epoch; then what the call is, as text.
const watch = new Int32Array(new SharedArrayBuffer(8));
const watchText = new Uint8Array(new SharedArrayBuffer(512));
let currentCall = '';
const watchdog = new Worker(`
  const { workerData } = require('worker_threads');
  const fs = require('fs');
  const watch = new Int32Array(workerData.shared);
  setInterval(() => {
    const call = Atomics.load(watch, 0);
    if (call !== 0 && Date.now() / 1000 - Atomics.load(watch, 1) > workerData.limit / 1000) {
      const text = Buffer.from(workerData.text).toString('utf8').replace(/\\0+$/, '');
      fs.writeSync(2, 'binding fuzz: call ' + call + ' still running after ' + workerData.limit + ' ms: ' + text +
        ' (seed ' + workerData.seed + ')\\n');
      process.kill(process.pid, 'SIGKILL');
    }
  }, 500);`, {
  eval: true,
  workerData: { shared: watch.buffer, text: watchText.buffer, limit: CALL_LIMIT_MS, seed },
});
watchdog.unref();

function watchCall(number, text) {
  watchText.fill(0);
  Buffer.from(text.slice(0, 500)).copy(Buffer.from(watchText.buffer), 0, 0, 511);
  Atomics.store(watch, 1, Math.floor(Date.now() / 1000));
  Atomics.store(watch, 0, number);
}

// ---- hostile values -----------------------------------------------------------

const NAMES = ['LEFT', 'RIGHT', 'CENTER', 'PEN', 'COMMAND', 'TOUCH', 'AUTOTOUCH', 'PENSTREAM', 'NORMAL', 'STANDBY',
  'POWERDOWN', 'TEXT', 'GRAPHIC', 'INVALID', 'CONTAINER', 'LINE', 'BUTTON', 'NULL', 'TOP', 'BOTTOM', 'SAVE',
  'DISCARD', 'FACTORY_DEFAULTS', 'REAL_TIME', 'TRANSMIT_ON_CONFIRM', 'COMPRESSED_HIRES', 'UNCOMPRESSED_LORES'];
const SENTINEL = Symbol('thrown by a hostile value');
let hostileThrown = 0;
const hostileThrow = () => { hostileThrown += 1; throw pick([new Error('hostile getter'), 42, SENTINEL, null]); };

let world = null;  // {manager, device}: what the re-entrant values act on

function hostileString() {
  return pick([
    () => '', () => '\0', () => 'a\0b', () => '\ud800', () => '\udc00x\ud800', () => '😀'.repeat(below(1200)),
    () => 'é'.repeat(below(3000)), () => '€'.repeat(below(1000)), () => 'x'.repeat(below(70000)),
    () => pick(NAMES), () => `${pick(NAMES)}\0`, () => `\u0100${pick(NAMES)}`,
    () => String.fromCharCode(...Array.from({ length: below(40) }, () => below(0x10000))),
    () => 'Zürich Příliš žluťoučký 東京',
  ])();
}

function hostileNumber() {
  return pick([0, -0, 1, -1, 0.5, -0.5, 255, 256, 65535, 65536, 2 ** 31 - 1, 2 ** 31, -(2 ** 31), -(2 ** 31) - 1,
    2 ** 32 - 1, 2 ** 32, 2 ** 53, -(2 ** 53), Number.MAX_VALUE, Number.MIN_VALUE, NaN, Infinity, -Infinity,
    below(300), below(70000) - 1000]);
}

function sparse(length) {
  const array = [];
  array.length = length;
  if (chance(0.5)) array[below(Math.min(length, 4096))] = 1;
  return array;
}

function hostileArray() {
  return pick([
    () => [], () => Array(pick([127, 128, 129, 1024, 1025, 2038, 2039, 2040, 2047, 2048, 2049, 3000])).fill(0),
    () => Array.from({ length: pick([128, 2039, 2048, below(3000)]) }, () => (chance(0.98) ? below(512) : hostile())),
    () => sparse(pick([2 ** 32 - 1, 2 ** 24 + 1, 2 ** 20, 5])),
    () => {
      const array = Array(pick([128, 2039, 2048])).fill(1);
      return Object.defineProperty(array, below(array.length), { get: hostileThrow });
    },
    () => Object.setPrototypeOf(Array(pick([128, 2048, 100000])), new Proxy([], { get: () => 7 })),
    () => new Uint8Array(pick([128, 2039, 2048])), () => Buffer.alloc(128),
  ])();
}

// A getter that changes the world in the middle of a call.
function reentrant() {
  const act = pick([
    () => world && world.device && world.device.close(),
    () => world && world.device && !world.unplugged && world.device.open(),
    () => world && world.manager.destroy(),
    () => world && world.manager.getAttachedDevices(),
  ]);
  const value = chance(0.5) ? below(10) : pick(NAMES);
  return { get() { try { act(); } catch (error) { /* the method under test goes on */ } return value; } };
}

function hostileObject() {
  return pick([
    () => ({}), () => Object.create(null), () => Object.freeze({ x: 1 }),
    () => new Proxy({}, {
      get: hostileThrow, has: hostileThrow, ownKeys: hostileThrow, getOwnPropertyDescriptor: hostileThrow,
    }),
    () => new Proxy({}, { get: () => hostile() }),
    () => ({ valueOf: hostileThrow, toString: hostileThrow, [Symbol.toPrimitive]: hostileThrow }),
    () => { const o = {}; o.self = o; return o; },
    () => new Date(NaN), () => /x/g, () => new Map([[1, 2]]), () => Promise.resolve(1), () => new Error('an error'),
    () => function named() {}, () => new (class extends Array {})(3), () => new String('PEN'), () => new Number(3),
  ])();
}

function hostile(depth = 0) {
  const kind = below(10);
  if (kind === 0) return pick([undefined, null, true, false]);
  if (kind <= 2) return hostileNumber();
  if (kind <= 4) return hostileString();
  if (kind === 5) return pick([1n, -(2n ** 64n), Symbol('s')]);
  if (kind === 6 && depth < 2) return hostileArray();
  return depth < 2 ? hostileObject() : null;
}

// ---- argument objects: plausible templates, then mutated -------------------------

const numbered = (prefix, from, to, value = () => below(256)) =>
  Object.fromEntries(Array.from({ length: to - from + 1 }, (_, i) => [`${prefix}${from + i}`, value()]));
const color = () => ({ red: below(256), green: below(256), blue: below(256), alpha: below(256) });
const commonRegion = () => ({
  regionNumber: below(20), acceptTouch: chance(0.5), decode: chance(0.5), visible: chance(0.5), inUse: chance(0.5),
  hasFrame: chance(0.5), outputToHost: chance(0.5), ...numbered('reserved', 1, 9), x1: below(240), x2: below(240),
  y1: below(64), y2: below(64), colorForeground: color(), colorBackground: color(),
});
const typed = () => pick([
  { type: 'CONTAINER', inkEnable: true, inkWidth: 2, containerReserved1: 0, containerReserved2: 0,
    containerReserved3: 0 },
  { type: 'LINE', parent: 1, width: 2, lineReserved: 0, lineReserved1: 0, lineReserved2: 0, lineReserved3: 0 },
  { type: 'BUTTON', parent: 1, enable: true, highlightOnSelect: true, clearOnSelect: false, confirmOnSelect: false,
    buttonReserved: 0, buttonReserved1: 0, buttonReserved2: 0, buttonReserved3: 0, useResource: chance(0.5),
    resourceNormal: 1, resourceSelected: 2, caption: hostileString().slice(0, 120) },
  { type: 'GRAPHIC', graphicResource: 1, graphicReserved1: 0, graphicReserved2: 0, horizontalJustification: 'LEFT',
    verticalJustification: 'TOP' },
  { type: 'TEXT', fontNumber: 1, textResource: 2, textReserved1: 0, horizontalJustification: 'CENTER',
    verticalJustification: 'BOTTOM' },
  { type: 'NULL' },
]);
const bytes = (n) => Array.from({ length: n }, () => below(256));
// A listener that closes the pad of the Device it is called for.
function closingListener(event) {
  if (event.x !== 7 || !world || !world.device) return;
  try { world.device.close(); } catch (error) { /* a Device made with new Device() */ }
}
let templatesFromGetters = {};

const TEMPLATES = {
  writeDisplayChunk: () => [{ x: below(240), y: below(64), width: below(64), height: below(64),
    bitsPerPixel: pick([1, 4, 8, 24]), graphic: bytes(2039) }],
  setFirmwarePage: () => [{ address: below(2 ** 24) * 128, checksum: below(256), data: bytes(128) }],
  setResource: () => [{ number: below(20), size: below(5000), crc: below(2 ** 31), ...numbered('reserved', 1, 8),
    type: pick(['TEXT', 'GRAPHIC', 'INVALID']), data: bytes(pick([0, 1, 1024, 1025, 3000])) }],
  setScreen: () => {
    const n = below(40);
    return [{ number: below(10), resetTimeoutOnActivity: chance(0.5), ...numbered('reserved', 1, 14),
      timeout: below(100), timeoutScreenNext: below(10), regions: bytes(n), screensNext: bytes(n) }];
  },
  modifyScreen: () => [{ ...numbered('reserved', 1, 6), screen: below(10),
    add: { region: below(20), nextScreen: below(10) },
    delete: { region: 1 }, timeout: { timeout: below(60), timeoutScreenNext: 1 } }],
  setRegion: () => [{ ...commonRegion(), ...typed() }],
  setDeviceRegion: () => [{ ...commonRegion(), ...typed() }],
  updateRegion: () => [{ regionNumber: below(20), functionEnable: true, visible: false, reserved1: 0, reserved2: 0,
    colorForeground: color() }],
  setErrorCorrectionTable: () => [bytes(2048)],
  setAsicRegister: () => [{ registerId: below(256), registerValue: below(256) }],
  setFrequencyAmplitude: () => [{ frequency: below(256), penAmplitude: below(256), touchAmplitudeValue: below(256) }],
  drawText: () => [hostileString().slice(0, 3000), below(250), below(70), pick(['LEFT', 'RIGHT', 'CENTER', 'x']),
    chance(0.5)],
  getTextWidth: () => [hostileString()], getTextHeight: () => [hostileString()],
  // A font file is never a hostile path: a failed open of a /dev path uses up a slot of the virtual pad's for good.
  setTextFont: () => [pick([null, { family: pick(['Noto Sans', 'sans-serif', hostileString()]), size: below(300) },
    { file: '/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf', size: below(300) }])],
  setRunMode: () => [pick(NAMES)], setStartupMode: () => [pick(NAMES)],
  setPowerState: () => [pick(['NORMAL', 'STANDBY'])],
  saveScreensRegions: () => [pick(['SAVE', 'DISCARD'])], setSerialNumber: () => [hostileString().slice(0, 40)],
  asicReset: () => [chance(0.5)], saveRegions: () => [chance(0.5)],
  addInputListener: () => [pick([() => {}, closingListener])],
  removeInputListener: () => [() => {}],
};
const SETTINGS_GETTERS = {
  setDisplaySettings: 'getDisplaySettings', setDeviceConfiguration: 'getConfiguration',
  setGeneralParameters: 'getGeneralParameters', setPenParameters: 'getPenParameters',
  setTouchParameters: 'getTouchParameters', setOutputConfiguration: 'getOutputConfiguration',
  setPeripheralConfiguration: 'getPeripheralConfiguration', setCalibrationData: 'getCalibrationData',
};

// Mostly a hostile value of the kind that was there, which gets further into
// the conversion than one of any kind.
function hostileLike(before) {
  if (chance(0.4)) return hostile();
  if (Array.isArray(before)) return hostileArray();
  if (typeof before === 'string') return hostileString();
  if (typeof before === 'number') return hostileNumber();
  if (typeof before === 'boolean') return pick([!before, 0, 1, 'true', null]);
  return hostile();
}

// Replaces, removes or poisons a few values anywhere in the argument objects.
function mutate(value, depth = 0) {
  if (value === null || typeof value !== 'object' || depth > 3 || types.isProxy(value)) return value;
  let keys;
  try {
    keys = Object.keys(value);
  } catch (error) {
    return value;  // hostile already
  }
  if (keys.length === 0) return value;
  const define = (key, descriptor) =>
    Object.defineProperty(value, key, { configurable: true, enumerable: true, ...descriptor });
  const current = (key) => Object.getOwnPropertyDescriptor(value, key)?.value;
  // Arrays (data, graphic, regions) carry the most conversion: poison them more often.
  const arrays = keys.filter((key) => Array.isArray(Object.getOwnPropertyDescriptor(value, key)?.value));
  for (let n = below(3); n >= 0; --n) {
    const key = arrays.length > 0 && chance(0.5) ? pick(arrays) : pick(keys);
    const choice = below(10);
    try {
      if (choice <= 3) define(key, { value: hostileLike(current(key)), writable: true });
      else if (choice === 4) delete value[key];
      else if (choice === 5) define(key, { get: hostileThrow });
      else if (choice === 6) define(key, reentrant());
      else mutate(current(key), depth + 1);
    } catch (error) {
      // frozen, or a typed array's element: left as it is
    }
  }
  return value;
}

function argumentsFor(method) {
  const template = TEMPLATES[method] ||
    (SETTINGS_GETTERS[method] && templatesFromGetters[SETTINGS_GETTERS[method]] &&
      (() => [structuredClone(templatesFromGetters[SETTINGS_GETTERS[method]])]));
  if (template && chance(0.75)) {
    const args = template();
    return chance(0.2) ? args : args.map((arg) => (chance(0.7) ? mutate(arg) : arg));
  }
  return Array.from({ length: below(6) }, () => (chance(0.8) ? hostile() : reentrant().get()));
}

// ---- states -----------------------------------------------------------------------

let failedOpens = 0;  // the preload gives each failed open of a /dev node a descriptor slot for good
const STATES = {
  'made with new Device()': () => ({ manager: new DeviceManager(), device: new Device() }),
  'listed, never opened': () => {
    const manager = new DeviceManager();
    return { manager, device: manager.getAttachedDevices()[0] };
  },
  open: () => { const w = STATES['listed, never opened'](); w.device.open(); return w; },
  'closed after open': () => { const w = STATES.open(); w.device.close(); return w; },
  'unplugged while open': () => {
    const w = STATES.open();
    virtualPad.unplug(0);
    const until = Date.now() + 5000;
    while (w.device.isOpen() && Date.now() < until) Atomics.wait(watch, 0, 0, 5);
    w.unplugged = true;
    return w;
  },
  'after destroy()': () => { const w = STATES['listed, never opened'](); w.manager.destroy(); return w; },
};

function tearDown(w) {
  try { if (w.device) w.device.close(); } catch (error) { /* not a Device of a pad */ }
  w.manager.destroy();
  if (w.unplugged) virtualPad.plug(0);
}

// ---- one call -------------------------------------------------------------------

const methods = Object.getOwnPropertyNames(Device.prototype).filter((m) => m !== 'constructor');
const counts = { calls: 0, returned: 0, threw: 0 };
const failures = [];

function describe(value) {
  try {
    if (typeof value === 'string') return JSON.stringify(value.length > 40 ? `${value.slice(0, 40)}...` : value);
    if (typeof value === 'symbol' || typeof value === 'bigint') return String(value);
    if (Array.isArray(value)) return `Array(${value.length})`;
    if (value && typeof value === 'object') return `{${Object.keys(value).slice(0, 6).join(',')}}`;
    return String(value);
  } catch (error) {
    return '(hostile)';
  }
}

function callOne(w, label) {
  const method = pick(methods);
  if (method === 'open' && w.unplugged && failedOpens >= 8) return;
  const args = argumentsFor(method);
  const receiver = chance(0.03) ? pick([{}, w.manager, new Device(), Object.create(Device.prototype)]) : w.device;
  counts.calls += 1;
  currentCall = `${label}: ${method}(${args.map(describe).join(', ')})`;
  watchCall(counts.calls, currentCall);
  if (trace) process.stderr.write(`${counts.calls} ${currentCall}\n`);
  try {
    Device.prototype[method].apply(receiver, args);
    counts.returned += 1;
  } catch (thrown) {
    counts.threw += 1;
    if (method === 'open' && w.unplugged) failedOpens += 1;
    if (!(thrown instanceof Error) || typeof thrown.message !== 'string' || thrown.message === '') {
      failures.push(`${currentCall} threw ${describe(thrown)}`);
    }
  } finally {
    Atomics.store(watch, 0, 0);
  }
}

async function main() {
  process.stderr.write(`binding fuzz: seed ${seed}, ${seconds} s, ${methods.length} methods\n`);
  // Templates for the settings setters from what an open pad answers.
  const w = STATES.open();
  for (const getter of Object.values(SETTINGS_GETTERS)) templatesFromGetters[getter] = w.device[getter]();
  templatesFromGetters.getFrequencyAmplitude = w.device.getFrequencyAmplitude();
  tearDown(w);

  const deadline = Date.now() + seconds * 1000;
  const perState = {};
  while (Date.now() < deadline && failures.length === 0) {
    const label = pick(Object.keys(STATES));
    world = STATES[label]();
    for (let i = 0; i < 200 && Date.now() < deadline; ++i) {
      callOne(world, label);
      perState[label] = (perState[label] || 0) + 1;
      // Now and then let input and hotplug events be delivered.
      if (chance(0.05)) {
        if (chance(0.5)) virtualPad.inject(0, Buffer.from([1, 1, 7, 0, 9, 0]));
        await new Promise((resolve) => setImmediate(resolve));
      }
    }
    tearDown(world);
    world = null;
  }
  process.stderr.write(`binding fuzz: seed ${seed}: ${counts.calls} calls, ${counts.returned} returned, ` +
    `${counts.threw} threw ` +
    `(${hostileThrown} hostile throws inside them); per state ${JSON.stringify(perState)}\n`);
  for (const failure of failures.slice(0, 20)) process.stderr.write(`binding fuzz: FAILED ${failure}\n`);
  if (failures.length > 0) {
    process.stderr.write(`binding fuzz: replay with --seed ${seed}\n`);
    process.exitCode = 1;
  }
}

main().catch((error) => {
  const what = error && error.stack ? error.stack : describe(error);
  process.stderr.write(`binding fuzz: ${what} (seed ${seed}, last call ${currentCall})\n`);
  process.exitCode = 1;
  if (world) tearDown(world);
});
