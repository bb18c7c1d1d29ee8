'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon, virtualPad, waitFor } = require('./helpers.js');

const { DeviceManager, Device } = addon;

const NO_PAD = 'This Device wraps no pad: use the Device objects that DeviceManager.getAttachedDevices() returns.';

function withDevice(body) {
  return async () => {
    const manager = new DeviceManager();
    const [device] = manager.getAttachedDevices();
    try {
      await body(device, manager);
    } finally {
      device.close();
      manager.destroy();
      if (!virtualPad().list().find((e) => e.index === 0).plugged) virtualPad().plug(0);
    }
  };
}

test('accessors copy the record and read the same after unplug', withDevice(async (device) => {
  const entry = virtualPad().list().find((e) => e.index === 0);
  const expected = {
    path: entry.devnode, model: 'Ostrevane Pad', manufacturer: 'Tovarine', vendorId: 0x3a1f, productId: 1,
  };
  const read = () => Object.fromEntries(Object.keys(expected).map((key) => [key, device[key]]));
  assert.deepEqual(read(), expected);
  virtualPad().unplug(0);
  assert.deepEqual(read(), expected);
  // Read-only: an assignment does not change them.
  device.path = 'elsewhere';
  assert.equal(device.path, entry.devnode);
}));

test('getDriverName() of a listed device is "REAL"', withDevice((device) => {
  assert.equal(device.getDriverName(), 'REAL');
}));

test('isOpen() through open, close and unplug', withDevice(async (device) => {
  assert.equal(device.isOpen(), false);
  device.open();
  assert.equal(device.isOpen(), true);
  device.close();
  assert.equal(device.isOpen(), false);
  device.open();
  virtualPad().unplug(0);
  // The pad's own reader closes it when its next read fails.
  await waitFor(() => !device.isOpen(), 'the reader to close the unplugged pad');
  device.close();
  assert.equal(device.isOpen(), false);
  virtualPad().plug(0);
  // The same object opens again after replug: the reader that ended is joined.
  device.open();
  assert.equal(device.isOpen(), true);
}));

test('open() twice throws "Device is already open." and one close() closes', withDevice((device) => {
  device.open();
  assert.throws(() => device.open(), { message: 'Device is already open.' });
  assert.equal(device.isOpen(), true);
  device.close();
  assert.equal(device.isOpen(), false);
}));

test('close() of a device never opened does nothing', withDevice((device) => {
  assert.doesNotThrow(() => device.close());
  assert.doesNotThrow(() => device.close());
  assert.equal(device.isOpen(), false);
}));

test('isButtonDown() is false on a fresh record', withDevice((device) => {
  assert.equal(device.isButtonDown(), false);
}));

test('clearLastError() sends report 13: 73 bytes, all zero after the ID', withDevice((device) => {
  device.open();
  virtualPad().logClear(0);
  device.clearLastError();
  const sets = virtualPad().log(0).filter((entry) => entry.direction === 'set');
  assert.equal(sets.length, 1);
  assert.deepEqual([...sets[0].bytes], [13, ...new Array(72).fill(0)]);
}));

test('clearLastError() on a closed pad throws the library error', withDevice((device) => {
  assert.throws(() => device.clearLastError(), (error) => error instanceof Error && error.message.length > 0);
}));

test('listener arguments are checked', withDevice((device) => {
  const cases = [
    ['addInputListener', ['x'], 'Argument one to addInputListener must be a callback function.'],
    ['addInputListener', [], 'Argument one to addInputListener must be a callback function.'],
    ['removeInputListener', [7], 'Argument one to removeInputListener must be a callback function.'],
    ['removeInputListener', [], 'Argument one to removeInputListener must be a callback function.'],
  ];
  for (const [method, args, message] of cases) {
    assert.throws(() => device[method](...args), { message }, method);
  }
}));

test('a Device made with new Device() or Device() wraps no pad', () => {
  for (const device of [new Device(), Device()]) {
    assert.ok(device instanceof Device);
    assert.deepEqual([device.path, device.model, device.manufacturer, device.vendorId, device.productId],
      ['', '', '', 0, 0]);
    const calls = [
      ['open', []], ['close', []], ['isOpen', []], ['isButtonDown', []], ['getDriverName', []],
      ['clearLastError', []], ['addInputListener', [() => {}]], ['removeInputListener', [() => {}]],
    ];
    for (const [method, args] of calls) {
      assert.throws(() => device[method](...args), { message: NO_PAD }, method);
    }
  }
});

test('methods called on another receiver throw a TypeError', withDevice((device, manager) => {
  assert.throws(() => device.isOpen.call({}), TypeError);
  assert.throws(() => Device.prototype.open.call(manager), TypeError);
  assert.throws(() => Object.getOwnPropertyDescriptor(Object.getPrototypeOf(device), 'open').value.call(null),
    TypeError);
}));
