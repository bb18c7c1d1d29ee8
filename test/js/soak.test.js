'use strict';
// Soak: 200 open/close cycles and 100,000 input reports through the real
// reader, with listeners added and removed during dispatch. Every report
// must arrive once, in order, and memory must stay flat.
const test = require('node:test');
const assert = require('node:assert/strict');
const v8 = require('v8');
const vm = require('vm');
const { addon, virtualPad, waitFor } = require('./helpers.js');

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

const BATCHES = 100;
const POINTS = 999;            // a stroke adds its pen-up report: 1,000 reports per batch
const PER_BATCH = POINTS + 1;
const RATE = 2000;             // reports per second: the emulated node's 64-report queue never fills
const WARM_UP = 10;            // batches before the memory baseline

// The report with global index `i`: batch b's stroke runs x = 0..998 at y = b,
// pen down, then lifts at x = 998.
function expectedReport(i) {
  const batch = Math.floor(i / PER_BATCH);
  const r = i % PER_BATCH;
  return r < POINTS ? { x: r, y: batch, down: true } : { x: POINTS - 1, y: batch, down: false };
}

function memory() {
  gc();
  const { rss, heapUsed } = process.memoryUsage();
  return { rss, heapUsed };
}

const mb = (bytes) => (bytes / (1024 * 1024)).toFixed(2);

test('200 open/close cycles and 100,000 reports: none lost or reordered, memory flat', async (t) => {
  const manager = new addon.DeviceManager();
  t.after(() => manager.destroy());
  const points = Array.from({ length: POINTS }, (_, x) => ({ x, y: 0 }));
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
      points.forEach((p) => { p.y = batch; });
      const queued = virtualPad().stroke(0, points, RATE);
      assert.equal(queued, PER_BATCH, `batch ${batch}: the pad dropped reports`);
      await waitFor(() => received >= (batch + 1) * PER_BATCH || mismatch, `batch ${batch}`, 30000);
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
  const growth = { rss: final.rss - baseline.rss, heapUsed: final.heapUsed - baseline.heapUsed };
  t.diagnostic(`memory after ${WARM_UP} batches: rss ${mb(baseline.rss)} MB, heapUsed ${mb(baseline.heapUsed)} MB`);
  t.diagnostic(`memory at the end: rss ${mb(final.rss)} MB, heapUsed ${mb(final.heapUsed)} MB`);
  t.diagnostic(`growth over ${BATCHES - WARM_UP} batches (${(BATCHES - WARM_UP) * PER_BATCH} reports, ` +
    `${2 * (BATCHES - WARM_UP)} cycles): rss ${mb(growth.rss)} MB, heapUsed ${mb(growth.heapUsed)} MB`);
  // A leak of one report copy (~400 bytes) or one record per cycle would
  // show as tens of megabytes here.
  assert.ok(growth.heapUsed < 2 * 1024 * 1024, `heapUsed grew by ${mb(growth.heapUsed)} MB`);
  assert.ok(growth.rss < 8 * 1024 * 1024, `rss grew by ${mb(growth.rss)} MB`);
});
