'use strict';
// virtual pads: 8
// Eight pads read at once by one JavaScript thread, each through its own
// wait on the loop and its own backstop reader: every pad's reports reach
// its own Device, once each and in order, while the thread is held past
// what a pad's descriptor keeps, and ending one pad's input leaves the
// others alone.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon, virtualPad, waitFor, settle, blockFor } = require('./helpers.js');

const padCount = 8;

// Pad p's points carry p * 1000 + i in x (i from 1), so that a report that
// reached the wrong Device shows.
function strokeInto(pad, count, rate) {
  const points = Array.from({ length: count }, (_, i) => ({ x: pad * 1000 + i + 1, y: pad }));
  return virtualPad().stroke(pad, points, rate);
}
const expectedStroke = (pad, count) => [
  ...Array.from({ length: count }, (_, i) => pad * 1000 + i + 1), pad * 1000 + count];

function openAll() {
  const manager = new addon.DeviceManager();
  const devices = manager.getAttachedDevices();
  assert.equal(devices.length, padCount);
  const seen = devices.map(() => []);
  devices.forEach((device, pad) => {
    device.addInputListener((event) => seen[pad].push(event.x));
    device.open();
  });
  return {
    manager, devices, seen,
    done() {
      for (const device of devices) device.close();
      manager.destroy();
    },
  };
}

test('eight pads, the thread held by their strokes: each Device gets its own reports, in order', async () => {
  const pads = openAll();
  try {
    // 100 reports per pad at 2,000/s, one pad after the other: the thread is
    // held for 400 ms, and the first pads' reports wait that long.
    for (let pad = 0; pad < padCount; pad++) assert.equal(strokeInto(pad, 100, 2000), 101, `pad ${pad} dropped`);
    blockFor(100);
    await waitFor(() => pads.seen.every((xs) => xs.length >= 101), 'every stroke');
    await settle(100);
    pads.seen.forEach((xs, pad) => assert.deepEqual(xs, expectedStroke(pad, 100), `pad ${pad}`));
  } finally {
    pads.done();
  }
});

test('one pad closed from its listener and another unplugged mid-burst: the other six deliver everything', async () => {
  const pads = openAll();
  const closing = 2;
  const unplugged = 5;
  pads.devices[closing].addInputListener((event) => {
    if (event.x === closing * 1000 + 10) pads.devices[closing].close();
  });
  try {
    for (let pad = 0; pad < padCount; pad++) {
      assert.equal(strokeInto(pad, 60, 2000), 61, `pad ${pad} dropped`);
      if (pad === unplugged) virtualPad().unplug(unplugged);
    }
    blockFor(100);
    const others = [...Array(padCount).keys()].filter((pad) => pad !== closing && pad !== unplugged);
    await waitFor(() => others.every((pad) => pads.seen[pad].length >= 61), 'the other strokes');
    await waitFor(() => !pads.devices[unplugged].isOpen(), 'the unplugged pad closed');
    await settle(200);
    for (const pad of others) assert.deepEqual(pads.seen[pad], expectedStroke(pad, 60), `pad ${pad}`);
    assert.deepEqual(pads.seen[closing], expectedStroke(closing, 60).slice(0, 10), 'nothing after close()');
    const cut = pads.seen[unplugged];
    assert.deepEqual(cut, expectedStroke(unplugged, 60).slice(0, cut.length), 'the unplugged pad, in order');
    assert.equal(pads.devices[closing].isOpen(), false);
    // The others still read.
    for (const pad of others) assert.equal(strokeInto(pad, 1, 0), 2);
    await waitFor(() => others.every((pad) => pads.seen[pad].length === 63), 'one more stroke each');
  } finally {
    pads.done();
    virtualPad().plug(unplugged);
    await waitFor(() => virtualPad().list()[unplugged].plugged, 'the replug');
  }
});
