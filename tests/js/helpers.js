// Shared pieces of the Node tests: the addon, the virtual pad's client,
// report builders and waits that fail with a message instead of hanging.
'use strict';
const path = require('path');
const { spawn } = require('child_process');

const root = path.resolve(__dirname, '..', '..');
const addon = require(root);

let client = null;
// The virtual pad's control connection, opened once per test process.
function virtualPad() {
  if (!client) {
    client = require('../../tools/virtual-pad/client.js').connect();
  }
  return client;
}

function le16(value) {
  return [value & 0xff, (value >> 8) & 0xff];
}

// Raw input reports as the pad sends them.
const reports = {
  coordinate: (status, x, y) => Buffer.from([1, status, ...le16(x), ...le16(y)]),
  extended: (status, x, y, region) => Buffer.from([2, status, ...le16(x), ...le16(y), region]),
  adc: (source, status, values) => Buffer.from([3, source, status, ...values.flatMap(le16)]),
  debug: (status, values, extraValue, extraByte) =>
    Buffer.from([254, 0, status, ...values.flatMap(le16), ...le16(extraValue), extraByte]),
  card: (format, statuses, track1, track2, track3) => {
    const buffer = Buffer.alloc(231);
    buffer[0] = 12;
    buffer[1] = format;
    statuses.forEach((status, i) => { buffer[2 + i] = status; });
    buffer.write(track1, 5, 79, 'latin1');
    buffer.write(track2, 84, 40, 'latin1');
    buffer.write(track3, 124, 107, 'latin1');
    return buffer;
  },
};

// Resolves once predicate() is true (a predicate may also return a promise
// of its answer); rejects after `ms` naming `what`.
function waitFor(predicate, what, ms = 10000) {
  return new Promise((resolve, reject) => {
    const deadline = Date.now() + ms;
    const poll = async () => {
      let value;
      try { value = await predicate(); } catch (error) { reject(error); return; }
      if (value) resolve(value);
      else if (Date.now() > deadline) reject(new Error(`timed out waiting for ${what}`));
      else setTimeout(poll, 2);
    };
    poll();
  });
}

// Lets the event loop run for a while, to show that nothing more arrives.
function settle(ms = 300) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Blocks the JavaScript thread, so that background threads queue events
// that are then delivered together.
function blockFor(ms) {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
}

// A manager and its only pad, opened, with every event recorded; `done()`
// closes the pad and destroys the manager.
function openPad() {
  const manager = new addon.DeviceManager();
  const [device] = manager.getAttachedDevices();
  if (!device) throw new Error('no pad attached');
  const events = [];
  device.addInputListener((event) => events.push(event));
  device.open();
  return {
    manager, device, events,
    done() { device.close(); manager.destroy(); },
  };
}

// Runs `source` in a child node process (same virtual pad, same addon) and
// resolves with its exit code, signal and output; kills it after `ms`.
// With `virtualMemoryKiB` the child runs under that limit of address space
// (ulimit -v), so that an allocation far beyond it fails.
function runChild(source, ms = 20000, args = [], { virtualMemoryKiB } = {}) {
  return new Promise((resolve) => {
    const command = [process.execPath, ...args, '-e', source];
    const [file, ...argv] = virtualMemoryKiB === undefined ? command
      : ['/bin/sh', '-c', `ulimit -v ${virtualMemoryKiB} && exec "$0" "$@"`, ...command];
    const child = spawn(file, argv, {
      cwd: root, env: process.env, stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => { stdout += chunk; });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    let timedOut = false;
    const timer = setTimeout(() => { timedOut = true; child.kill('SIGKILL'); }, ms);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, timedOut, stdout, stderr });
    });
  });
}

module.exports = { addon, root, virtualPad, reports, waitFor, settle, blockFor, openPad, runChild };
