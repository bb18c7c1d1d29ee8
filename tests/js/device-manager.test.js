'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon, virtualPad, waitFor, settle } = require('./helpers.js');

const { DeviceManager, Device } = addon;

function padPath() {
  return virtualPad().list().find((entry) => entry.index === 0).devnode;
}

// Unplugs and replugs pad 0, leaving it attached whatever the test did.
async function replugAfter(body) {
  try {
    await body();
  } finally {
    const entry = virtualPad().list().find((e) => e.index === 0);
    if (!entry.plugged) virtualPad().plug(0);
  }
}

test('the module exports exactly the two classes', () => {
  assert.deepEqual(Object.keys(addon).sort(), ['Device', 'DeviceManager']);
  assert.equal(typeof Device, 'function');
});

test('DeviceManager() without new returns a working instance', () => {
  const manager = DeviceManager();
  assert.ok(manager instanceof DeviceManager);
  assert.equal(manager.getAttachedDevices().length, 1);
  manager.destroy();
});

test('version methods', () => {
  const manager = new DeviceManager();
  const cases = [
    ['getWrapperVersion', '1.2.75'],
    ['getWrapperVersionMajor', 1],
    ['getWrapperVersionMinor', 2],
    ['getWrapperVersionRelease', 75],
    ['getWrapperBuildDate', '2022-08-30 23:37:34+0000'],
    ['getLibraryVersion', '2.2.75'],
    ['getLibraryVersionMajor', 2],
    ['getLibraryVersionMinor', 2],
    ['getLibraryVersionRelease', 75],
    ['getLibraryBuildDate', '2022-08-30 23:26:10+0000'],
  ];
  for (const [method, expected] of cases) assert.equal(manager[method](), expected, method);
  manager.destroy();
});

test('listing gives the pad only (not the foreign device), as new objects each time', () => {
  const manager = new DeviceManager();
  const first = manager.getAttachedDevices();
  const second = manager.getAttachedDevices();
  assert.equal(first.length, 1);
  assert.ok(first[0] instanceof Device);
  assert.notEqual(first[0], second[0]);
  assert.equal(first[0].path, second[0].path);
  assert.equal(first[0].path, padPath());
  manager.destroy();
});

test('with no pad attached the listing is an empty Array', () => replugAfter(() => {
  const manager = new DeviceManager();
  virtualPad().unplug(0);
  const devices = manager.getAttachedDevices();
  assert.ok(Array.isArray(devices));
  assert.equal(devices.length, 0);
  manager.destroy();
}));

test('unplug and replug give DETACHED and ATTACHED objects for the node', () => replugAfter(async () => {
  const manager = new DeviceManager();
  const path = padPath();
  const events = [];
  manager.addDeviceListener((event) => events.push(event));
  virtualPad().unplug(0);
  await waitFor(() => events.length === 1, 'DETACHED');
  virtualPad().plug(0);
  await waitFor(() => events.length === 2, 'ATTACHED');
  assert.deepEqual(events, [{ type: 'DETACHED', path }, { type: 'ATTACHED', path: padPath() }]);
  assert.deepEqual(Object.keys(events[0]), ['type', 'path']);
  manager.destroy();
}));

test('two managers share one library and one listener list', () => replugAfter(async () => {
  const a = new DeviceManager();
  const b = new DeviceManager();
  const heardA = [];
  const heardB = [];
  const listenerA = (event) => heardA.push(event.type);
  a.addDeviceListener(listenerA);
  b.addDeviceListener((event) => heardB.push(event.type));
  virtualPad().unplug(0);
  await waitFor(() => heardA.length === 1 && heardB.length === 1, 'both listeners');
  // Removing through the other manager works: the list is shared.
  b.removeDeviceListener(listenerA);
  virtualPad().plug(0);
  await waitFor(() => heardB.length === 2, 'second event');
  await settle();
  assert.deepEqual(heardA, ['DETACHED']);
  assert.deepEqual(heardB, ['DETACHED', 'ATTACHED']);
  // destroy() on one ends the state of both.
  a.destroy();
  virtualPad().unplug(0);
  await settle();
  assert.deepEqual(heardB, ['DETACHED', 'ATTACHED']);
  b.destroy();
}));

test('three events queued together reach every listener in order', () => replugAfter(async () => {
  const manager = new DeviceManager();
  const heard = [[], []];
  heard.forEach((list) => manager.addDeviceListener((event) => list.push(event.type)));
  virtualPad().unplug(0);
  virtualPad().plug(0);
  virtualPad().unplug(0);
  await waitFor(() => heard.every((list) => list.length === 3), 'three events each');
  await settle();
  for (const list of heard) assert.deepEqual(list, ['DETACHED', 'ATTACHED', 'DETACHED']);
  manager.destroy();
}));

test('one function added twice is called twice; removal removes every entry', () => replugAfter(async () => {
  const manager = new DeviceManager();
  let calls = 0;
  const listener = () => { calls += 1; };
  manager.addDeviceListener(listener);
  manager.addDeviceListener(listener);
  virtualPad().unplug(0);
  await waitFor(() => calls === 2, 'two calls');
  manager.removeDeviceListener(listener);
  virtualPad().plug(0);
  await settle();
  assert.equal(calls, 2);
  manager.destroy();
}));

test('a listener that removes itself is called once; the others go on', () => replugAfter(async () => {
  const manager = new DeviceManager();
  const calls = { before: 0, self: 0, after: 0 };
  const self = () => { calls.self += 1; manager.removeDeviceListener(self); };
  manager.addDeviceListener(() => { calls.before += 1; });
  manager.addDeviceListener(self);
  manager.addDeviceListener(() => { calls.after += 1; });
  virtualPad().unplug(0);
  await waitFor(() => calls.after === 1, 'first event');
  assert.deepEqual(calls, { before: 1, self: 1, after: 1 });
  virtualPad().plug(0);
  await waitFor(() => calls.after === 2, 'second event');
  assert.deepEqual(calls, { before: 2, self: 1, after: 2 });
  manager.destroy();
}));

test('a listener added during a dispatch hears the same event', () => replugAfter(async () => {
  const manager = new DeviceManager();
  const heard = [];
  const late = (event) => heard.push(`late:${event.type}`);
  manager.addDeviceListener((event) => {
    heard.push(`first:${event.type}`);
    if (heard.length === 1) manager.addDeviceListener(late);
  });
  virtualPad().unplug(0);
  await waitFor(() => heard.length === 2, 'both listeners');
  assert.deepEqual(heard, ['first:DETACHED', 'late:DETACHED']);
  manager.destroy();
}));

test('destroy() inside a listener ends the dispatch', () => replugAfter(async () => {
  const manager = new DeviceManager();
  const heard = [];
  manager.addDeviceListener(() => { heard.push('first'); manager.destroy(); });
  manager.addDeviceListener(() => heard.push('second'));
  virtualPad().unplug(0);
  await waitFor(() => heard.length >= 1, 'first listener');
  virtualPad().plug(0);
  await settle();
  assert.deepEqual(heard, ['first']);
}));

test('wrong listener arguments throw and change nothing', () => {
  const manager = new DeviceManager();
  const cases = [
    ['addDeviceListener', [42], 'Argument one to addDeviceListener must be a callback function.'],
    ['addDeviceListener', [], 'Argument one to addDeviceListener must be a callback function.'],
    ['addDeviceListener', ['x'], 'Argument one to addDeviceListener must be a callback function.'],
    ['removeDeviceListener', [{}], 'Argument one to removeDeviceListener must be a callback function.'],
    ['removeDeviceListener', [], 'Argument one to removeDeviceListener must be a callback function.'],
  ];
  for (const [method, args, message] of cases) {
    assert.throws(() => manager[method](...args), (error) => error instanceof Error && error.message === message,
      `${method}(${args.map(String).join(', ')})`);
  }
  manager.destroy();
});

test('destroy() then a new manager: the library starts again and each event arrives once', () => replugAfter(async () => {
  const first = new DeviceManager();
  let oldCalls = 0;
  first.addDeviceListener(() => { oldCalls += 1; });
  first.destroy();
  first.destroy();  // a second destroy() is harmless

  const second = new DeviceManager();
  assert.equal(second.getAttachedDevices().length, 1);
  const heard = [];
  second.addDeviceListener((event) => heard.push(event.type));
  virtualPad().unplug(0);
  virtualPad().plug(0);
  await waitFor(() => heard.length === 2, 'two events');
  await settle();
  assert.deepEqual(heard, ['DETACHED', 'ATTACHED']);
  assert.equal(oldCalls, 0);
  second.destroy();
}));
