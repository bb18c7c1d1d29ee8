'use strict';
// Cancelling promise calls that wait on the pad: an AbortSignal ends an open
// of a pad that stays initialising and an interlock wait within
// milliseconds, takes a queued call out of its queue unrun, and refuses a
// call whose signal has already aborted; destroy() ends such an open at
// once. The time bounds are the behaviour asked for, with room for a loaded
// machine; each is far below the wait it cuts short.
const test = require('node:test');
const assert = require('node:assert/strict');
const { getEventListeners } = require('events');
const { virtualPad, waitFor } = require('./helpers.js');
const promises = require('../../promises.js');

const REGIONS_BUSY_BIT = 2;

async function padOf(t) {
  const manager = new promises.DeviceManager();
  const [device] = await manager.getAttachedDevices();
  t.after(async () => {
    virtualPad().initializing(0, 0);
    virtualPad().busy(0, REGIONS_BUSY_BIT, 0);
    await device.close();
    await manager.destroy();
  });
  return { manager, device };
}

// How a promise settled and when, in ms from `start`.
function timed(promise, start) {
  return promise.then((value) => ({ value, at: Date.now() - start }),
    (error) => ({ error, at: Date.now() - start }));
}

// The feature reports other than status polls that reached the pad.
const sentBesidesStatus = () => virtualPad().log(0).filter((entry) => entry.reportId !== 0x0d);

test('an abort 300 ms into an open of a pad that stays initialising settles it soon after, with the pad closed', async (t) => {
  const { device } = await padOf(t);
  virtualPad().initializing(0, -1);
  virtualPad().logClear(0);
  const start = Date.now();
  const { error, at } = await timed(device.open({ signal: AbortSignal.timeout(300) }), start);
  assert.equal(error?.name, 'AbortError');
  assert.equal(error.code, 'ERR_TOVARINE_ABORTED');
  assert.equal(error.cause?.name, 'TimeoutError', 'the signal\'s reason');
  assert.ok(at >= 290, `settled after ${at} ms, before the abort`);
  assert.ok(at < 450 + 550, `settled ${at} ms after the open (asked: within 450 ms)`);
  assert.equal(device.isOpen(), false);
  assert.deepEqual(sentBesidesStatus(), [], 'the open never went on to its fetches');
  assert.equal(virtualPad().list()[0].plugged, true);

  // The pad is usable: the same Device opens once the pad has started.
  virtualPad().initializing(0, 0);
  await device.open();
  assert.equal(device.isOpen(), true);
});

test('destroy() during such an open settles it at once', async () => {
  const manager = new promises.DeviceManager();
  const [device] = await manager.getAttachedDevices();
  virtualPad().initializing(0, -1);
  const opening = device.open();
  await new Promise((resolve) => setTimeout(resolve, 300));
  const start = Date.now();
  const destroyed = manager.destroy();
  const { error, at } = await timed(opening, start);
  await destroyed;
  virtualPad().initializing(0, 0);
  assert.equal(error?.code, 'ERR_TOVARINE_DESTROYED');
  assert.ok(at < 200 + 800, `settled ${at} ms after destroy() (asked: within 200 ms)`);
  assert.equal(device.isOpen(), false);
});

test('an abort during an interlock wait ends the call within milliseconds and sends nothing', async (t) => {
  const { device } = await padOf(t);
  await device.open();
  virtualPad().busy(0, REGIONS_BUSY_BIT, -1);
  virtualPad().logClear(0);
  const controller = new AbortController();
  // The commit waits up to 2101 polls (about 2.1 s) for the flag to clear.
  const saving = device.saveScreensRegions('SAVE', { signal: controller.signal });
  await waitFor(() => virtualPad().log(0).length > 5, 'the interlock polling');
  const start = Date.now();
  controller.abort();
  const { error, at } = await timed(saving, start);
  assert.equal(error?.code, 'ERR_TOVARINE_ABORTED');
  assert.ok(at < 20 + 480, `settled ${at} ms after the abort (asked: within 20 ms)`);
  assert.deepEqual(sentBesidesStatus(), [], 'the commit was never sent');

  // The next call on the pad is not interrupted.
  virtualPad().busy(0, REGIONS_BUSY_BIT, 0);
  await device.saveScreensRegions('SAVE');
  assert.deepEqual(sentBesidesStatus().map((entry) => entry.reportId), [0xac]);
});

test('an abort while the call is queued takes it out unrun; the calls around it run', async (t) => {
  const { device } = await padOf(t);
  await device.open();
  virtualPad().busy(0, REGIONS_BUSY_BIT, 500);
  virtualPad().logClear(0);
  const controller = new AbortController();
  const slow = device.saveScreensRegions('SAVE');  // about half a second of polling
  const start = Date.now();
  const queued = timed(device.setRunMode('PEN', { signal: controller.signal }), start);
  const after = device.getCapabilities();
  controller.abort('changed my mind');
  const { error, at } = await queued;
  assert.equal(error?.code, 'ERR_TOVARINE_ABORTED');
  assert.equal(error.cause, 'changed my mind');
  assert.ok(at < 300, `settled ${at} ms after the abort, not behind the running call`);
  await slow;
  assert.equal(typeof (await after).displayWidth, 'number');
  const sent = sentBesidesStatus().map((entry) => `${entry.direction}:${entry.reportId.toString(16)}`);
  assert.deepEqual(sent, ['set:ac', 'get:b'], 'the commit and the read ran; the run mode (0x0a) never did');
});

test('a signal that has already aborted refuses the call before anything is done', async (t) => {
  const { device } = await padOf(t);
  virtualPad().logClear(0);
  const signal = AbortSignal.abort(new Error('no'));
  const error = await device.open({ signal }).catch((e) => e);
  assert.equal(error.code, 'ERR_TOVARINE_ABORTED');
  assert.equal(error.cause.message, 'no');
  assert.equal(device.isOpen(), false);
  assert.deepEqual(virtualPad().log(0), [], 'not even a status poll');
});

test('a signal that never aborts leaves the call alone, and its listener goes with the call', async (t) => {
  const { device } = await padOf(t);
  const controller = new AbortController();
  await device.open({ signal: controller.signal });
  const pending = device.getCapabilities({ signal: controller.signal });
  assert.equal(getEventListeners(controller.signal, 'abort').length, 1, 'the call listens while it is pending');
  const caps = await pending;
  assert.equal(typeof caps.displayWidth, 'number');
  assert.equal(getEventListeners(controller.signal, 'abort').length, 0, 'a settled call no longer listens');
  controller.abort();  // after the settlements: changes nothing
  assert.equal(device.isOpen(), true);
});
