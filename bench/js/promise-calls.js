#!/usr/bin/env node
// Promise API benchmark, against the virtual pad:
//  1. the event loop's longest stall while a pad opens (initialising for 15
//     status reads), while a screen/region commit waits on a busy interlock
//     (1,000 status polls) and while a firmware image of 1,024 pages goes
//     out, each with the synchronous and with the promise API;
//  2. the time of one call with each API (median and 99th percentile) and the
//     promise API's overhead: for a call that exchanges one report with the
//     pad, and for one that fails before any exchange (the binding's own cost).
//
//   tovarine-virtual-pad --pads 1 -- node bench/js/promise-calls.js [CALLS]
//
// The stall is the longest gap between the beats of a 1 ms interval timer
// while the operation runs. Through the virtual pad every exchange makes a
// round trip to the testbed process (about 150 us), so the times of calls
// that exchange reports are an upper bound for a real pad; the overhead, the
// difference of the two APIs, is not.
'use strict';
const path = require('path');
const root = path.join(__dirname, '..', '..');
const sync = require(root);
const promises = require(path.join(root, 'promises.js'));
const pad = require(path.join(root, 'tools', 'virtual-pad', 'client.js'));

const calls = Number(process.argv[2] || 2000);
if (!process.env.TOVARINE_VIRTUAL_PAD_SOCKET) {
  console.error('run under the virtual pad: tovarine-virtual-pad --pads 1 -- node bench/js/promise-calls.js');
  process.exit(2);
}
const vp = pad.connect();

const PAGES = 1024;
const BUSY_POLLS = 1000;
const RESOURCES_BUSY_BIT = 2;

function checksum(address, data) {
  const a = [address & 0xff, (address >>> 8) & 0xff, (address >>> 16) & 0xff, (address >>> 24) & 0xff];
  return (a[3] - a[0] - a[1] - a[2] - data.reduce((sum, byte) => sum + byte, 0)) & 0xff;
}

const firmware = Array.from({ length: PAGES }, (_, i) => {
  const address = 0x4000 + i * 128;
  const data = Array.from({ length: 128 }, (__, k) => (i * 7 + k * 13) & 0xff);
  return { address, checksum: checksum(address, data), data };
});

const now = () => Number(process.hrtime.bigint()) / 1e6;

// Runs `operation` (which may return a promise) from a timer callback, with
// a 1 ms interval timer beating around it; gives the longest gap in ms and
// the operation's time.
function measureStall(operation) {
  return new Promise((resolve, reject) => {
    let last = now();
    let longest = 0;
    const beat = setInterval(() => {
      const t = now();
      longest = Math.max(longest, t - last);
      last = t;
    }, 1);
    setTimeout(async () => {
      const start = now();
      try {
        await operation();
      } catch (error) {
        clearInterval(beat);
        reject(error);
        return;
      }
      const took = now() - start;
      // One more beat, so that a stall at the very end is seen too.
      setTimeout(() => {
        clearInterval(beat);
        resolve({ stall: Math.max(longest, now() - last), took });
      }, 5);
    }, 20);
  });
}

const operations = {
  open: {
    before: () => vp.initializing(0, 15),
    sync: (device) => { device.open(); },
    promise: (device) => device.open(),
    after: async (device) => { await device.close(); },
    closedBefore: true,
  },
  commit: {
    before: () => vp.busy(0, RESOURCES_BUSY_BIT, BUSY_POLLS),
    sync: (device) => { device.saveScreensRegions('SAVE'); },
    promise: (device) => device.saveScreensRegions('SAVE'),
  },
  'firmware download': {
    sync: (device) => {
      for (const page of firmware) device.setFirmwarePage(page);
      device.setFirmwareComplete();
    },
    promise: async (device) => {
      for (const page of firmware) await device.setFirmwarePage(page);
      await device.setFirmwareComplete();
    },
  },
};

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  return { median: percentile(sorted, 50), p99: percentile(sorted, 99) };
}

const us = (ms) => `${(ms * 1000).toFixed(1)} us`;

async function timeCalls(count, syncCall, promiseCall) {
  for (let i = 0; i < 50; i++) { syncCall(); await promiseCall(); }  // warm up
  const syncTimes = [];
  const promiseTimes = [];
  for (let i = 0; i < count; i++) {
    let start = now();
    syncCall();
    syncTimes.push(now() - start);
    start = now();
    await promiseCall();
    promiseTimes.push(now() - start);
  }
  return { sync: summary(syncTimes), promise: summary(promiseTimes) };
}

function swallow(call) {
  return () => {
    try { call(); } catch (error) { /* the failure is the call being timed */ }
  };
}

async function main() {
  const syncManager = new sync.DeviceManager();
  const promiseManager = new promises.DeviceManager();
  const [syncDevice] = syncManager.getAttachedDevices();
  const [promiseDevice] = await promiseManager.getAttachedDevices();
  if (!syncDevice) throw new Error('no pad attached');

  console.log('longest event-loop stall (time of the operation)');
  for (const [name, operation] of Object.entries(operations)) {
    const line = [];
    for (const [api, device] of [['sync', syncDevice], ['promise', promiseDevice]]) {
      if (!operation.closedBefore) await device.open();
      if (operation.before) operation.before();
      const { stall, took } = await measureStall(() => operation[api](device));
      if (operation.after) await operation.after(device);
      else await device.close();
      line.push(`${api} ${stall.toFixed(1)} ms (${took.toFixed(0)} ms)`);
    }
    console.log(`  ${name.padEnd(18)} ${line.join('   ')}`);
  }

  console.log(`one call, ${calls} times each: median / p99`);
  syncDevice.open();
  await promiseDevice.open();
  const exchange = await timeCalls(calls, () => syncDevice.getDeviceStatus(), () => promiseDevice.getDeviceStatus());
  syncDevice.close();
  await promiseDevice.close();
  // On a pad never opened the call fails before any exchange.
  const [neverOpened] = syncManager.getAttachedDevices();
  const [neverOpenedPromise] = await promiseManager.getAttachedDevices();
  const local = await timeCalls(calls, swallow(() => neverOpened.getDeviceStatus()),
    () => neverOpenedPromise.getDeviceStatus().catch(() => {}));
  for (const [name, result] of [['getDeviceStatus (one report)', exchange], ['failing before the pad', local]]) {
    const overhead = { median: result.promise.median - result.sync.median, p99: result.promise.p99 - result.sync.p99 };
    console.log(`  ${name.padEnd(30)} sync ${us(result.sync.median)} / ${us(result.sync.p99)}   ` +
      `promise ${us(result.promise.median)} / ${us(result.promise.p99)}   ` +
      `overhead ${us(overhead.median)} / ${us(overhead.p99)}`);
  }
  await promiseManager.destroy();
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
  new sync.DeviceManager().destroy();
});
