'use strict';
// Every failure carries a code from the README's table, made by a real
// situation on the virtual pad, in both APIs, with the message unchanged:
// the library's own text even where that text misleads.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon, virtualPad, waitFor } = require('./helpers.js');
const promises = require('../../promises.js');

const CLOSED = 'Problem getting HID report 11 (9): Bad file descriptor\n';

// Each API's way to reach its only pad, afresh.
const apis = {
  sync: {
    async pad() {
      const manager = new addon.DeviceManager();
      return { manager, device: manager.getAttachedDevices()[0] };
    },
  },
  promise: {
    async pad() {
      const manager = new promises.DeviceManager();
      return { manager, device: (await manager.getAttachedDevices())[0] };
    },
  },
};

// The Error a call throws (synchronous API) or rejects with (promise API).
async function failure(call) {
  try {
    await call();
  } catch (error) {
    return error;
  }
  assert.fail('the call succeeded');
}

const open = (device) => device.open();

// before(device, pad) sets the situation up, act(device) fails in it.
const situations = [
  { name: 'a pad never opened', act: (device) => device.getCapabilities(),
    message: "Report id 11 isn't supported by this device.\n", code: 'ERR_TOVARINE_NOT_OPEN' },
  { name: 'drawing on a pad never opened', act: (device) => device.drawText('x', 10, 10),
    message: 'Requested coordinate is off the screen in the horizontal direction.', code: 'ERR_TOVARINE_NOT_OPEN' },
  { name: 'a second open', before: open, act: open, message: 'Device is already open.',
    code: 'ERR_TOVARINE_ALREADY_OPEN' },
  { name: 'a bad argument', before: open, act: (device) => device.setRunMode(2),
    message: 'Argument 1 must be a string: COMMAND, TOUCH, PEN, AUTOTOUCH, TOUCHSINGLE, TOUCHSTREAM, PENSINGLE, '
      + 'PENSTREAM, PENCONTINUOUS',
    code: 'ERR_TOVARINE_INVALID_ARGUMENT' },
  { name: 'a listener that is not a function', act: (device) => device.addInputListener(42),
    message: 'Argument one to addInputListener must be a callback function.', code: 'ERR_TOVARINE_INVALID_ARGUMENT' },
  { name: 'text off the display of an open pad', before: open, act: (device) => device.drawText('x', 5000, 0),
    message: 'Requested coordinate is off the screen in the horizontal direction.',
    code: 'ERR_TOVARINE_INVALID_ARGUMENT' },
  { name: 'a busy interlock',
    before: async (device, pad) => { await device.open(); pad.busy(0, 2, -1); },
    after: (pad) => pad.busy(0, 2, 0),
    act: (device) => device.deleteRegion(1),
    message: "Problem waiting for firmware interlock: device didn't respond in time, sleep: 100, "
      + 'requested interlock: 4, Returned status: 4',
    code: 'ERR_TOVARINE_BUSY' },
  { name: 'an EIO fault',
    before: async (device, pad) => { await device.open(); pad.fault(0, 'get', 0x0b, 5); },
    after: (pad) => pad.faultClear(0),
    act: (device) => device.getCapabilities(),
    message: 'Problem getting HID report 11 (5): Input/output error\n', code: 'ERR_TOVARINE_IO', errno: 5,
    syscall: 'ioctl' },
  { name: 'a pad after close',
    before: async (device) => { await device.open(); await device.close(); },
    act: (device) => device.getCapabilities(), message: CLOSED, code: 'ERR_TOVARINE_NOT_OPEN' },
  { name: 'a pad unplugged while open',
    before: async (device, pad) => {
      await device.open();
      pad.unplug(0);
      await waitFor(() => !device.isOpen(), 'the reader to close the unplugged pad');
    },
    after: (pad) => pad.plug(0),
    act: (device) => device.getCapabilities(), message: CLOSED, code: 'ERR_TOVARINE_UNPLUGGED' },
];

for (const [api, { pad: reach }] of Object.entries(apis)) {
  for (const situation of situations) {
    test(`${api} API: ${situation.name} gives ${situation.code}`, async (t) => {
      const pad = virtualPad();
      const { manager, device } = await reach();
      t.after(async () => {
        if (situation.after) situation.after(pad);
        await device.close();
        await manager.destroy();
      });
      if (situation.before) await situation.before(device, pad);
      const error = await failure(() => situation.act(device));
      assert.ok(error instanceof Error);
      assert.equal(error.message, situation.message);
      assert.equal(error.code, situation.code);
      assert.equal(error.errno, situation.errno, 'errno only for a failed system call');
      assert.equal(error.syscall, situation.syscall);
    });
  }
}

// The promise API alone can cut a call short.
test('promise API: an aborted call is an AbortError with ERR_TOVARINE_ABORTED and the reason as cause', async (t) => {
  const manager = new promises.DeviceManager();
  const [device] = await manager.getAttachedDevices();
  t.after(async () => {
    virtualPad().initializing(0, 0);
    await device.close();
    await manager.destroy();
  });
  virtualPad().initializing(0, -1);
  const controller = new AbortController();
  const reason = new Error('the customer left');
  setTimeout(() => controller.abort(reason), 100);
  const error = await failure(() => device.open({ signal: controller.signal }));
  assert.equal(error.name, 'AbortError');
  assert.equal(error.code, 'ERR_TOVARINE_ABORTED');
  assert.equal(error.message, 'The operation was aborted');
  assert.equal(error.cause, reason);
  assert.equal(device.isOpen(), false);
});

test('promise API: close() during a wait ends it as aborted, with the library\'s text', async (t) => {
  const manager = new promises.DeviceManager();
  const [device] = await manager.getAttachedDevices();
  t.after(async () => {
    virtualPad().initializing(0, 0);
    await manager.destroy();
  });
  virtualPad().initializing(0, -1);
  const opening = failure(() => device.open());
  await new Promise((resolve) => setTimeout(resolve, 200));
  await device.close();
  const error = await opening;
  assert.equal(error.name, 'AbortError');
  assert.equal(error.code, 'ERR_TOVARINE_ABORTED');
  assert.equal(error.message, 'Opening was interrupted while the device was initialising.');
});

test('promise API: destroy() ends a wait and drops the calls made meanwhile, both ERR_TOVARINE_DESTROYED', async (t) => {
  const manager = new promises.DeviceManager();
  const [device] = await manager.getAttachedDevices();
  t.after(() => virtualPad().initializing(0, 0));
  virtualPad().initializing(0, -1);
  const opening = failure(() => device.open());
  await new Promise((resolve) => setTimeout(resolve, 200));
  const destroyed = manager.destroy();
  const late = failure(() => device.getCapabilities());
  await destroyed;
  const [ended, dropped] = await Promise.all([opening, late]);
  assert.equal(ended.code, 'ERR_TOVARINE_DESTROYED');
  assert.equal(ended.message, 'Opening was interrupted while the device was initialising.');
  assert.equal(dropped.code, 'ERR_TOVARINE_DESTROYED');
  assert.equal(dropped.message, 'DeviceManager.destroy() was called before this call could run.');
});

test('a Device that wraps no pad refuses with ERR_TOVARINE_INVALID_ARGUMENT in both APIs', async () => {
  for (const Device of [addon.Device, promises.Device]) {
    const error = await failure(() => new Device().getCapabilities());
    assert.equal(error.code, 'ERR_TOVARINE_INVALID_ARGUMENT');
    assert.match(error.message, /^This Device wraps no pad/);
  }
});
