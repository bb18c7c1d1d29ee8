#!/usr/bin/env node
// The input path side by side with node-hid (HIDAsync, the HID library Node
// developers use) on the same virtual pad, in one run, and the ratios ours /
// node-hid:
//
//   tovarine-virtual-pad --pads 1 -- node bench/js/input-vs-node-hid.js [ROUNDS] [PACED] [BURST]
//
// Each round measures both libraries one after the other, so that the
// process's CPU is either one's, alternating which goes first:
//   - paced: PACED reports (default 3000) at 1,000 per second: process CPU
//     per report and the latency from injection to listener;
//   - burst: BURST reports (default 50000) as fast as the emulator takes
//     them: process CPU and JavaScript-thread CPU per report, throughput,
//     lost / reordered / duplicated reports, and those the pad's full queue
//     dropped because the reader fell behind;
//   - backlog: 2000 reports flooded while the JavaScript thread is blocked
//     for 2 s, then delivered: JavaScript-thread CPU per report delivered;
//   - ours again in a burst with { hostTime: true }: the delay a report
//     waits between its read and its listener (hostTime to performance.now()).
//   - both at once (when the virtual pad gives every reader its own copy of
//     each report; TOVARINE_BENCH_ONE_AT_A_TIME=1 leaves this out): PACED
//     reports at 1,000 per second into both, latency of each.
// Then require() of each package in fresh processes (alone, and with the
// first use that loads the native binary), and the host CPU of a
// full-screen writeDisplayChunk with an array and with a Buffer beside
// node-hid making the same two transfers (the status read and the chunk).
//
// Reports are injected by a child process (bench/js/injector.js), so its
// CPU is not counted. Figures are medians over the rounds.
//
// The testbed's emulated read() is a round trip to its worker thread (about
// 150 µs), which would measure umockdev rather than either library. So, as
// the C input benchmark does, the script runs itself again with the
// direct-read preload (built with the benchmarks) in front of umockdev's:
// read() and poll() of the pad then reach its input queue directly, as on a
// real hidraw node, while open() and the feature-report ioctls still go
// through the testbed. TOVARINE_BENCH_UMOCKDEV_READ=1 keeps umockdev's read
// path; TOVARINE_BENCH_DIRECT_READ_PRELOAD names another build of the preload.
'use strict';
const path = require('path');
const { spawn } = require('child_process');
const { performance } = require('perf_hooks');
const HID = require('node-hid');
const {
  hrNow, startInjector, Arrivals, settled, processCpu, jsThreadCpu, percentile, median, latencies, benchmarkReadPath,
} = require('./input-harness.js');

// TOVARINE_BENCH_ROOT measures another checkout's build (the before of a change).
const root = process.env.TOVARINE_BENCH_ROOT || path.join(__dirname, '..', '..');
const rounds = Number(process.argv[2] || 3);
const pacedReports = Number(process.argv[3] || 3000);
const burstReports = Number(process.argv[4] || 50000);
const backlogReports = 2000;
const backlogBlockMs = 2000;
const chunkCalls = 300;
// The pad status a chunk write reads first (report 0x0d, 73 bytes with its id).
const statusReport = 0x0d;
const statusLength = 73;
const requireProbes = 9;

const readPath = benchmarkReadPath(root, 'input-vs-node-hid.js', 1);

const decodeEvent = (event) => event.x | (event.y << 16);
const decodeBuffer = (data) => data.readUInt16LE(2) | (data[4] << 16);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function ours(device) {
  return {
    name: 'tovarine',
    open: async () => device.open(),
    close: async () => device.close(),
    listen(onReport, hostTime) {
      const listener = hostTime
        ? (event, info) => onReport(decodeEvent(event), info && info.hostTime)
        : (event) => onReport(decodeEvent(event));
      if (hostTime) device.addInputListener(listener, { hostTime: true });
      else device.addInputListener(listener);
      return () => device.removeInputListener(listener);
    },
  };
}

function nodeHid(devnode) {
  let handle = null;
  return {
    name: 'node-hid',
    open: async () => { handle = await HID.HIDAsync.open(devnode); },
    close: async () => { await handle.close(); handle = null; },
    listen(onReport) {
      const listener = (data) => onReport(decodeBuffer(data));
      handle.on('data', listener);
      return () => handle.removeListener('data', listener);
    },
  };
}

// One run: `count` reports at `rate` (0: flood) into one listener. With
// `blockMs` the JavaScript thread is blocked that long while the reports
// queue up, and only the delivery of the backlog is timed.
async function measure(library, injector, count, rate, { hostTime = false, blockMs = 0 } = {}) {
  await library.open();
  const arrivals = new Arrivals(count);
  const stop = library.listen((index, stamp) => {
    arrivals.note(index, hrNow(), stamp === undefined ? undefined : performance.now() - stamp);
  }, hostTime);
  await pause(100);  // node-hid starts its reader on the next tick; both settle
  let cpuBefore = processCpu();
  let jsBefore = jsThreadCpu();
  const injected = injector.inject(count, rate);
  if (blockMs) {
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, blockMs);
    cpuBefore = processCpu();
    jsBefore = jsThreadCpu();
  }
  const { sent, dropped } = await injected;
  await settled(arrivals, dropped);
  const cpu = processCpu() - cpuBefore;
  const js = jsBefore === null ? NaN : jsThreadCpu() - jsBefore;
  stop();
  await library.close();
  const lat = latencies(sent, arrivals);
  return {
    cpuPerReport: cpu / arrivals.received,
    jsPerReport: js / arrivals.received,
    p50: percentile(lat, 50),
    p99: percentile(lat, 99),
    throughput: arrivals.received / ((arrivals.last - arrivals.first) / 1000),
    faults: count - dropped - arrivals.received + arrivals.duplicated + arrivals.reordered + arrivals.outOfRange,
    dropped,
    queueP99: arrivals.delays.length ? percentile(arrivals.delays, 99) : NaN,
    queueP50: arrivals.delays.length ? percentile(arrivals.delays, 50) : NaN,
  };
}

// Both libraries reading the same reports at once (the virtual pad gives
// every open descriptor its own copy): latency and faults of each, for the
// same stimulus. CPU cannot be told apart here; the runs above give it.
async function measureTogether(libraries, injector, count, rate) {
  for (const library of libraries) await library.open();
  const books = libraries.map((library) => {
    const arrivals = new Arrivals(count);
    const stop = library.listen((index) => arrivals.note(index, hrNow()));
    return { arrivals, stop };
  });
  await pause(100);
  const { sent, dropped } = await injector.inject(count, rate);
  for (const { arrivals } of books) await settled(arrivals, 0);
  const result = {};
  libraries.forEach((library, i) => {
    const { arrivals, stop } = books[i];
    stop();
    const lat = latencies(sent, arrivals);
    result[library.name] = {
      p50: percentile(lat, 50),
      p99: percentile(lat, 99),
      // A report the pad could not queue for every reader counts for each that lacks it.
      faults: count - arrivals.received + arrivals.duplicated + arrivals.reordered + arrivals.outOfRange,
    };
  });
  for (const library of libraries) await library.close();
  result.dropped = dropped;
  return result;
}

// Milliseconds that require(target) takes in a fresh node process, outside
// the testbed's preload, and with `use` also the first use that loads the
// native part (both packages load it on first use).
function requireTime(target, use = '') {
  const env = { ...process.env };
  delete env.LD_PRELOAD;
  const source = 'const t = process.hrtime.bigint(); const m = require(process.argv[1]);' + use +
    'process.stdout.write(String(Number(process.hrtime.bigint() - t) / 1e6));';
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, ['-e', source, target], { cwd: root, env, stdio: ['pipe', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (chunk) => { out += chunk; });
    child.stderr.on('data', (chunk) => { err += chunk; });
    child.on('exit', (code) => (code === 0 ? resolve(Number(out)) : reject(new Error(`require probe: ${err}`))));
  });
}

const requireProbesOf = {
  tovarine: [root, 'm.DeviceManager;'],
  'node-hid': ['node-hid', 'm.getHidapiVersion();'],
};

function fullScreenChunk(graphic) {
  return { x: 0, y: 0, width: 240, height: 64, bitsPerPixel: 1, graphic };
}

// JavaScript-thread CPU (or process CPU) in µs per call of `call`.
function cpuPerCall(call, count) {
  for (let i = 0; i < 20; i++) call(i);
  const js = jsThreadCpu();
  const cpu = processCpu();
  for (let i = 0; i < count; i++) call(i);
  return { js: (jsThreadCpu() - js) / count, process: (processCpu() - cpu) / count };
}

// Host CPU of a full-screen chunk written from an array and from a Buffer,
// and of the same two transfers made through node-hid (the status read, then
// the 2049-byte chunk): the emulated transfers cost far more than either
// library's own work and drift with the machine's load, so the three are
// measured in interleaved blocks and each figure is the median of its blocks.
function chunkCosts(device, devnode) {
  const bytes = new Uint8Array(2039).map((_, i) => (i * 7) & 0xff);
  const array = Array.from(bytes);
  const buffer = Buffer.from(bytes.buffer);
  const report = Buffer.alloc(2049);
  report[0] = 0x67;
  report[6] = 240;
  report[8] = 64;
  report[9] = 1;
  report.set(bytes, 10);
  const sync = new HID.HID(devnode);
  device.open();
  const calls = {
    array: () => device.writeDisplayChunk(fullScreenChunk(array)),
    buffer: () => device.writeDisplayChunk(fullScreenChunk(buffer)),
    nodeHidSet: () => sync.sendFeatureReport(report),
    nodeHid: () => {
      sync.getFeatureReport(statusReport, statusLength);
      sync.sendFeatureReport(report);
    },
  };
  const blocks = Object.fromEntries(Object.keys(calls).map((name) => [name, []]));
  const blockCount = 12;
  for (let block = 0; block < blockCount; block++) {
    for (const [name, call] of Object.entries(calls)) blocks[name].push(cpuPerCall(call, chunkCalls / blockCount));
  }
  device.close();
  sync.close();
  const result = {};
  for (const [name, costs] of Object.entries(blocks)) {
    result[name] = { js: median(costs.map((c) => c.js)), process: median(costs.map((c) => c.process)) };
  }
  // On the closed pad the call stops at its first transfer: what remains is
  // the argument conversion and the thrown error.
  const refused = (graphic) => () => {
    try { device.writeDisplayChunk(fullScreenChunk(graphic)); } catch { /* not open */ }
  };
  result.arrayClosed = cpuPerCall(refused(array), chunkCalls);
  result.bufferClosed = cpuPerCall(refused(buffer), chunkCalls);
  return result;
}

const fmt = (value, digits = 1) => (Number.isFinite(value) ? value.toFixed(digits) : 'n/a');
const ratio = (a, b) => (Number.isFinite(a) && Number.isFinite(b) && b !== 0 ? (a / b).toFixed(2) : 'n/a');

async function main() {
  if (readPath === 'respawned') return;
  const { DeviceManager } = require(root);
  const manager = new DeviceManager();
  const [device] = manager.getAttachedDevices();
  if (!device) throw new Error('no pad attached');
  const devnode = device.path;
  const libraries = [ours(device), nodeHid(devnode)];
  const injector = startInjector();
  const runs = { tovarine: [], 'node-hid': [], hostTime: [], together: [] };
  const together = process.env.TOVARINE_BENCH_ONE_AT_A_TIME !== '1';
  try {
    for (let round = 0; round < rounds; round++) {
      const order = round % 2 === 0 ? libraries : [...libraries].reverse();
      for (const library of order) {
        const paced = await measure(library, injector, pacedReports, 1000);
        const burst = await measure(library, injector, burstReports, 0);
        const backlog = await measure(library, injector, backlogReports, 0, { blockMs: backlogBlockMs });
        runs[library.name].push({ paced, burst, backlog });
      }
      runs.hostTime.push(await measure(libraries[0], injector, burstReports, 0, { hostTime: true }));
      if (together) runs.together.push(await measureTogether(libraries, injector, pacedReports, 1000));
      process.stderr.write(`round ${round + 1} of ${rounds} done\n`);
    }
    const chunk = chunkCosts(device, devnode);
    const requires = { tovarine: [[], []], 'node-hid': [[], []] };
    for (let i = 0; i < requireProbes; i++) {
      for (const [name, [target, use]] of Object.entries(requireProbesOf)) {
        requires[name][0].push(await requireTime(target));
        requires[name][1].push(await requireTime(target, use));
      }
    }
    report(runs, chunk, requires);
  } finally {
    injector.stop();
    manager.destroy();
  }
}

function report(runs, chunk, requires) {
  const pick = (name, phase, key) => median(runs[name].map((run) => run[phase][key]));
  const rows = [
    ['CPU per report at 1,000/s (µs, process)', 'paced', 'cpuPerReport', 1],
    ['p50 latency at 1,000/s (ms)', 'paced', 'p50', 3],
    ['p99 latency at 1,000/s (ms)', 'paced', 'p99', 3],
    ['CPU per report in a burst (µs, process)', 'burst', 'cpuPerReport', 2],
    ['JS-thread CPU per report in a burst (µs)', 'burst', 'jsPerReport', 2],
    ['throughput in a burst (reports/s)', 'burst', 'throughput', 0],
    ['JS-thread CPU per report, a backlog delivered (µs)', 'backlog', 'jsPerReport', 2],
  ];
  console.log(`rounds ${runs.tovarine.length}, paced ${pacedReports} reports, burst ${burstReports} reports, ` +
    `read path: ${readPath === 'direct' ? 'direct (umockdev out of read and poll)' : 'umockdev'}\n`);
  console.log('| measure | tovarine | node-hid | ratio |');
  console.log('|---|---|---|---|');
  for (const [label, phase, key, digits] of rows) {
    const a = pick('tovarine', phase, key);
    const b = pick('node-hid', phase, key);
    console.log(`| ${label} | ${fmt(a, digits)} | ${fmt(b, digits)} | ${ratio(a, b)} |`);
  }
  const faults = (name) => runs[name].reduce((sum, run) => sum + run.paced.faults + run.burst.faults +
    run.backlog.faults, 0);
  const dropped = (name, phase) => runs[name].reduce((sum, run) => sum + run[phase].dropped, 0);
  console.log(`| lost + reordered + duplicated (all runs) | ${faults('tovarine')} | ${faults('node-hid')} | |`);
  for (const [phase, label] of [['paced', 'at 1,000/s'], ['burst', 'in a burst'], ['backlog', 'in the backlog']]) {
    console.log(`| dropped by the pad's full queue ${label} (reader behind) | ${dropped('tovarine', phase)} | ` +
      `${dropped('node-hid', phase)} | |`);
  }
  if (runs.together.length) {
    for (const key of ['p50', 'p99']) {
      const a = median(runs.together.map((run) => run.tovarine[key]));
      const b = median(runs.together.map((run) => run['node-hid'][key]));
      console.log(`| ${key} latency at 1,000/s, both reading the same reports at once (ms) | ${fmt(a, 3)} | ` +
        `${fmt(b, 3)} | ${ratio(a, b)} |`);
    }
    const lost = (name) => runs.together.reduce((sum, run) => sum + run[name].faults, 0);
    console.log(`| lost + reordered + duplicated, both at once | ${lost('tovarine')} | ${lost('node-hid')} | |`);
  }
  const queueP99 = median(runs.hostTime.map((run) => run.queueP99));
  const queueP50 = median(runs.hostTime.map((run) => run.queueP50));
  console.log(`| queueing delay in a burst, p50 / p99 (ms, hostTime to listener) | ${fmt(queueP50, 3)} / ` +
    `${fmt(queueP99, 3)} | | |`);
  for (const [which, label] of [[0, 'require() (ms)'], [1, 'require() and the first use, which loads the binary (ms)']]) {
    const ra = median(requires.tovarine[which]);
    const rb = median(requires['node-hid'][which]);
    console.log(`| ${label} | ${fmt(ra, 2)} | ${fmt(rb, 2)} | ${ratio(ra, rb)} |`);
  }
  const cell = (cost) => (cost.error ? cost.error : `${fmt(cost.js)} (process ${fmt(cost.process)})`);
  console.log(`| full-screen writeDisplayChunk, array (µs JS thread) | ${cell(chunk.array)} | | |`);
  console.log(`| full-screen writeDisplayChunk, Buffer (µs JS thread) | ${cell(chunk.buffer)} | | |`);
  console.log(`| one 2049-byte feature write (µs JS thread) | | ${cell(chunk.nodeHidSet)} | |`);
  console.log(`| the status read and the 2049-byte write, the transfers of one chunk (µs JS thread) | | ` +
    `${cell(chunk.nodeHid)} | |`);
  for (const kind of ['array', 'buffer']) {
    console.log(`| full-screen writeDisplayChunk, ${kind === 'array' ? 'array' : 'Buffer'}, beyond the same two ` +
      `transfers (µs JS thread) | ${fmt(chunk[kind].js - chunk.nodeHid.js)} | | |`);
  }
  console.log(`| writeDisplayChunk on a closed pad (conversion and throw), array / Buffer (µs JS thread) | ` +
    `${fmt(chunk.arrayClosed.js)} / ${fmt(chunk.bufferClosed.js)} | | |`);
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
