'use strict';
// The promise API's DeviceManager and Device as EventEmitters: 'attach' and
// 'detach' on unplug and replug, 'input' in order, 'close' once with its
// reason; the listener methods beside them; and no emitter keeps the
// process alive.
const test = require('node:test');
const assert = require('node:assert/strict');
const { EventEmitter } = require('events');
const { addon, virtualPad, reports, waitFor, runChild } = require('./helpers.js');
const promises = require('../../promises.js');

async function openedPad(t, options) {
  const manager = new promises.DeviceManager();
  const [device] = await manager.getAttachedDevices();
  await device.open(options);
  t.after(async () => {
    await device.close();
    await manager.destroy();
  });
  return { manager, device };
}

test('both classes are EventEmitters', async (t) => {
  const manager = new promises.DeviceManager();
  t.after(() => manager.destroy());
  const [device] = await manager.getAttachedDevices();
  assert.ok(manager instanceof EventEmitter);
  assert.ok(device instanceof EventEmitter);
});

test("'detach' and 'attach' on unplug and replug carry the hotplug listener's objects", async (t) => {
  const manager = new promises.DeviceManager();
  t.after(() => manager.destroy());
  const emitted = [];
  const heard = [];
  manager.on('attach', (event) => emitted.push(['attach', event]));
  manager.on('detach', (event) => emitted.push(['detach', event]));
  manager.addDeviceListener((event) => heard.push(event));
  const [{ devnode }] = virtualPad().list();
  virtualPad().unplug(0);
  await waitFor(() => emitted.length === 1, "'detach'");
  virtualPad().plug(0);
  await waitFor(() => emitted.length === 2, "'attach'");
  assert.deepEqual(emitted.map(([name]) => name), ['detach', 'attach']);
  assert.deepEqual(emitted[0][1], { type: 'DETACHED', path: devnode });
  assert.equal(emitted[1][1].type, 'ATTACHED');
  assert.match(emitted[1][1].path, /^\/dev\/hidraw\d+$/);
  assert.deepEqual(emitted.map(([, event]) => event), heard, 'the same objects addDeviceListener gets');
});

test("'input' events arrive in order, beside the input listeners; off() stops them", async (t) => {
  const { device } = await openedPad(t);
  const emitted = [];
  const heard = [];
  const listener = (event, details) => emitted.push([event, details]);
  device.on('input', listener);
  device.addInputListener((event) => heard.push(event));
  for (let x = 1; x <= 10; x++) virtualPad().inject(0, reports.coordinate(0x01, x, 200));
  await waitFor(() => emitted.length === 10 && heard.length === 10, 'ten events');
  assert.deepEqual(emitted.map(([event]) => event.x), [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  assert.equal(emitted[0][0].type, 'Coordinate');
  assert.equal(emitted[0][1], undefined, 'no host time unless asked for');
  assert.deepEqual(emitted.map(([event]) => event), heard);
  device.off('input', listener);
  virtualPad().inject(0, reports.coordinate(0x01, 11, 200));
  await waitFor(() => heard.length === 11, 'the eleventh event');
  assert.equal(emitted.length, 10, "no 'input' after off()");
});

test("open({ hostTime: true }) gives each 'input' event its host time", async (t) => {
  const { device } = await openedPad(t, { hostTime: true });
  const emitted = [];
  device.once('input', (event, details) => emitted.push(details));
  virtualPad().inject(0, reports.coordinate(0x01, 5, 5));
  await waitFor(() => emitted.length === 1, "one 'input'");
  assert.equal(typeof emitted[0].hostTime, 'number');
  assert.ok(emitted[0].hostTime <= performance.now());
});

test("'close' once, with 'closed' after close(), 'unplugged' after an unplug, 'destroyed' after destroy()", async () => {
  const manager = new promises.DeviceManager();
  const closes = (device) => {
    const seen = [];
    device.on('close', (event) => seen.push(event));
    return seen;
  };

  let [device] = await manager.getAttachedDevices();
  let seen = closes(device);
  await device.open();
  await device.close();
  await device.close();
  assert.deepEqual(seen, [{ reason: 'closed' }], 'once, when close() resolves');

  [device] = await manager.getAttachedDevices();
  seen = closes(device);
  await device.open();
  virtualPad().unplug(0);
  await waitFor(() => seen.length === 1, "'close' after the unplug");
  assert.deepEqual(seen, [{ reason: 'unplugged' }]);
  await device.close();
  assert.equal(seen.length, 1, 'close() of the unplugged pad emits nothing more');
  virtualPad().plug(0);
  await waitFor(async () => (await manager.getAttachedDevices()).length === 1, 'the pad back');

  [device] = await manager.getAttachedDevices();
  seen = closes(device);
  await device.open();
  await manager.destroy();
  assert.deepEqual(seen, [{ reason: 'destroyed' }]);
  await device.close();
  assert.equal(seen.length, 1);
});

test("a destroy() of the synchronous API ends an open promise Device with 'destroyed', once", async () => {
  const manager = new promises.DeviceManager();
  const [device] = await manager.getAttachedDevices();
  const seen = [];
  device.on('close', (event) => seen.push(event));
  await device.open();
  const syncManager = new addon.DeviceManager();
  syncManager.destroy();
  await waitFor(() => seen.length === 1, "'close' after the other API's destroy()");
  assert.deepEqual(seen, [{ reason: 'destroyed' }]);
  assert.equal(device.isOpen(), false);
  await manager.destroy();
  assert.equal(seen.length, 1);
});

test('listeners on both emitters keep nothing alive: the script ends by itself', async () => {
  const result = await runChild(`
    const promises = require('./promises.js');
    (async () => {
      const manager = new promises.DeviceManager();
      const [device] = await manager.getAttachedDevices();
      manager.on('attach', () => {}).on('detach', () => {});
      device.on('input', () => {}).on('close', () => {});
      console.log('listening');
    })();`, 15000);
  assert.equal(result.timedOut, false, 'the listeners kept the process alive');
  assert.equal(result.code, 0, result.stderr);
  assert.equal(result.stdout.trim(), 'listening');
});
