#!/usr/bin/env node
// Cancellation benchmark, against the virtual pad: how long after its
// signal aborts a promise call that waits on the pad settles, for
//  1. an open() of a pad that stays initialising (aborted 300 ms in), and
//  2. a screen/region commit waiting on a busy interlock (aborted 30 ms in);
// and how long after destroy() such an open settles. Prints the median,
// the 99th percentile and the longest of each, in milliseconds.
//
//   tovarine-virtual-pad --pads 1 -- node bench/js/abort-latency.js [ROUNDS]
'use strict';
const path = require('path');
const root = path.join(__dirname, '..', '..');
const promises = require(path.join(root, 'promises.js'));
const pad = require(path.join(root, 'tools', 'virtual-pad', 'client.js'));

const rounds = Number(process.argv[2] || 20);
if (!process.env.TOVARINE_VIRTUAL_PAD_SOCKET) {
  console.error('run under the virtual pad: tovarine-virtual-pad --pads 1 -- node bench/js/abort-latency.js');
  process.exit(2);
}
const vp = pad.connect();
const REGIONS_BUSY_BIT = 2;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Milliseconds from `trigger()` to the settlement of `promise`.
async function settleAfter(promise, delay, trigger) {
  await sleep(delay);
  const start = process.hrtime.bigint();
  trigger();
  await promise.catch(() => {});
  return Number(process.hrtime.bigint() - start) / 1e6;
}

function summary(name, times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`${name.padEnd(44)} median ${at(0.5).toFixed(2)}  p99 ${at(0.99).toFixed(2)}  max ${sorted.at(-1).toFixed(2)} ms`);
}

async function main() {
  const opens = [];
  const commits = [];
  const destroys = [];
  for (let i = 0; i < rounds; i++) {
    let manager = new promises.DeviceManager();
    let [device] = await manager.getAttachedDevices();
    vp.initializing(0, -1);
    const controller = new AbortController();
    opens.push(await settleAfter(device.open({ signal: controller.signal }), 300, () => controller.abort()));
    vp.initializing(0, 0);

    await device.open();
    vp.busy(0, REGIONS_BUSY_BIT, -1);
    const commit = new AbortController();
    commits.push(await settleAfter(device.saveScreensRegions('SAVE', { signal: commit.signal }), 30,
      () => commit.abort()));
    vp.busy(0, REGIONS_BUSY_BIT, 0);
    await device.close();
    await manager.destroy();

    manager = new promises.DeviceManager();
    [device] = await manager.getAttachedDevices();
    vp.initializing(0, -1);
    let destroyed;
    destroys.push(await settleAfter(device.open(), 300, () => { destroyed = manager.destroy(); }));
    await destroyed;
    vp.initializing(0, 0);
  }
  summary('open() of an initialising pad, after abort()', opens);
  summary('saveScreensRegions() on a busy pad, after abort()', commits);
  summary('open() of an initialising pad, after destroy()', destroys);
}

main().then(() => process.exit(0), (error) => { console.error(error); process.exit(1); });
