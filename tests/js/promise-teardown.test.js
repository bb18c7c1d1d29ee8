'use strict';
// Teardown of the promise API with calls queued and running: close(),
// destroy() of either API, a Device collected with calls queued and a
// process that exits meanwhile. Each case runs in a child process, which
// must settle every promise as stated and end by itself.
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
`;
const NOT_RUN = 'rejected: DeviceManager.destroy() was called before this call could run.';

async function child(source, ms = 30000, args = []) {
  const result = await runChild(prelude + source, ms, args);
  assert.equal(result.timedOut, false, `still running after ${ms} ms: ${result.stderr}`);
  assert.equal(result.signal, null, result.stderr);
  assert.equal(result.code, 0, result.stderr);
  return result.stdout.trim().split('\n').map((line) => JSON.parse(line));
}

test('close() behind running and queued calls: every promise settles, later calls fail as on a closed pad', async () => {
  const [outcome, closed, syncText, sent] = await child(`
    (async () => {
      const manager = new promises.DeviceManager();
      const [device] = await manager.getAttachedDevices();
      await device.open();
      vp.logClear(0);
      vp.busy(0, 2, 1000);
      const calls = outcomes([device.saveScreensRegions('SAVE'), device.getCapabilities(), device.close(),
        device.getCapabilities()]);
      console.log(JSON.stringify(await calls));
      console.log(JSON.stringify(device.isOpen()));
      const sent = vp.log(0).filter((e) => e.reportId !== 0x0d).map((e) => e.direction + e.reportId);
      const [syncDevice] = new root.DeviceManager().getAttachedDevices();
      syncDevice.open(); syncDevice.close();
      try { syncDevice.getCapabilities(); } catch (error) { console.log(JSON.stringify(error.message.trim())); }
      console.log(JSON.stringify(sent));
      await manager.destroy();
    })();`);
  assert.deepEqual(outcome.slice(0, 3), ['ok', 'ok', 'ok']);
  assert.equal(outcome[3], `rejected: ${syncText}`, 'the text a synchronous call on a closed pad throws');
  assert.match(syncText, /^Problem getting HID report 11 \(9\): Bad file descriptor$/);
  assert.equal(closed, false);
  assert.deepEqual(sent, ['set172', 'get11'], 'the commit, then the read before close; nothing after');
});

test('destroy() behind an open running and calls queued: they run, the calls made after it are rejected', async () => {
  const [outcome, during, after, sent] = await child(`
    (async () => {
      const manager = new promises.DeviceManager();
      const [device] = await manager.getAttachedDevices();
      vp.initializing(0, 15);
      vp.logClear(0);
      const calls = outcomes([device.open(), device.getCapabilities(), device.setRunMode('PEN')]);
      await new Promise((resolve) => setTimeout(resolve, 300));  // the open is running by now
      const destroyed = manager.destroy();
      const made = outcomes([device.getUuid(), device.setRunMode('COMMAND')]);  // before destroy() has finished
      await destroyed;
      console.log(JSON.stringify(await calls));
      console.log(JSON.stringify(await made));
      console.log(JSON.stringify({ open: device.isOpen() }));
      console.log(JSON.stringify(vp.log(0).filter((e) => e.direction === 'set').map((e) => [...e.bytes])));
    })();`);
  assert.deepEqual(outcome, ['ok', 'ok', 'ok']);
  assert.deepEqual(during, [NOT_RUN, NOT_RUN]);
  assert.deepEqual(after, { open: false }, 'destroy() closed the pad');
  assert.deepEqual(sent, [[0x0a, 2]], 'setRunMode PEN only: the COMMAND one was never sent');
});

test('the synchronous destroy() waits for the promise calls made before it, on every pad', async () => {
  const [outcome, waited] = await child(`
    (async () => {
      const manager = new promises.DeviceManager();
      const [device] = await manager.getAttachedDevices();
      vp.initializing(0, 15);
      const calls = outcomes([device.open(), device.getDeviceStatus(), device.close()]);
      await new Promise((resolve) => setTimeout(resolve, 300));
      vp.logClear(0);
      new root.DeviceManager().destroy();
      const ran = vp.log(0).filter((e) => e.reportId !== 0x0d).length > 0;
      console.log(JSON.stringify(await calls));
      console.log(JSON.stringify(ran));
    })();`);
  assert.deepEqual(outcome, ['ok', 'ok', 'ok']);
  assert.equal(waited, true, 'the open had gone on to its fetches when destroy() returned');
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
      console.log(JSON.stringify(await outcomes([opening, destroyed])));
      const [fresh] = devices;
      await fresh.open();
      const caps = await fresh.getCapabilities();
      await fresh.close();
      console.log(JSON.stringify([devices.length, typeof caps.displayWidth]));
      await again.destroy();
    })();`);
  assert.deepEqual(outcome, ['ok', 'ok']);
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
// queued behind it, the debug log writing all along: the exit waits for the
// running call, runs nothing more and ends as the script asked.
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
        setImmediate(() => { ${exit}; });
      })();`, 30000);
    assert.equal(result.timedOut, false, result.stderr);
    assert.equal(result.signal, null, result.stderr);
    assert.equal(result.code, code, result.stderr);
    const log = virtualPad().log(0);
    assert.ok(log.filter((entry) => entry.reportId === 0x0d).length > 30, 'the open waited out the initialisation');
    assert.ok(log.some((entry) => entry.reportId === 0x64), 'and went on to its fetches before the exit');
    const sets = log.filter((entry) => entry.direction === 'set');
    assert.deepEqual(sets, [], 'the queued setRunMode never ran');
  });
}
