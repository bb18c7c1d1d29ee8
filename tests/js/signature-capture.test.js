'use strict';
// captureSignature() against the virtual pad: the regions it lays out and
// puts back (exact reports on the wire), the played points it returns, and
// every way a capture ends.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { addon, root, virtualPad, waitFor, settle } = require('./helpers.js');
const { captureSignature, Signature, SignatureCaptureError } = require(path.join(root, 'signature.js'));

const PAD = 0;
const INK = 1;
const OK = 2;
const CLEAR = 3;
const CANCEL = 4;

// Two strokes inside the ink area (pad coordinates; the display is a tenth).
const STROKE_A = [{ x: 300, y: 250 }, { x: 500, y: 300 }, { x: 700, y: 260 }, { x: 900, y: 320 }];
const STROKE_B = [{ x: 1200, y: 200 }, { x: 1300, y: 380 }, { x: 1500, y: 240 }];

const play = (points, region = INK) => virtualPad().stroke(PAD, points.map((p) => ({ ...p, region })), 200);
// A pen press and release on a button region, at the button's place.
const press = (region) => virtualPad().stroke(PAD, [{ x: 400 + (region - OK) * 800, y: 580, region }]);

const le16 = (v) => [v & 0xff, (v >> 8) & 0xff];
const le32 = (v) => [0, 8, 16, 24].map((shift) => (v >>> shift) & 0xff);
const regionWrites = (pad) => pad.log(PAD).filter((e) => e.direction === 'set' && e.reportId === 0x70);

async function withOpenPad(body) {
  const pad = virtualPad();
  const manager = new addon.DeviceManager();
  const [device] = manager.getAttachedDevices();
  device.open();
  try {
    await body(device, pad);
  } finally {
    pad.faultClear(PAD);
    device.close();
    manager.destroy();
  }
}

// Starts a capture, waits until its buttons are on the pad, and returns the
// capture's promise (wrapped, so that awaiting this does not await the capture).
async function started(device, pad, options = {}) {
  pad.logClear(PAD);
  const capture = captureSignature(device, options);
  capture.catch(() => {});
  await waitFor(() => regionWrites(pad).some((e) => e.bytes[1] === CANCEL), 'the capture\'s buttons');
  await settle(50);
  return { capture };
}

// Report 0x70 for a region object, as the wire table lays it out (captions
// of 20 bytes on this pad).
const C = 20;
function setRegionWire(r) {
  const flags = [r.acceptTouch, r.decode, r.visible, r.inUse, r.hasFrame].reduce((f, on, bit) => f | (on ? 1 << bit : 0), 0);
  const rgba = (c) => [c.red, c.green, c.blue, c.alpha];
  const types = { CONTAINER: 0, BUTTON: 1, LINE: 2, NULL: 255 };
  let specific = [0, 0, 0, 0];
  let caption = [];
  if (r.type === 'CONTAINER') {
    specific = [(r.inkEnable ? 1 : 0) | r.containerReserved1 << 1, r.containerReserved2, r.containerReserved3 & 0xff, 0];
  } else if (r.type === 'LINE') {
    specific = [r.parent, r.width, r.lineReserved & 0xff, 0];
  } else if (r.type === 'BUTTON') {
    specific = [r.parent, (r.enable ? 1 : 0) | (r.highlightOnSelect ? 2 : 0) | (r.clearOnSelect ? 4 : 0),
      r.buttonReserved & 0xff, 0];
    caption = [...Buffer.from(r.caption, 'latin1')].slice(0, C);
  }
  return [0x70, r.regionNumber, types[r.type], flags, r.reserved1, ...le32(r.reserved2),
    ...[r.x1, r.x2, r.y1, r.y2].flatMap(le16), ...rgba(r.colorForeground), ...rgba(r.colorBackground),
    ...specific, ...caption, ...new Array(C + 1 - caption.length).fill(0)];
}

// The capture put back exactly the regions it changed: after its last read
// of the region list, it writes the capture's four regions as they were
// before, and the list then reads as before.
function assertRestored(device, pad, before) {
  const log = pad.log(PAD);
  const reads = log.filter((e) => e.direction === 'get' && e.reportId === 0x6e);
  assert.ok(reads.length >= 2, 'the capture read the region list at its start and its end');
  const restoring = log.slice(log.lastIndexOf(reads.at(-1)) + 1)
    .filter((e) => e.direction === 'set' && e.reportId === 0x70);
  assert.deepEqual(restoring.map((e) => [...e.bytes]), [INK, OK, CLEAR, CANCEL].map((n) => setRegionWire(before[n - 1])),
    'the regions written back');
  assert.deepEqual(device.getRegions(), before, 'the region list reads as before');
}

test('a played signature then OK gives the played points in order, with times from the first point', async () => {
  await withOpenPad(async (device, pad) => {
    const before = device.getRegions();
    const { capture } = await started(device, pad, { prompt: 'Podpis / Unterschrift' });
    const writes = regionWrites(pad).slice(-4);
    assert.deepEqual(writes.map((e) => [e.bytes[1], e.bytes[2]]), [[INK, 0], [OK, 1], [CLEAR, 1], [CANCEL, 1]],
      'an ink container and three buttons');
    assert.equal(writes[0].bytes[25] & 1, 1, 'the container has ink enabled');
    const caption = (e) => e.bytes.subarray(29, 29 + 6).toString('latin1').replace(/\0+$/, '');
    assert.deepEqual(writes.slice(1).map(caption), ['OK', 'Clear', 'Cancel']);

    play(STROKE_A);
    play(STROKE_B);
    await settle(100);
    press(OK);
    const signature = await capture;
    assert.ok(signature instanceof Signature);
    assert.deepEqual(signature.strokes.map((s) => s.map(({ x, y }) => ({ x, y }))), [STROKE_A, STROKE_B]);
    const times = signature.strokes.flat().map((p) => p.t);
    assert.equal(times[0], 0);
    assert.ok(times.every((t, i) => i === 0 || t >= times[i - 1]), `times do not go back: ${times}`);
    assert.ok(times.at(-1) > 0);
    assert.deepEqual(signature.display, { width: 240, height: 64 });
    assertRestored(device, pad, before);
  });
});

test('ink drawn while the buttons are still being written is kept (promise API)', async () => {
  // Promise calls let the event loop deliver input between them. The pen
  // touches the ink area the moment the pad shows it: the stroke is read
  // while the capture still writes its OK button.
  const { DeviceManager } = require(path.join(root, 'promises.js'));
  const pad = virtualPad();
  const manager = new DeviceManager();
  const [device] = await manager.getAttachedDevices();
  await device.open();
  try {
    let played = false;
    const eager = new Proxy(device, {
      get(target, name) {
        const value = Reflect.get(target, name);
        if (name === 'setRegion') {
          return async (region) => {
            if (region.regionNumber === OK && !played) {
              played = true;
              play(STROKE_A);
              await settle(50);
            }
            return target.setRegion(region);
          };
        }
        return typeof value === 'function' ? value.bind(target) : value;
      },
    });
    const calls = [];
    const { capture } = await started(eager, pad, {
      timeout: 5000, onReady: () => calls.push('ready'), onPoint: (point) => calls.push(point.x),
    });
    assert.ok(played);
    press(OK);
    const signature = await capture;
    assert.deepEqual(signature.strokes.map((s) => s.map(({ x, y }) => ({ x, y }))), [STROKE_A]);
    assert.deepEqual(calls, ['ready', ...STROKE_A.map((p) => p.x)], 'onReady first, then every point');
  } finally {
    await device.close();
    await manager.destroy();
  }
});

test('Clear wipes the ink area and keeps only the strokes made after it', async () => {
  await withOpenPad(async (device, pad) => {
    const { capture } = await started(device, pad);
    play(STROKE_A);
    await settle(100);
    const writesBefore = regionWrites(pad).length;
    press(CLEAR);
    await waitFor(() => regionWrites(pad).length > writesBefore, 'the ink area written again');
    assert.equal(regionWrites(pad).at(-1).bytes[1], INK);
    play(STROKE_B);
    await settle(100);
    press(OK);
    const signature = await capture;
    assert.deepEqual(signature.strokes.map((s) => s.map(({ x, y }) => ({ x, y }))), [STROKE_B]);
  });
});

test('OK before any ink is ignored; samples outside the ink area are not ink', async () => {
  await withOpenPad(async (device, pad) => {
    const { capture } = await started(device, pad);
    press(OK);
    await settle(100);
    play([{ x: 500, y: 5 }, { x: 600, y: 6 }], 0);   // on the prompt line
    play(STROKE_B);
    await settle(100);
    press(OK);
    const signature = await capture;
    assert.deepEqual(signature.strokes.map((s) => s.length), [STROKE_B.length]);
  });
});

test('Cancel, the time-out and the abort reject with their code and leave the regions as they were', async () => {
  const cases = [
    ['Cancel', {}, () => press(CANCEL), 'CANCELLED', 'The signature was cancelled on the pad.'],
    ['time-out', { timeout: 300 }, () => {}, 'TIMEOUT', 'No signature was given in time.'],
    ['abort', { signal: 'controller' }, (controller) => controller.abort(new Error('closing time')), 'ABORTED',
      'The signature capture was aborted.'],
  ];
  for (const [what, options, end, code, message] of cases) {
    await withOpenPad(async (device, pad) => {
      const before = device.getRegions();
      const controller = new AbortController();
      const { capture } = await started(device, pad, options.signal ? { signal: controller.signal } : options);
      play(STROKE_A);
      await settle(50);
      end(controller);
      const error = await capture.then(() => assert.fail(`${what}: resolved`), (e) => e);
      assert.ok(error instanceof SignatureCaptureError, what);
      assert.equal(error.code, code, what);
      assert.equal(error.message, message, what);
      if (code === 'ABORTED') assert.equal(error.cause.message, 'closing time');
      assertRestored(device, pad, before);
    });
  }
});

test('an aborted signal or bad options refuse at once with nothing sent', async () => {
  await withOpenPad(async (device, pad) => {
    pad.logClear(PAD);
    const controller = new AbortController();
    controller.abort();
    await assert.rejects(captureSignature(device, { signal: controller.signal }), { code: 'ABORTED' });
    const cases = [
      [{ captions: { ok: 'Ā' } }, /captions.ok "Ā" has the character U\+0100/],
      [{ captions: { cancel: 'x'.repeat(21) } }, /longer than the pad's 20 characters/],
      [{ inkArea: { x1: 0, y1: 0, x2: 240, y2: 10 } }, /inkArea must lie on the 240 x 64 display/],
      [{ timeout: -1 }, /timeout must be a number/],
      [{ signal: {} }, /signal must be an AbortSignal/],
    ];
    for (const [options, message] of cases) {
      await assert.rejects(captureSignature(device, options), { name: 'TypeError', message });
    }
    assert.deepEqual(pad.log(PAD).filter((e) => e.direction === 'set'), []);
  });
});

test('an unplug mid-capture rejects with a clear Error and leaves no listener or timer behind', async () => {
  const pad = virtualPad();
  const manager = new addon.DeviceManager();
  const [device] = manager.getAttachedDevices();
  device.open();
  try {
    const { capture } = await started(device, pad, { timeout: 60000 });
    play(STROKE_A);
    await settle(50);
    pad.unplug(PAD);
    const error = await capture.then(() => assert.fail('resolved'), (e) => e);
    assert.equal(error.code, 'UNPLUGGED');
    assert.equal(error.message, 'The pad was unplugged during the signature capture.');
  } finally {
    pad.plug(PAD);
    await waitFor(() => pad.list()[PAD].plugged, 'the replug');
    device.close();
    manager.destroy();
  }
  // The time-out timer of 60 s must not keep this process alive: node:test
  // would report the file as still running at its end.
});
