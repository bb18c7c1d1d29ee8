'use strict';
// Teardown of the promise API with calls queued and running: close(),
// destroy() of either API, a Device collected with calls queued and a
// process that exits meanwhile. Each case runs in a child process, which
// must settle every promise as stated and end by itself. A call that waits
// on its pad when close(), destroy() or the exit comes is cut short.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { runChild, virtualPad } = require('./helpers.js');

const prelude = `
  const promises = require('./promises.js');
  const root = require('./index.js');
  const vp = require('./tools/virtual-pad/client.js').connect();
  // How each promise of a list settled, as one line of text.
  const outcomes = (list) => Promise.allSettled(list).then((all) => all.map((one) =>
    one.status === 'fulfilled' ? 'ok' : 'rejected: ' + one.reason.message.trim()));
  const codes = (list) => Promise.allSettled(list).then((all) => all.map((one) =>
    one.status === 'fulfilled' ? 'ok' : one.reason.code));
`;
const NOT_RUN = 'rejected: DeviceManager.destroy() was called before this call could run.';

async function child(source, ms = 30000, args = []) {
  const result = await runChild(prelude + source, ms, args);
  assert.equal(result.timedOut, false, `still running after ${ms} ms: ${result.stderr}`);
  assert.equal(result.signal, null, result.stderr);
  assert.equal(result.code, 0, result.stderr);
  return result.stdout.trim().split('\n').map((line) => JSON.parse(line));
}

test('close() behind running and queued calls: the wait ends, every promise settles, later calls fail as on a closed pad', async () => {
  const [outcome, closed, syncText, sent, took, errorCodes] = await child(`
    (async () => {
      const manager = new promises.DeviceManager();
      const [device] = await manager.getAttachedDevices();
      await device.open();
      vp.logClear(0);
      vp.busy(0, 2, -1);
      const save = device.saveScreensRegions('SAVE');
      const read = device.getCapabilities();
      // close() comes while the commit's interlock wait polls the pad (not
      // before its first poll, nor before the call runs).
      const statusPolls = () => vp.log(0).filter((e) => e.reportId === 0x0d).length;
      while (statusPolls() < 3) await new Promise((resolve) => setTimeout(resolve, 1));
      const list = [save, read, device.close(), device.getCapabilities()];
      const calls = outcomes(list);
      const start = Date.now();
      console.log(JSON.stringify(await calls));
      const took = Date.now() - start;
      vp.busy(0, 2, 0);
      console.log(JSON.stringify(device.isOpen()));
      const sent = vp.log(0).filter((e) => e.reportId !== 0x0d).map((e) => e.direction + e.reportId);
      const errorCodes = await codes(list);
      const [syncDevice] = new root.DeviceManager().getAttachedDevices();
      syncDevice.open(); syncDevice.close();
      try { syncDevice.getCapabilities(); } catch (error) { console.log(JSON.stringify(error.message.trim())); }
      console.log(JSON.stringify(sent));
      console.log(JSON.stringify(took));
      console.log(JSON.stringify(errorCodes));
      await manager.destroy();
    })();`);
  assert.deepEqual(outcome.slice(0, 3), ['rejected: Problem waiting for firmware interlock: the wait was interrupted, '
    + 'sleep: 2101, requested interlock: 12, Returned status: 4', 'ok', 'ok']);
  assert.equal(outcome[3], `rejected: ${syncText}`, 'the text a synchronous call on a closed pad throws');
  assert.match(syncText, /^Problem getting HID report 11 \(9\): Bad file descriptor$/);
  assert.equal(closed, false);
  assert.deepEqual(sent, ['get11'], 'the commit was never sent; the read before close ran; nothing after');
  assert.ok(took < 1500, `close() waited ${took} ms for the commit's interlock (2.1 s)`);
  assert.deepEqual(errorCodes, ['ERR_TOVARINE_ABORTED', 'ok', 'ok', 'ERR_TOVARINE_NOT_OPEN']);
});

test('destroy() behind an open running and calls queued: the open ends at once, the others run, the calls made after it are rejected', async () => {
  const [outcome, during, after, sent, errorCodes, took] = await child(`
    (async () => {
      const manager = new promises.DeviceManager();
      const [device] = await manager.getAttachedDevices();
      vp.initializing(0, 15);
      vp.logClear(0);
      const list = [device.open(), device.getCapabilities(), device.setRunMode('PEN')];
      const calls = outcomes(list);
      await new Promise((resolve) => setTimeout(resolve, 300));  // the open is running by now
      const start = Date.now();
      const destroyed = manager.destroy();
      const made = outcomes([device.getUuid(), device.setRunMode('COMMAND')]);  // before destroy() has finished
      await list[0].catch(() => {});
      const took = Date.now() - start;
      await destroyed;
      console.log(JSON.stringify(await calls));
      console.log(JSON.stringify(await made));
      console.log(JSON.stringify({ open: device.isOpen() }));
      console.log(JSON.stringify(vp.log(0).filter((e) => e.direction === 'set').map((e) => [...e.bytes])));
      console.log(JSON.stringify(await codes(list)));
      console.log(JSON.stringify(took));
    })();`);
  const closedText = (id) => `rejected: Problem getting HID report ${id} (9): Bad file descriptor`;
  assert.deepEqual(outcome, ['rejected: Opening was interrupted while the device was initialising.', closedText(11),
    closedText(13)]);
  assert.deepEqual(during, [NOT_RUN, NOT_RUN]);
  assert.deepEqual(after, { open: false }, 'the pad stayed closed');
  assert.deepEqual(sent, [], 'nothing reached the closed pad');
  assert.deepEqual(errorCodes, ['ERR_TOVARINE_DESTROYED', 'ERR_TOVARINE_NOT_OPEN', 'ERR_TOVARINE_NOT_OPEN']);
  assert.ok(took < 200 * 5, `the open settled ${took} ms after destroy()`);
});

test('the synchronous destroy() ends the running wait and waits for the promise calls made before it, on every pad', async () => {
  const [outcome, ran, took] = await child(`
    (async () => {
      const manager = new promises.DeviceManager();
      const [device] = await manager.getAttachedDevices();
      vp.initializing(0, 15);
      const calls = outcomes([device.open(), device.getDeviceStatus(), device.getDeviceStatus(), device.close()]);
      await new Promise((resolve) => setTimeout(resolve, 300));
      vp.logClear(0);
      const start = Date.now();
      new root.DeviceManager().destroy();
      const took = Date.now() - start;
      // The two status reads behind the open had run (on the closed pad) when destroy() returned.
      const ran = vp.log(0).filter((e) => e.reportId !== 0x0d).length;
      console.log(JSON.stringify(await calls));
      console.log(JSON.stringify(ran));
      console.log(JSON.stringify(took));
    })();`);
  const closed = 'rejected: Problem getting HID report 13 (9): Bad file descriptor';
  assert.deepEqual(outcome, ['rejected: Opening was interrupted while the device was initialising.', closed, closed,
    'ok']);
  assert.equal(ran, 0, 'nothing but status polls reached the pad');
  assert.ok(took < 1000, `destroy() took ${took} ms: the initialisation wait (1.5 s) ran on`);
});

test('a new DeviceManager while destroy() is on its way starts a session of its own', async () => {
  const [outcome, listed] = await child(`
    (async () => {
      const manager = new promises.DeviceManager();
      const [device] = await manager.getAttachedDevices();
      vp.initializing(0, 10);
      const opening = device.open();
      await new Promise((resolve) => setTimeout(resolve, 200));
      const destroyed = manager.destroy();
      const again = new promises.DeviceManager();
      const devices = await again.getAttachedDevices();
      console.log(JSON.stringify(await codes([opening, destroyed])));
      const [fresh] = devices;
      await fresh.open();
      const caps = await fresh.getCapabilities();
      await fresh.close();
      console.log(JSON.stringify([devices.length, typeof caps.displayWidth]));
      await again.destroy();
    })();`);
  assert.deepEqual(outcome, ['ERR_TOVARINE_DESTROYED', 'ok'], 'the open was ended by destroy()');
  assert.deepEqual(listed, [1, 'number']);
});

// The Device that is dropped never opens its pad: only its pending calls
// can keep it; a second Device of the pad holds the queue with a slow call.
test('a Device dropped with calls queued is not collected before they settle, and is collected after', async () => {
  const [outcome, goneWhenSettled, goneLater] = await child(`
    (async () => {
      const manager = new promises.DeviceManager();
      const [holder] = await manager.getAttachedDevices();
      let dropped = (await manager.getAttachedDevices())[0];
      let gone = false;
      const registry = new FinalizationRegistry(() => { gone = true; });
      registry.register(dropped, 'the dropped Device');
      await holder.open();
      vp.busy(0, 2, 1000);
      const slow = holder.saveScreensRegions('SAVE');
      const calls = outcomes([dropped.getCapabilities(), dropped.getUuidString(), dropped.close()]);
      dropped = null;
      let goneWhenSettled = null;
      calls.then(() => { goneWhenSettled = gone; });
      while (goneWhenSettled === null) { global.gc(); await new Promise((resolve) => setTimeout(resolve, 20)); }
      console.log(JSON.stringify(await calls));
      console.log(JSON.stringify(goneWhenSettled));
      for (let i = 0; i < 50 && !gone; i++) { global.gc(); await new Promise((resolve) => setTimeout(resolve, 20)); }
      console.log(JSON.stringify(gone));
      await slow;
      await holder.close();
      await manager.destroy();
    })();`, 30000, ['--expose-gc']);
  const never = "rejected: Report id 11 isn't supported by this device.";
  assert.deepEqual(outcome, [never, 'rejected: Report id 26 isn\'t supported by this device.', 'ok']);
  assert.equal(goneWhenSettled, false, 'collected while its calls were pending');
  assert.equal(goneLater, true, 'never collected');
});

// Exiting with an open running (the pad initialises for 3 s) and a call
// queued behind it, the debug log writing all along: the exit ends the
// running call's wait, runs nothing more and ends as the script asked, at
// once.
const exits = [
  ['process.exit()', 'process.exit(7)', 7],
  ['an uncaught exception', "throw new Error('boom')", 1],
];
for (const [how, exit, code] of exits) {
  test(`exiting by ${how} with calls in flight ends normally`, async (t) => {
    virtualPad().logClear(0);
    const logDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovarine-promise-exit-'));
    t.after(() => fs.rmSync(logDir, { recursive: true, force: true }));
    const result = await runChild(prelude + `
      (async () => {
        Object.assign(process.env, { TOVARINE_DEBUG: '1', TOVARINE_DEBUG_LEVEL: 'ALL',
          TOVARINE_DEBUG_LOCATION: ${JSON.stringify(logDir)} });
        const manager = new promises.DeviceManager();
        const [device] = await manager.getAttachedDevices();
        vp.initializing(0, 30);
        device.open();
        device.setRunMode('PEN');
        await new Promise((resolve) => setTimeout(resolve, 300));
        setImmediate(() => { console.log(Date.now()); ${exit}; });
      })();`, 30000);
    const exited = Date.now();
    assert.equal(result.timedOut, false, result.stderr);
    assert.equal(result.signal, null, result.stderr);
    assert.equal(result.code, code, result.stderr);
    const took = exited - Number(result.stdout.trim());
    // 100 ms is the aim; the bound leaves a loaded machine room and still
    // tells an interrupted wait from the 2.7 s that were left of it.
    assert.ok(took < 1000, `the exit took ${took} ms`);
    const log = virtualPad().log(0);
    assert.ok(log.filter((entry) => entry.reportId === 0x0d).length < 30, 'the open did not wait out the initialisation');
    assert.ok(!log.some((entry) => entry.reportId === 0x64), 'nor go on to its fetches');
    const sets = log.filter((entry) => entry.direction === 'set');
    assert.deepEqual(sets, [], 'the queued setRunMode never ran');
  });
}
