'use strict';
// Paths where an addon's objects die: scripts that must end by themselves,
// exits with a pad open, listener exceptions, collection with reports queued.
const test = require('node:test');
const assert = require('node:assert/strict');
const v8 = require('v8');
const vm = require('vm');
const { addon, virtualPad, reports, waitFor, settle, blockFor, runChild } = require('./helpers.js');

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

// Child scripts: each prints what it saw and must end as stated.
const prelude = `
  const { DeviceManager } = require('./index.js');
  const vp = require('./tools/virtual-pad/client.js').connect();
`;

const endsByItself = [
  ['after opening, closing and destroy()', `
    const m = new DeviceManager();
    const [d] = m.getAttachedDevices();
    d.addInputListener(() => {});
    d.open(); d.close(); m.destroy();`],
  ['without opening a pad or adding a hotplug listener (no destroy)', `
    const m = new DeviceManager();
    m.getAttachedDevices();`],
  ['after destroy() with hotplug listeners still registered', `
    const m = new DeviceManager();
    m.addDeviceListener(() => {}); m.addDeviceListener(() => {});
    m.destroy();`],
  ['after its last hotplug listener is removed', `
    const m = new DeviceManager();
    const f = () => {};
    m.addDeviceListener(f); m.removeDeviceListener(f);`],
  ['after closing from inside a listener, with reports still queued', `
    const m = new DeviceManager();
    const [d] = m.getAttachedDevices();
    let n = 0;
    d.addInputListener(() => { n += 1; if (n === 1) { d.close(); m.destroy(); } });
    d.open();
    for (let i = 0; i < 5; i++) vp.inject(0, Buffer.from([1, 1, i, 0, 0, 0]));
    process.on('exit', () => console.log('delivered', n));`],
];

for (const [what, body] of endsByItself) {
  test(`a script ends by itself ${what}`, async () => {
    const result = await runChild(prelude + body, 15000);
    assert.equal(result.timedOut, false, `still running after 15 s: ${result.stderr}`);
    assert.equal(result.signal, null, result.stderr);
    assert.equal(result.code, 0, result.stderr);
  });
}

test('a script with a pad open keeps running until it closes the pad', async () => {
  const result = await runChild(prelude + `
    const m = new DeviceManager();
    const [d] = m.getAttachedDevices();
    d.addInputListener((e) => { console.log('got', e.x); d.close(); m.destroy(); });
    d.open();
    // Nothing else keeps the loop alive: only the open pad does.
    setTimeout(() => vp.inject(0, Buffer.from([1, 1, 42, 0, 0, 0])), 500).unref();`, 15000);
  assert.equal(result.code, 0, result.stderr);
  assert.match(result.stdout, /got 42/);
});

test('process.exit() with a pad open and reports flowing ends cleanly', async () => {
  const result = await runChild(prelude + `
    const m = new DeviceManager();
    const [d] = m.getAttachedDevices();
    m.addDeviceListener(() => {});
    let n = 0;
    d.addInputListener(() => { n += 1; if (n === 3) process.exit(7); });
    d.open();
    for (let i = 0; i < 20; i++) vp.inject(0, Buffer.from([1, 1, i, 0, 0, 0]));`, 15000);
  assert.equal(result.signal, null, result.stderr);
  assert.equal(result.code, 7, result.stderr);
});

test('a throwing listener is an uncaught exception and the dispatch goes on', async () => {
  const result = await runChild(prelude + `
    const m = new DeviceManager();
    const [d] = m.getAttachedDevices();
    process.on('uncaughtException', (e) => console.log('uncaught', e.message));
    d.addInputListener((e) => { throw new Error('listener failed at ' + e.x); });
    d.addInputListener((e) => { console.log('second', e.x); if (e.x === 2) { d.close(); m.destroy(); } });
    d.open();
    vp.inject(0, Buffer.from([1, 1, 1, 0, 0, 0]));
    vp.inject(0, Buffer.from([1, 1, 2, 0, 0, 0]));`, 15000);
  assert.equal(result.code, 0, result.stderr);
  assert.deepEqual(result.stdout.trim().split('\n'),
    ['uncaught listener failed at 1', 'second 1', 'uncaught listener failed at 2', 'second 2']);
});

test('a throwing listener with no handler ends the process as node does, not a crash', async () => {
  const result = await runChild(prelude + `
    const m = new DeviceManager();
    const [d] = m.getAttachedDevices();
    m.addDeviceListener(() => {});
    d.addInputListener(() => { throw new Error('nobody catches this'); });
    d.open();
    vp.inject(0, Buffer.from([1, 1, 1, 0, 0, 0]));`, 15000);
  assert.equal(result.signal, null, result.stderr);
  assert.equal(result.code, 1);
  assert.match(result.stderr, /Error: nobody catches this/);
});

test('a hotplug listener that throws is reported the same way', async () => {
  const result = await runChild(prelude + `
    const m = new DeviceManager();
    process.on('uncaughtException', (e) => console.log('uncaught', e.message));
    m.addDeviceListener((e) => { throw new Error('hotplug ' + e.type); });
    m.addDeviceListener((e) => { console.log('second', e.type); vp.plug(0); m.destroy(); });
    vp.unplug(0);`, 15000);
  assert.equal(result.code, 0, result.stderr);
  assert.deepEqual(result.stdout.trim().split('\n'), ['uncaught hotplug DETACHED', 'second DETACHED']);
});

test('a Device collected while reports for it are queued drops them safely', async () => {
  const manager = new addon.DeviceManager();
  let delivered = 0;
  (() => {
    const [device] = manager.getAttachedDevices();
    device.addInputListener(() => { delivered += 1; });
    device.open();
    for (let i = 0; i < 5; i++) virtualPad().inject(0, reports.coordinate(1, i, 0));
    blockFor(300);  // the reader queues the reports; the JavaScript thread cannot deliver them
    device.close();  // unpinned now, with five reports queued
  })();
  gc();
  await settle(200);
  assert.equal(delivered, 0);
  // The pad works as before for a new Device.
  const [again] = manager.getAttachedDevices();
  const heard = [];
  again.addInputListener((event) => heard.push(event.x));
  again.open();
  virtualPad().inject(0, reports.coordinate(1, 99, 0));
  await waitFor(() => heard.length === 1, 'a report for the new Device');
  assert.deepEqual(heard, [99]);
  again.close();
  manager.destroy();
});

test('after close() returns, no report queued before it reaches a listener', async () => {
  const manager = new addon.DeviceManager();
  const [device] = manager.getAttachedDevices();
  const heard = [];
  let closeInListener = false;
  device.addInputListener((event) => {
    heard.push(event.x);
    if (closeInListener) device.close();
  });
  try {
    // Closed from outside a listener, with three reports queued.
    device.open();
    for (let i = 0; i < 3; i++) virtualPad().inject(0, reports.coordinate(1, i, 0));
    blockFor(300);  // the reader queues the reports; the JavaScript thread cannot deliver them
    device.close();
    await settle(200);
    assert.deepEqual(heard, []);
    // Closed by the listener of the first of five queued reports.
    closeInListener = true;
    device.open();
    for (let i = 10; i < 15; i++) virtualPad().inject(0, reports.coordinate(1, i, 0));
    blockFor(300);
    await waitFor(() => heard.length > 0, 'the first report');
    await settle(200);
    assert.deepEqual(heard, [10]);
    // Nothing of them is left to deliver when the pad is opened again.
    closeInListener = false;
    device.open();
    await settle(200);
    virtualPad().inject(0, reports.coordinate(1, 20, 0));
    await waitFor(() => heard.length > 1, 'a report read after the new open');
    assert.deepEqual(heard, [10, 20]);
  } finally {
    device.close();
    manager.destroy();
  }
});

test('a script ends by itself once the reader has closed its unplugged pad (no close(), no destroy())',
  async () => {
    try {
      const result = await runChild(prelude + `
        const m = new DeviceManager();
        const [d] = m.getAttachedDevices();
        d.addInputListener(() => {});
        d.open();
        vp.unplug(0);
        const poll = setInterval(() => {
          if (!d.isOpen()) { clearInterval(poll); console.log('closed by its reader'); }
        }, 10);`, 15000);
      assert.equal(result.timedOut, false, `still running after 15 s: ${result.stdout} ${result.stderr}`);
      assert.equal(result.code, 0, result.stderr);
      assert.equal(result.stdout.trim(), 'closed by its reader');
    } finally {
      virtualPad().plug(0);
      await waitFor(() => virtualPad().list()[0].plugged, 'the replug');
    }
  });

test('unplug while open: the reader closes the pad, close() and destroy() still work', async () => {
  const manager = new addon.DeviceManager();
  const [device] = manager.getAttachedDevices();
  device.open();
  virtualPad().unplug(0);
  try {
    await waitFor(() => !device.isOpen(), 'the reader to close the pad');
    device.close();
    device.close();
  } finally {
    virtualPad().plug(0);
    manager.destroy();
  }
});

test('Devices listed and dropped are collected with their records', async () => {
  const fs = require('fs');
  const openDescriptors = () => fs.readdirSync('/proc/self/fd').length;
  const manager = new addon.DeviceManager();
  gc();
  const before = openDescriptors();
  for (let i = 0; i < 300; i++) manager.getAttachedDevices();
  // Each record holds a descriptor of its own until its Device frees it.
  assert.ok(openDescriptors() >= before + 300, 'the records are alive before collection');
  gc();
  await settle(50);
  assert.ok(openDescriptors() <= before + 2, `${openDescriptors() - before} records were not freed`);
  manager.destroy();
});
