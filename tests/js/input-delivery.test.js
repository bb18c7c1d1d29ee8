'use strict';
// Input while the JavaScript thread is busy. The loop reads a pad's input
// itself; a pad's descriptor keeps 64 reports, so what the loop leaves
// waiting is taken by the pad's backstop reader and delivered on the next
// turn. Each test holds the thread well past 64 reports and checks that
// every report still arrives once and in order, and that close(),
// destroy() and an unplug end the input where they should.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { Worker } = require('worker_threads');
const { root, virtualPad, waitFor, settle, blockFor, openPad, runChild } = require('./helpers.js');

// Points numbered 1..count in x. The control client's stroke() blocks this
// thread while the virtual pad queues them at `rate` reports a second, pen
// down on each point, then the pen lifted at the last: count + 1 reports.
// Returns how many the pad queued (the rest its full queue dropped). The
// rates stay within what a read through the testbed keeps up with.
function stroke(count, rate, pad = 0, first = 1) {
  const points = Array.from({ length: count }, (_, i) => ({ x: first + i, y: 7 }));
  return virtualPad().stroke(pad, points, rate);
}

// The events of a stroke of `count` points from `first`, as x and pen state.
const strokeEvents = (count, first = 1) => [
  ...Array.from({ length: count }, (_, i) => `${first + i}:down`), `${first + count - 1}:up`];
const asStroke = (events) => events.map((event) => `${event.x}:${event.sampleInfo.down ? 'down' : 'up'}`);

// [what, points, rate, then block the thread for ms]
const blockedCases = [
  ['300 reports at 2,000/s, the thread held by the stroke itself', 300, 2000, 0],
  ['200 reports at 2,000/s, then the thread blocked 300 ms', 200, 2000, 300],
  ['1,500 reports at the pad\'s 1,000/s, then the thread blocked 200 ms', 1500, 1000, 200],
];

for (const [what, count, rate, blockMs] of blockedCases) {
  test(`a blocked thread loses nothing and reorders nothing: ${what}`, async () => {
    const pad = openPad();
    try {
      const queued = stroke(count, rate);
      if (blockMs) blockFor(blockMs);
      assert.equal(queued, count + 1, 'the pad dropped reports: nobody read them while the thread was blocked');
      await waitFor(() => pad.events.length >= count + 1, `${count + 1} events`);
      await settle(100);
      assert.deepEqual(asStroke(pad.events), strokeEvents(count));
      assert.equal(new Set(pad.events).size, pad.events.length, 'one object per report');
    } finally {
      pad.done();
    }
  });
}

// The loop reads the pad itself while it keeps up, and the backstop leaves
// it alone meanwhile; when JavaScript then holds the thread, the backstop
// must take over before the descriptor's 64 reports are full. The stroke
// runs from a worker, so that this thread is free until it blocks.
test('a loop that keeps up at the pad\'s 1,000/s and then blocks for 500 ms loses nothing', async () => {
  const pad = openPad();
  try {
    const count = 1500;
    const worker = new Worker(`
      const { workerData, parentPort } = require('worker_threads');
      const points = Array.from({ length: ${count} }, (_, i) => ({ x: i + 1, y: 7 }));
      parentPort.postMessage(require(workerData.client).connect().stroke(0, points, 1000));
    `, { eval: true, workerData: { client: path.join(root, 'tools/virtual-pad/client.js') } });
    const queued = new Promise((resolve, reject) => {
      worker.on('message', resolve);
      worker.on('error', reject);
    });
    await waitFor(() => pad.events.length >= 300, 'the first 300 reports, read as they came');
    blockFor(500);
    assert.equal(await queued, count + 1, 'the pad dropped reports while the thread was blocked');
    await waitFor(() => pad.events.length >= count + 1, `${count + 1} events`);
    await settle(100);
    assert.deepEqual(asStroke(pad.events), strokeEvents(count));
  } finally {
    pad.done();
  }
});

// [what, how the input ends while the backstop holds the reports]
const endings = [
  ['close()', (pad) => pad.device.close()],
  ['close() from a listener of the first report', (pad) => {
    pad.device.addInputListener(() => pad.device.close());
  }],
  ['the manager\'s destroy()', (pad) => pad.manager.destroy()],
];

for (const [what, end] of endings) {
  test(`${what} while the backstop holds reports: none after it is delivered`, async () => {
    const pad = openPad();
    const fromListener = what.includes('listener');
    try {
      assert.equal(stroke(200, 2000), 201);
      blockFor(100);  // the backstop has read them all
      end(pad);
      await settle(300);
      assert.equal(pad.device.isOpen(), false);
      // From a listener: the first report was being delivered, the others not.
      assert.deepEqual(asStroke(pad.events), fromListener ? ['1:down'] : []);
    } finally {
      pad.done();
    }
  });
}

test('after close() with reports held, the pad opens again and delivers only what comes next', async () => {
  const pad = openPad();
  try {
    assert.equal(stroke(150, 2000), 151);
    pad.device.close();
    pad.device.open();
    assert.equal(stroke(3, 0, 0, 500), 4);
    await waitFor(() => pad.events.length >= 4, 'the stroke after the new open');
    await settle(100);
    assert.deepEqual(asStroke(pad.events), strokeEvents(3, 500));
  } finally {
    pad.done();
  }
});

test('close() lets the pad\'s descriptor go at once: the pad queues for no one afterwards', () => {
  const pad = openPad();
  try {
    assert.equal(virtualPad().inject(0, Buffer.from([1, 1, 1, 0, 0, 0])), true);
    pad.device.close();
    // Before the loop turns: a descriptor still open would take the report.
    assert.equal(virtualPad().inject(0, Buffer.from([1, 1, 2, 0, 0, 0])), false);
  } finally {
    pad.done();
  }
});

// In a child process, which must end by itself: an unplugged pad lets the
// loop go without anyone looking at the pads periodically.
// [what, points, rate, what the child does after the unplug]
const unplugs = [
  ['150 reports read as they came, the thread free', 150, 2000, ''],
  ['60 reports still waiting, the thread free', 60, 0, ''],
  ['60 reports still waiting, the thread blocked, so the backstop meets the unplug', 60, 0, 'blockFor(200);'],
];

for (const [what, count, rate, after] of unplugs) {
  test(`a pad unplugged mid-burst, ${what}: what arrives is in order, the pad closes, the script ends`, async () => {
    try {
      const result = await runChild(`
        const { DeviceManager } = require('./index.js');
        const vp = require('./tools/virtual-pad/client.js').connect();
        const blockFor = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
        const m = new DeviceManager();
        const [d] = m.getAttachedDevices();
        const xs = [];
        d.addInputListener((e) => xs.push(e.x));
        d.open();
        const points = Array.from({ length: ${count} }, (_, i) => ({ x: i + 1, y: 7 }));
        const queued = vp.stroke(0, points, ${rate});
        vp.unplug(0);
        ${after}
        process.on('exit', () => console.log(JSON.stringify({ queued, xs, open: d.isOpen() })));`, 15000);
      assert.equal(result.timedOut, false, `still running after 15 s: ${result.stderr}`);
      assert.equal(result.code, 0, result.stderr);
      const { queued, xs, open } = JSON.parse(result.stdout.trim().split('\n').at(-1));
      assert.equal(queued, count + 1);
      assert.equal(open, false);
      // What the pad sent before it went, in order, each once; a tail may be lost with it.
      const sent = strokeEvents(count).map((entry) => Number(entry.split(':')[0]));
      assert.ok(xs.length <= sent.length, `${xs.length} events`);
      assert.deepEqual(xs, sent.slice(0, xs.length));
    } finally {
      virtualPad().plug(0);
      await waitFor(() => virtualPad().list()[0].plugged, 'the replug');
    }
  });
}
