#!/usr/bin/env node
// The input path where it meets its floor, beside node-hid (HIDAsync) on the
// same virtual pads, in one run, with the ratios ours / node-hid:
//
//   tovarine-virtual-pad --pads 8 -- node bench/js/input-floor.js [ROUNDS]
//
//   - blocked loop: 3,000 reports at 1,000/s into each pad while JavaScript
//     blocks the thread for 1.5 s from the 500th ms on: reports lost,
//     duplicated or reordered, with one pad and with every pad (eight under
//     --pads 8) at once;
//   - idle: the pads open with a listener and nothing arriving: process CPU
//     per second over 3 s, one pad and every pad, and one pad through the
//     promise API (an 'input' listener and a 'close' listener);
//   - ceiling: one stroke of 50,000 points that the emulator queues as fast as
//     it can in its own process (the control socket's request per report
//     stops near 57,000/s, short of either reader): reports received per
//     second, process CPU per report received, and the reports its full
//     queue dropped because the reader fell behind.
// Each round measures both libraries one after the other, alternating which
// goes first; figures are medians over the rounds. As input-vs-node-hid.js
// does, the script runs itself again with the direct-read preload, so that
// read() and poll() reach the pads' queues as on a real hidraw node
// (TOVARINE_BENCH_UMOCKDEV_READ=1 keeps umockdev's read path).
'use strict';
const path = require('path');
const HID = require('node-hid');
const {
  hrNow, startInjector, Arrivals, settled, processCpu, median, benchmarkReadPath,
} = require('./input-harness.js');

// TOVARINE_BENCH_ROOT measures another checkout's build (the before of a change).
const root = process.env.TOVARINE_BENCH_ROOT || path.join(__dirname, '..', '..');
const rounds = Number(process.argv[2] || 3);
const blockedReports = 3000;
const blockStartMs = 500;
const blockMs = 1500;
const idleMs = 3000;
const ceilingPoints = 50000;

const readPath = benchmarkReadPath(root, 'input-floor.js', 8);

const decodeEvent = (event) => event.x | (event.y << 16);
const decodeBuffer = (data) => data.readUInt16LE(2) | (data[4] << 16);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const block = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);

// The two libraries over a set of pads: open all, listen on each (pad i's
// reports to onReport(i, number)), close all.
function ours(devices) {
  const stops = [];
  return {
    name: 'tovarine',
    open: async () => { for (const device of devices) device.open(); },
    listen(onReport) {
      devices.forEach((device, pad) => {
        const listener = (event) => onReport(pad, decodeEvent(event));
        device.addInputListener(listener);
        stops.push(() => device.removeInputListener(listener));
      });
    },
    close: async () => {
      for (const stop of stops.splice(0)) stop();
      for (const device of devices) device.close();
    },
  };
}

// One pad through the promise API, with its events.
function oursPromise(promises) {
  let manager = null;
  let device = null;
  return {
    name: 'tovarine promises',
    open: async () => {
      manager = new promises.DeviceManager();
      [device] = await manager.getAttachedDevices();
      device.on('close', () => {});
      await device.open();
    },
    listen(onReport) { device.on('input', (event) => onReport(0, decodeEvent(event))); },
    close: async () => {
      device.removeAllListeners('input');
      await device.close();
      await manager.destroy();
    },
  };
}

function nodeHid(devnodes) {
  let handles = [];
  return {
    name: 'node-hid',
    open: async () => { handles = await Promise.all(devnodes.map((node) => HID.HIDAsync.open(node))); },
    listen(onReport) {
      handles.forEach((handle, pad) => handle.on('data', (data) => onReport(pad, decodeBuffer(data))));
    },
    close: async () => {
      for (const handle of handles) handle.removeAllListeners('data');
      await Promise.all(handles.map((handle) => handle.close()));
      handles = [];
    },
  };
}

// Blocked loop: faults summed over the pads.
async function blocked(library, injector, pads) {
  await library.open();
  const books = Array.from({ length: pads }, () => new Arrivals(blockedReports));
  library.listen((pad, index) => books[pad].note(index, hrNow()));
  await pause(100);
  const injected = injector.inject(blockedReports, 1000, pads);
  await pause(blockStartMs);
  block(blockMs);
  const { dropped } = await injected;
  for (const book of books) await settled(book, 0);
  await library.close();
  return books.reduce((sum, book) => sum + (blockedReports - book.received) + book.duplicated + book.reordered +
    book.outOfRange, 0) + dropped;
}

// Idle: process CPU in µs per second with the pads open and quiet.
async function idle(library, pads) {
  await library.open();
  library.listen(() => {});
  await pause(300);
  const before = processCpu();
  const start = hrNow();
  await pause(idleMs);
  const cpu = processCpu() - before;
  const seconds = (hrNow() - start) / 1000;
  await library.close();
  return cpu / seconds;
}

// Ceiling: one stroke into pad 0.
async function ceiling(library, injector) {
  await library.open();
  let received = 0;
  let first = 0;
  let last = 0;
  library.listen((pad) => {
    if (pad !== 0) return;
    const t = hrNow();
    if (received === 0) first = t;
    last = t;
    received += 1;
  });
  await pause(100);
  const before = processCpu();
  const { dropped } = await injector.stroke(ceilingPoints);
  const book = { count: ceilingPoints + 1, get received() { return received; } };
  await settled(book, dropped, 300);
  const cpu = processCpu() - before;
  await library.close();
  return { throughput: received / ((last - first) / 1000), cpuPerReport: cpu / received, dropped,
    lost: ceilingPoints + 1 - dropped - received };
}

const fmt = (value, digits = 1) => (Number.isFinite(value) ? value.toFixed(digits) : 'n/a');
const ratio = (a, b) => (Number.isFinite(a) && Number.isFinite(b) && b !== 0 ? (a / b).toFixed(2) : 'n/a');

async function main() {
  if (readPath === 'respawned') return;
  const { DeviceManager } = require(root);
  const manager = new DeviceManager();
  const devices = manager.getAttachedDevices();
  if (devices.length === 0) throw new Error('no pad attached');
  const all = devices.length;
  const sets = {
    one: [ours(devices.slice(0, 1)), nodeHid([devices[0].path])],
    all: [ours(devices), nodeHid(devices.map((device) => device.path))],
  };
  const injector = startInjector();
  const runs = [];
  try {
    for (let round = 0; round < rounds; round++) {
      const result = {};
      const flip = (pair) => (round % 2 === 0 ? pair : [...pair].reverse());
      for (const library of flip(sets.one)) {
        result[library.name] = {
          blockedOne: await blocked(library, injector, 1),
          idleOne: await idle(library, 1),
          ceiling: await ceiling(library, injector),
        };
      }
      for (const library of flip(sets.all)) {
        result[library.name].blockedAll = await blocked(library, injector, all);
        result[library.name].idleAll = await idle(library, all);
      }
      result.tovarine.idlePromise = await idle(oursPromise(require(path.join(root, 'promises.js'))), 1);
      runs.push(result);
      process.stderr.write(`round ${round + 1} of ${rounds} done\n`);
    }
  } finally {
    injector.stop();
    manager.destroy();
  }
  const pick = (name, get) => median(runs.map((run) => get(run[name])));
  const sum = (name, get) => runs.reduce((total, run) => total + get(run[name]), 0);
  console.log(`rounds ${runs.length}, pads ${all}, read path: ` +
    `${readPath}\n`);
  console.log('| measure | tovarine | node-hid | ratio |');
  console.log('|---|---|---|---|');
  const row = (label, get, digits, summed) => {
    const a = summed ? sum('tovarine', get) : pick('tovarine', get);
    const b = summed ? sum('node-hid', get) : pick('node-hid', get);
    console.log(`| ${label} | ${fmt(a, digits)} | ${fmt(b, digits)} | ${summed ? '' : ratio(a, b)} |`);
  };
  row(`lost + duplicated + reordered, loop blocked ${blockMs} ms in ${blockedReports} at 1,000/s, one pad ` +
    '(all rounds)', (r) => r.blockedOne, 0, true);
  row(`the same, ${all} pads at once (all rounds)`, (r) => r.blockedAll, 0, true);
  row('idle CPU, one pad open (µs/s)', (r) => r.idleOne, 0);
  row(`idle CPU, ${all} pads open (µs/s)`, (r) => r.idleAll, 0);
  console.log(`| idle CPU, one pad open through the promise API (µs/s) | ${fmt(pick('tovarine', (r) => r.idlePromise), 0)} ` +
    `| ${fmt(pick('node-hid', (r) => r.idleOne), 0)} | ` +
    `${ratio(pick('tovarine', (r) => r.idlePromise), pick('node-hid', (r) => r.idleOne))} |`);
  row('ceiling: reports received per second', (r) => r.ceiling.throughput, 0);
  row('ceiling: CPU per report received (µs, process)', (r) => r.ceiling.cpuPerReport, 2);
  row(`ceiling: dropped by the full queue, of ${ceilingPoints + 1} (reader behind)`, (r) => r.ceiling.dropped, 0);
  row('ceiling: lost after queueing (all rounds)', (r) => r.ceiling.lost, 0, true);
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
