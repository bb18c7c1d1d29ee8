'use strict';
// Tearing the binding down while its threads still run: the library shut down
// with a pad open and its debug log on, and the module loaded by a worker
// thread first. Each case runs in a child process, which must end normally.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { addon, runChild } = require('./helpers.js');

const prelude = `
  const { DeviceManager } = require('./index.js');
  const vp = require('./tools/virtual-pad/client.js').connect();
`;

// runChild hands the child process.env as it is when the child starts.
async function runChildWithEnv(extra, source, ms) {
  const saved = {};
  for (const key of Object.keys(extra)) {
    saved[key] = process.env[key];
    process.env[key] = extra[key];
  }
  const child = runChild(source, ms);
  for (const key of Object.keys(extra)) {
    if (saved[key] === undefined) delete process.env[key];
    else process.env[key] = saved[key];
  }
  return child;
}

test('destroy() with a pad open and reports flowing, debug log on: the pad is closed first, nothing crashes', async () => {
  const logDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovarine-teardown-'));
  try {
    const result = await runChildWithEnv(
      { TOVARINE_DEBUG: '1', TOVARINE_DEBUG_LEVEL: 'ALL', TOVARINE_DEBUG_LOCATION: logDir },
      prelude + `
      let m = new DeviceManager();
      const [d] = m.getAttachedDevices();
      let heard = 0;
      d.addInputListener(() => { heard += 1; });
      d.open();
      // Every round: a burst of reports that the reader is busy with, then the
      // library goes down and comes up again under it.
      for (let round = 0; round < 150; round++) {
        if (!d.isOpen()) d.open();
        for (let i = 0; i < 20; i++) vp.inject(0, Buffer.from([1, 1, i, 0, 0, 0]));
        m.destroy();
        if (round === 0) console.log('open after destroy', d.isOpen());
        m = new DeviceManager();
      }
      d.close();
      // The pad still works for a fresh open.
      const seen = [];
      d.addInputListener((e) => { seen.push(e.x); if (e.x === 77) { d.close(); m.destroy(); console.log('fresh', seen.at(-1)); } });
      d.open();
      vp.inject(0, Buffer.from([1, 1, 77, 0, 0, 0]));`, 60000);
    assert.equal(result.timedOut, false, result.stderr);
    assert.equal(result.signal, null, result.stderr);
    assert.equal(result.code, 0, result.stderr);
    assert.deepEqual(result.stdout.trim().split('\n'), ['open after destroy false', 'fresh 77']);
  } finally {
    fs.rmSync(logDir, { recursive: true, force: true });
  }
});

test('a worker that loads the module first is refused; the main thread then uses it normally', async () => {
  const result = await runChild(`
    const { Worker } = require('worker_threads');
    const worker = new Worker(\`
      const { parentPort } = require('worker_threads');
      try {
        const { DeviceManager } = require('./index.js');
        const m = new DeviceManager();
        const [d] = m.getAttachedDevices();
        d.addInputListener(() => parentPort.postMessage('worker heard input'));
        d.open();
        parentPort.postMessage('worker opened the pad');
      } catch (error) {
        parentPort.postMessage('worker: ' + error.message);
      }\`, { eval: true });
    worker.on('message', (message) => console.log(message));
    worker.on('exit', () => {
      ${prelude}
      const m = new DeviceManager();
      const [d] = m.getAttachedDevices();
      d.addInputListener((e) => { console.log('main heard', e.x); d.close(); m.destroy(); });
      d.open();
      vp.inject(0, Buffer.from([1, 1, 5, 0, 0, 0]));
    });`, 20000);
  assert.equal(result.timedOut, false, result.stderr);
  assert.equal(result.signal, null, result.stderr);
  assert.equal(result.code, 0, result.stderr);
  assert.deepEqual(result.stdout.trim().split('\n'),
    ['worker: tovarine-ostrevane can be loaded by the main thread only.', 'main heard 5']);
});

test('the library\'s threads carry names, and each ends with what it serves', () => {
  const threadNames = () => fs.readdirSync('/proc/self/task').map((task) => {
    try { return fs.readFileSync(`/proc/self/task/${task}/comm`, 'utf8').trim(); } catch { return ''; }
  });
  const count = (name) => threadNames().filter((n) => n === name).length;
  const manager = new addon.DeviceManager();
  try {
    assert.equal(count('tovarine-plug'), 1, 'the hotplug monitor');
    const [device] = manager.getAttachedDevices();
    device.open();
    assert.equal(count('tovarine-read'), 1, 'the open pad\'s reader');
    device.close();
    assert.equal(count('tovarine-read'), 0, 'the reader ended with the close');
  } finally {
    manager.destroy();
  }
  assert.equal(count('tovarine-plug'), 0, 'the monitor ended with destroy()');
});
