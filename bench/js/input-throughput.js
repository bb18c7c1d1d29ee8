#!/usr/bin/env node
// Input delivery benchmark: reports per second from the virtual pad into a
// JavaScript listener, and the latency from injection to listener at 1,000
// reports per second (median and 99th percentile); once with the
// packet-capture trace off and once with it on (TOVARINE_TRACE=1, the capture
// in a temporary directory).
//
//   tovarine-virtual-pad --pads 1 -- node bench/js/input-throughput.js [THROUGHPUT_REPORTS] [LATENCY_REPORTS]
//
// Reports are injected by a worker thread over the virtual pad's control
// socket, one request line per report on one connection, so the JavaScript
// thread stays free to deliver them. Each report carries its sequence number
// in x and y; the worker stamps the moment it sends it. The figures include
// the control socket hop and the emulated read path of the testbed, which
// dominates: treat them as an upper bound for a real pad.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Worker } = require('worker_threads');
const { DeviceManager } = require(path.join(__dirname, '..', '..'));

const throughputReports = Number(process.argv[2] || 20000);
const latencyReports = Number(process.argv[3] || 5000);
const socketPath = process.env.TOVARINE_VIRTUAL_PAD_SOCKET;
if (!socketPath) {
  console.error('run under the virtual pad: tovarine-virtual-pad --pads 1 -- node bench/js/input-throughput.js');
  process.exit(2);
}

// The injecting worker: `rate` 0 sends as fast as the pad accepts (it
// retries a report the full queue dropped); otherwise on a fixed schedule.
const workerSource = `
const net = require('net');
const { workerData, parentPort } = require('worker_threads');
const { socketPath, count, rate, sentAt } = workerData;
const sent = new Float64Array(sentAt);
const socket = net.createConnection(socketPath);
socket.setNoDelay(true);
let buffered = '';
let index = 0;
let dropped = 0;
const now = () => Number(process.hrtime.bigint()) / 1e6;
const start = now() + 50;
function hex(i) {
  const b = Buffer.from([1, 1, i & 0xff, (i >> 8) & 0xff, (i >> 16) & 0xff, 0]);
  return b.toString('hex');
}
function next() {
  if (index >= count) { socket.destroy(); parentPort.postMessage({ dropped }); return; }
  const due = rate ? start + index * 1000 / rate : 0;
  const wait = due - now();
  if (wait > 1) { setTimeout(next, wait - 1); return; }
  while (rate && now() < due) {}
  sent[index] = now();
  socket.write('input 0 ' + hex(index) + '\\n');
}
socket.setEncoding('utf8');
socket.on('connect', next);
socket.on('data', (chunk) => {
  buffered += chunk;
  let end;
  while ((end = buffered.indexOf('\\n')) >= 0) {
    const line = buffered.slice(0, end);
    buffered = buffered.slice(end + 1);
    if (line === 'ok dropped') {
      if (rate) { dropped += 1; index += 1; } // a scheduled report is lost; a flood retries it
    } else if (line.startsWith('ok')) {
      index += 1;
    } else {
      throw new Error('virtual pad: ' + line);
    }
    next();
  }
});
`;

function run(device, count, rate) {
  return new Promise((resolve, reject) => {
    const sentAt = new SharedArrayBuffer(8 * count);
    const sent = new Float64Array(sentAt);
    const arrived = new Float64Array(count);
    let received = 0;
    let first = 0;
    let dropped = null;
    const finish = () => {
      if (dropped === null || received + dropped < count) return;
      device.removeInputListener(listener);
      resolve({ sent, arrived, received, dropped, seconds: (arrived[lastIndex] - first) / 1000 });
    };
    let lastIndex = 0;
    const listener = (event) => {
      const t = Number(process.hrtime.bigint()) / 1e6;
      const index = event.x | (event.y << 16);
      if (received === 0) first = t;
      arrived[index] = t;
      lastIndex = index;
      received += 1;
      finish();
    };
    device.addInputListener(listener);
    const worker = new Worker(workerSource, { eval: true, workerData: { socketPath, count, rate, sentAt } });
    worker.on('message', (message) => { dropped = message.dropped; worker.terminate(); finish(); });
    worker.on('error', reject);
  });
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

// The library reads the trace variables when a DeviceManager starts it.
function useTrace(on, directory) {
  process.env.TOVARINE_TRACE = on ? '1' : '0';
  process.env.TOVARINE_DEBUG_LOCATION = directory;
  process.env.TOVARINE_TRACE_FILE = 'input.pcap';
}

async function measure(label) {
  const manager = new DeviceManager();
  const [device] = manager.getAttachedDevices();
  if (!device) throw new Error('no pad attached');
  device.open();
  try {
    const flood = await run(device, throughputReports, 0);
    console.log(`${label}: throughput: ${flood.received} reports in ${flood.seconds.toFixed(3)} s = ` +
      `${Math.round(flood.received / flood.seconds)} reports/s into one listener`);

    const paced = await run(device, latencyReports, 1000);
    const latencies = [];
    for (let i = 0; i < latencyReports; i++) if (paced.arrived[i]) latencies.push(paced.arrived[i] - paced.sent[i]);
    latencies.sort((a, b) => a - b);
    console.log(`${label}: latency at 1000 reports/s over ${latencies.length} reports (${paced.dropped} dropped): ` +
      `median ${percentile(latencies, 50).toFixed(3)} ms, p99 ${percentile(latencies, 99).toFixed(3)} ms, ` +
      `max ${latencies.at(-1).toFixed(3)} ms`);
  } finally {
    device.close();
    manager.destroy();
  }
}

async function main() {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'tovarine-bench-trace-'));
  try {
    for (const on of [false, true]) {
      useTrace(on, directory);
      await measure(on ? 'trace on ' : 'trace off');
    }
  } finally {
    fs.rmSync(directory, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
