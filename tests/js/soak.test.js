'use strict';
// Soak: 200 open/close cycles and 100,000 input reports through the real
// reader, with listeners added and removed during dispatch. Every report
// must arrive once, in order, and memory must stay flat.
const test = require('node:test');
const assert = require('node:assert/strict');
const v8 = require('v8');
const vm = require('vm');
const net = require('net');
const { addon, waitFor } = require('./helpers.js');

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

const BATCHES = 100;
// Each batch is 20 strokes of 49 points, and a stroke adds its pen-up
// report: 1,000 reports per batch. A stroke's 50 reports are queued at once,
// and the next stroke waits until they arrived, so the emulated node's
// 64-report queue never fills, however slow a loaded machine makes the
// testbed's read path, while the reader still runs flat out.
const STROKES = 20;
const POINTS = 49;
const PER_STROKE = POINTS + 1;
const PER_BATCH = STROKES * PER_STROKE;
const WARM_UP = 10;            // batches before the memory baseline

// The report with global index `i`: stroke s of batch b runs x = 49s .. 49s + 48
// at y = b, pen down, then lifts at its last x.
function expectedReport(i) {
  const batch = Math.floor(i / PER_BATCH);
  const stroke = Math.floor((i % PER_BATCH) / PER_STROKE);
  const r = i % PER_STROKE;
  const x = stroke * POINTS + Math.min(r, POINTS - 1);
  return { x, y: batch, down: r < POINTS };
}

// One connection to the virtual pad's control socket for the whole run,
// asynchronous: the synchronous client's helper thread would keep a
// connection's garbage per request in a heap that gc() here cannot reach,
// which the memory check would take for a leak.
function controlConnection() {
  const socket = net.createConnection(process.env.TOVARINE_VIRTUAL_PAD_SOCKET);
  socket.setEncoding('utf8');
  let buffered = '';
  const waiting = [];
  socket.on('data', (chunk) => {
    buffered += chunk;
    let end;
    while ((end = buffered.indexOf('\n')) >= 0) {
      const line = buffered.slice(0, end);
      buffered = buffered.slice(end + 1);
      waiting.shift().resolve(line);
    }
  });
  socket.on('error', (error) => { for (const w of waiting.splice(0)) w.reject(error); });
  return {
    request: (line) => new Promise((resolve, reject) => {
      waiting.push({ resolve, reject });
      socket.write(`${line}\n`);
    }),
    close: () => socket.destroy(),
  };
}

function memory() {
  gc();
  const { rss, heapUsed, heapTotal } = process.memoryUsage();
  // Outside the JavaScript heap, whose reserved pages V8 keeps as it likes.
  return { rss, heapUsed, native: rss - heapTotal };
}

const mb = (bytes) => (bytes / (1024 * 1024)).toFixed(2);

test('200 open/close cycles and 100,000 reports: none lost or reordered, memory flat', async (t) => {
  const manager = new addon.DeviceManager();
  t.after(() => manager.destroy());
  const control = controlConnection();
  t.after(() => control.close());
  let received = 0;
  let mismatch = null;
  let transientChecks = 0;
  let transientFailures = 0;
  let cycles = 0;
  let baseline = null;

  const checker = (device) => (event) => {
    const want = expectedReport(received);
    const ok = event.type === 'ExtendedCoordinate' && event.x === want.x && event.y === want.y &&
      event.sampleInfo.down === want.down && event.region === 0;
    if (!ok && mismatch === null) mismatch = { index: received, event, want };
    received += 1;
    // Now and then a listener joins during this dispatch and leaves itself
    // after five reports: it must see exactly this report and the next four.
    if (received % 97 === 0) {
      const first = received - 1;
      const seen = [];
      const transient = (e) => {
        seen.push(e.x);
        if (seen.length === 5) {
          device.removeInputListener(transient);
          const want5 = [0, 1, 2, 3, 4].map((k) => expectedReport(first + k).x);
          transientChecks += 1;
          if (seen.join() !== want5.join()) transientFailures += 1;
        }
      };
      device.addInputListener(transient);
    }
  };

  for (let batch = 0; batch < BATCHES; batch++) {
    // A cycle without input, on a fresh Device from a new listing.
    {
      const [idle] = manager.getAttachedDevices();
      idle.addInputListener(() => { mismatch = mismatch || { index: received, event: 'report on the idle Device' }; });
      idle.open();
      idle.close();
      cycles += 1;
    }
    const [device] = manager.getAttachedDevices();
    device.addInputListener(checker(device));
    device.open();
    try {
      for (let stroke = 0; stroke < STROKES; stroke++) {
        const points = Array.from({ length: POINTS }, (_, k) => `${stroke * POINTS + k},${batch}`);
        const answer = await control.request(`stroke 0 0 ${points.join(' ')}`);
        assert.equal(answer, `ok ${PER_STROKE}`, `batch ${batch}, stroke ${stroke}: the pad dropped reports`);
        const target = batch * PER_BATCH + (stroke + 1) * PER_STROKE;
        await waitFor(() => received >= target || mismatch, `batch ${batch}, stroke ${stroke}`, 30000);
        if (mismatch) break;
      }
    } finally {
      device.close();
      cycles += 1;
    }
    assert.equal(mismatch, null, JSON.stringify(mismatch));
    if (batch === WARM_UP - 1) baseline = memory();
  }

  const final = memory();
  assert.equal(cycles, 2 * BATCHES);
  assert.equal(received, BATCHES * PER_BATCH);
  assert.ok(transientChecks > 1000, `${transientChecks} transient listeners checked`);
  assert.equal(transientFailures, 0);
  const growth = { native: final.native - baseline.native, heapUsed: final.heapUsed - baseline.heapUsed };
  const show = (m) => `rss ${mb(m.rss)} MB (${mb(m.native)} MB outside the JavaScript heap), heapUsed ${mb(m.heapUsed)} MB`;
  t.diagnostic(`memory after ${WARM_UP} batches: ${show(baseline)}`);
  t.diagnostic(`memory at the end: ${show(final)}`);
  t.diagnostic(`growth over ${BATCHES - WARM_UP} batches (${(BATCHES - WARM_UP) * PER_BATCH} reports, ` +
    `${2 * (BATCHES - WARM_UP)} cycles): outside the JavaScript heap ${mb(growth.native)} MB, heapUsed ${mb(growth.heapUsed)} MB`);
  // A leak of one report copy (~400 bytes) or one record per cycle would
  // show as tens of megabytes here.
  assert.ok(growth.heapUsed < 2 * 1024 * 1024, `heapUsed grew by ${mb(growth.heapUsed)} MB`);
  assert.ok(growth.native < 8 * 1024 * 1024, `memory outside the JavaScript heap grew by ${mb(growth.native)} MB`);
});
