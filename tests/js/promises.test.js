'use strict';
// The promise API under the virtual pad: slow calls leave the event loop
// free, calls on one pad run and settle in the order they were made, pads
// run in parallel, failures carry the synchronous API's exact texts, and
// input keeps flowing meanwhile.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { spawn } = require('child_process');
const { Worker } = require('worker_threads');
const { addon, root, virtualPad, reports, waitFor, blockFor } = require('./helpers.js');
const promises = require('../../promises.js');

// Status reads the pad keeps one busy flag for: about 1.3 s of interlock
// polling, well inside the commit's own limit of 2,101 polls.
const BUSY_POLLS = 1000;
const RESOURCES_BUSY_BIT = 2;  // one of the two flags a screen/region commit waits on

// The longest gap between the beats of a 10 ms interval timer, from start() to stop().
function loopWatch() {
  let last = Date.now();
  let longest = 0;
  const timer = setInterval(() => {
    const now = Date.now();
    longest = Math.max(longest, now - last);
    last = now;
  }, 10);
  return {
    stop() {
      clearInterval(timer);
      return Math.max(longest, Date.now() - last);
    },
  };
}

async function openedPad(t) {
  const manager = new promises.DeviceManager();
  const [device] = await manager.getAttachedDevices();
  assert.ok(device instanceof promises.Device);
  await device.open();
  t.after(async () => {
    virtualPad().faultClear(0);
    virtualPad().busy(0, RESOURCES_BUSY_BIT, 0);
    await device.close();
    await manager.destroy();
  });
  return { manager, device };
}

// The log's entries as "set:ac" or "get:d" (with ":errno" for a failure).
function wire() {
  return virtualPad().log(0).map((entry) =>
    `${entry.direction}:${entry.reportId.toString(16)}${entry.error ? `:${entry.error}` : ''}`);
}

function recorder() {
  const order = [];
  const settled = (label) => [
    (value) => { order.push(label); return value; },
    (error) => { order.push(label); throw error; },
  ];
  return { order, settled };
}

test('open() of a pad that initialises for 15 status reads leaves the event loop free', async () => {
  const manager = new promises.DeviceManager();
  const [device] = await manager.getAttachedDevices();
  try {
    virtualPad().initializing(0, 15);
    const watch = loopWatch();
    const start = Date.now();
    await device.open();
    const took = Date.now() - start;
    const gap = watch.stop();
    assert.ok(took > 1000, `open took ${took} ms`);
    assert.ok(gap <= 50, `the event loop stalled for ${gap} ms`);
    assert.equal(device.isOpen(), true);
  } finally {
    await device.close();
    await manager.destroy();
  }
});

test('an interlock wait kept busy leaves the event loop free', async (t) => {
  const { device } = await openedPad(t);
  virtualPad().logClear(0);
  virtualPad().busy(0, RESOURCES_BUSY_BIT, BUSY_POLLS);
  const watch = loopWatch();
  const start = Date.now();
  await device.saveScreensRegions('SAVE');
  const took = Date.now() - start;
  const gap = watch.stop();
  assert.ok(took > 1000, `the commit took ${took} ms`);
  assert.ok(gap <= 50, `the event loop stalled for ${gap} ms`);
  const log = wire();
  assert.ok(log.filter((entry) => entry === 'get:d').length > BUSY_POLLS, 'the interlock polled the status');
  assert.equal(log.filter((entry) => entry === 'set:ac').length, 1);
  assert.deepEqual(virtualPad().log(0).find((entry) => entry.reportId === 0xac).bytes, Buffer.from([0xac, 1]));
});

test('calls made without awaiting run and settle in the order they were made', async (t) => {
  const { device } = await openedPad(t);
  virtualPad().logClear(0);
  virtualPad().busy(0, RESOURCES_BUSY_BIT, BUSY_POLLS);
  const { order, settled } = recorder();
  const commit = device.saveScreensRegions('SAVE').then(...settled('commit'));
  const setIndex = device.setRegionIndex(3).then(...settled('setRegionIndex'));
  const refused = device.setRunMode(42).then(...settled('refused setRunMode'));
  const getIndex = device.getRegionIndex().then(...settled('getRegionIndex'));
  await assert.rejects(refused, { message: /^Argument 1 must be a string: COMMAND, TOUCH/ });
  assert.deepEqual(await Promise.all([commit, setIndex, getIndex]), [undefined, undefined, 3]);
  assert.deepEqual(order, ['commit', 'setRegionIndex', 'refused setRunMode', 'getRegionIndex']);
  const sends = wire().filter((entry) => entry !== 'get:d');
  assert.deepEqual(sends, ['set:ac', 'set:96', 'get:96'], 'the pad saw the calls in order');
});

test('a second open() rejects with "Device is already open." and the first stays open', async () => {
  const manager = new promises.DeviceManager();
  const [device] = await manager.getAttachedDevices();
  try {
    const first = device.open();
    const second = device.open();
    await assert.rejects(second, (error) => error instanceof Error && error.message === 'Device is already open.');
    await first;
    assert.equal(device.isOpen(), true);
  } finally {
    await device.close();
    await manager.destroy();
  }
  assert.equal(device.isOpen(), false);
});

test('an injected coordinate report reaches the listener while a slow call runs', async (t) => {
  const { device } = await openedPad(t);
  const heard = [];
  let committed = false;
  device.addInputListener((event) => heard.push({ event, committed }));
  virtualPad().busy(0, RESOURCES_BUSY_BIT, BUSY_POLLS);
  const commit = device.saveScreensRegions('SAVE').then(() => { committed = true; });
  virtualPad().inject(0, reports.coordinate(0x01, 300, 200));
  await waitFor(() => heard.length > 0 || committed, 'the report or the commit');
  assert.equal(heard.length, 1, 'heard before the commit ended');
  assert.equal(heard[0].committed, false);
  assert.deepEqual(heard[0].event, {
    type: 'Coordinate', x: 300, y: 200, sampleInfo: { down: true, dataSource: 0, reserved1: 0, reserved2: 0 },
  });
  await commit;
});

// Each failing call of both APIs, with the pad's fault that fails it.
const failures = [
  ['getCapabilities', [], ['get', 0x0b], 'Problem getting HID report 11 (5): Input/output error\n'],
  ['setDisplaySettings', [{ brightness: 1, contrast: 2, red: 3, green: 4, blue: 5, setCommand: 0 }], ['set', 0x66],
    'Problem sending HID report 102 (5): Input/output error\n'],
  ['getResourceInfo', [], ['get', 0x8d], 'Problem getting HID report 141 (5): Input/output error\n'],
];
const refusals = [
  ['setRunMode', [42]],
  ['setDisplaySettings', [1]],
  ['drawText', ['x']],
  ['setFirmwarePage', [{ address: 0, checksum: 1, data: new Array(128).fill(0) }]],
];

test('failures reject with exactly the Error text the synchronous method throws', async (t) => {
  const { device } = await openedPad(t);
  const manager = new addon.DeviceManager();
  const [syncDevice] = manager.getAttachedDevices();
  syncDevice.open();
  t.after(() => syncDevice.close());
  for (const [name, args, [direction, id], text] of failures) {
    virtualPad().fault(0, direction, id, 5);
    assert.throws(() => syncDevice[name](...args), { message: text }, `synchronous ${name}`);
    await assert.rejects(device[name](...args), { message: text }, `promise ${name}`);
    virtualPad().faultClear(0);
  }
  for (const [name, args] of refusals) {
    let thrown = null;
    try { syncDevice[name](...args); } catch (error) { thrown = error.message; }
    assert.ok(thrown, `synchronous ${name} refuses`);
    virtualPad().logClear(0);
    await assert.rejects(device[name](...args), { message: thrown }, `promise ${name}`);
    assert.deepEqual(virtualPad().log(0), [], `nothing sent for the refused ${name}`);
  }
});

// Injects unknown input reports from another thread until told to stop, so
// that the readers keep reporting "Unknown input report in buffer.".
async function unknownReportFlood() {
  const shared = new Int32Array(new SharedArrayBuffer(8));  // [stop, reports injected]
  const worker = new Worker(`
    const { workerData } = require('worker_threads');
    const pad = require(workerData.client).connect();
    const shared = new Int32Array(workerData.shared);
    while (Atomics.load(shared, 0) === 0) {
      pad.inject(0, Buffer.from([5, 0, 0, 0, 0, 0, 0]));
      Atomics.add(shared, 1, 1);
    }
  `, { eval: true, workerData: { client: path.join(root, 'tools/virtual-pad/client.js'), shared: shared.buffer } });
  const ended = new Promise((resolve) => worker.on('exit', resolve));
  await waitFor(() => Atomics.load(shared, 1) > 10, 'the first unknown reports');
  return async () => {
    Atomics.store(shared, 0, 1);
    await ended;
  };
}

// The synchronous calls go to a second Device of the pad that stays closed:
// its calls fail at once, with the driver's text, so that many of them fit
// into the flood.
test('the reader\'s unknown-report message never appears in another call\'s Error', async (t) => {
  const { device } = await openedPad(t);
  const [closedDevice] = new addon.DeviceManager().getAttachedDevices();
  const text = 'Problem getting HID report 11 (5): Input/output error\n';
  const closedText = 'Report id 11 isn\'t supported by this device.\n';  // it was never opened
  virtualPad().fault(0, 'get', 0x0b, 5);

  // A call that failed on its worker and waits for its settlement while the
  // reader reports: the Error is the call's own text.
  virtualPad().logClear(0);
  const failing = device.getCapabilities();
  const failedOnThePad = () => wire().includes('get:b:5');
  for (let i = 0; i < 1000 && !failedOnThePad(); i++) blockFor(5);
  assert.ok(failedOnThePad(), 'the call failed on the pad');
  virtualPad().inject(0, Buffer.from([5, 0, 0, 0, 0, 0, 0]));
  blockFor(200);  // the reader reads it and reports meanwhile
  await assert.rejects(failing, { message: text });

  // Many failing calls of both APIs while the reader keeps reporting.
  const stopFlood = await unknownReportFlood();
  try {
    for (let round = 0; round < 300; round++) {
      const promised = device.getCapabilities();
      // Failing at once, the synchronous calls are cheap: many of them, so
      // that some fail just as the reader reports.
      for (let i = 0; i < 100; i++) {
        assert.throws(() => closedDevice.getCapabilities(), { message: closedText }, `synchronous call ${round}.${i}`);
      }
      await assert.rejects(promised, { message: text }, `promise call ${round}`);
    }
  } finally {
    await stopFlood();
  }
});

test('a synchronous call on a pad waits for the promise calls made before it, from any Device of that pad',
  async (t) => {
    const { device } = await openedPad(t);
    const manager = new addon.DeviceManager();
    const [syncDevice] = manager.getAttachedDevices();
    syncDevice.open();
    t.after(() => syncDevice.close());
    virtualPad().logClear(0);
    virtualPad().busy(0, RESOURCES_BUSY_BIT, BUSY_POLLS);
    let committed = false;
    const commit = device.saveScreensRegions('SAVE').then(() => { committed = true; });
    syncDevice.setRegionIndex(5);
    assert.deepEqual(wire().filter((entry) => entry !== 'get:d'), ['set:ac', 'set:96']);
    assert.equal(committed, false, 'the promise settles on a later turn of the loop');
    await commit;
    // And a promise Device of another listing shares the pad's order too.
    const [again] = await new promises.DeviceManager().getAttachedDevices();
    await again.open();
    virtualPad().logClear(0);
    virtualPad().busy(0, RESOURCES_BUSY_BIT, BUSY_POLLS);
    const { order, settled } = recorder();
    const slow = device.saveScreensRegions('SAVE').then(...settled('first Device'));
    const fast = again.getRegionIndex().then(...settled('second Device'));
    await Promise.all([slow, fast]);
    await again.close();
    assert.deepEqual(order, ['first Device', 'second Device']);
  });

test('listing, hotplug events and the local methods of the promise API', async (t) => {
  const manager = new promises.DeviceManager();
  t.after(() => manager.destroy());
  const listing = manager.getAttachedDevices();
  assert.ok(listing instanceof Promise);
  const devices = await listing;
  assert.equal(devices.length, 1);
  const [device] = devices;
  assert.equal(device.path, virtualPad().list()[0].devnode);
  assert.equal(device.vendorId, 0x3a1f);
  assert.equal(device.isOpen(), false);
  assert.equal(device.getDriverName(), 'REAL');
  assert.equal(typeof device.getTextWidth('Sign here'), 'number');
  assert.equal(manager.getWrapperVersion(), '1.2.75');

  const events = [];
  const listener = (event) => events.push(event);
  manager.addDeviceListener(listener);
  virtualPad().unplug(0);
  await waitFor(() => events.length >= 1, 'the unplug event');
  virtualPad().plug(0);
  await waitFor(() => events.length >= 2, 'the replug event');
  manager.removeDeviceListener(listener);
  assert.deepEqual(events.map((event) => event.type), ['DETACHED', 'ATTACHED']);
  assert.deepEqual(events.map((event) => event.path), [device.path, device.path]);
});

// Runs `source` under a virtual pad of its own with two pads.
function runWithTwoPads(source, ms = 30000) {
  const env = { ...process.env };
  for (const key of Object.keys(env)) if (/^(LD_PRELOAD|UMOCKDEV_|TOVARINE_VIRTUAL_PAD_)/.test(key)) delete env[key];
  const launcher = path.join(root, 'build', 'tools', 'virtual-pad', 'tovarine-virtual-pad');
  return new Promise((resolve) => {
    const child = spawn(launcher, ['--pads', '2', '--', process.execPath, '-e', source],
      { cwd: root, env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => { stdout += chunk; });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    const timer = setTimeout(() => child.kill('SIGKILL'), ms);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

test('two pads run in parallel: the slow one does not delay the other', async () => {
  const result = await runWithTwoPads(`
    const { DeviceManager } = require('./promises.js');
    const vp = require('./tools/virtual-pad/client.js').connect();
    (async () => {
      const manager = new DeviceManager();
      const [slow, quick] = await manager.getAttachedDevices();
      vp.initializing(0, 30);
      const order = [];
      const start = Date.now();
      const slowOpen = slow.open().then(() => order.push(['slow', Date.now() - start]));
      const quickOpen = quick.open().then(() => quick.getCapabilities())
        .then(() => order.push(['quick', Date.now() - start]));
      await Promise.all([slowOpen, quickOpen]);
      console.log(JSON.stringify(order));
      await slow.close(); await quick.close(); await manager.destroy();
    })();`);
  assert.equal(result.code, 0, result.stderr);
  const order = JSON.parse(result.stdout);
  assert.deepEqual(order.map(([which]) => which), ['quick', 'slow']);
  const [[, quickTook], [, slowTook]] = order;
  assert.ok(slowTook > 2500, `the slow pad opened in ${slowTook} ms`);
  assert.ok(quickTook < slowTook / 2, `the quick pad took ${quickTook} ms beside ${slowTook} ms`);
});
