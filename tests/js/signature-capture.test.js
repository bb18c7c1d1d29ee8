'use strict';
// captureSignature() against the virtual pad: the regions it lays out and
// puts back (exact reports on the wire), the played points it returns, and
// every way a capture ends.
const test = require('node:test');
const assert = require('node:assert/strict');
const os = require('os');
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
    // AbortSignal.timeout() aborts with a TimeoutError: the capture's own time-out.
    ['AbortSignal.timeout', { signal: 'timeout' }, () => {}, 'TIMEOUT', 'No signature was given in time.'],
  ];
  for (const [what, options, end, code, message] of cases) {
    await withOpenPad(async (device, pad) => {
      const before = device.getRegions();
      const controller = new AbortController();
      const signals = { controller: controller.signal, timeout: AbortSignal.timeout(300) };
      const { capture } = await started(device, pad, options.signal ? { signal: signals[options.signal] } : options);
      play(STROKE_A);
      await settle(50);
      end(controller);
      const error = await capture.then(() => assert.fail(`${what}: resolved`), (e) => e);
      assert.ok(error instanceof SignatureCaptureError, what);
      assert.equal(error.code, code, what);
      assert.equal(error.message, message, what);
      if (code === 'ABORTED') assert.equal(error.cause.message, 'closing time');
      if (options.signal === 'timeout') assert.equal(error.cause.name, 'TimeoutError', what);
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
    await assert.rejects(captureSignature(device, { signal: AbortSignal.abort(new DOMException('late', 'TimeoutError')) }),
      { code: 'TIMEOUT', message: 'No signature was given in time.' });
    const cases = [
      [{ captions: { ok: 'Ā' } }, /captions.ok "Ā" has the character U\+0100/],
      [{ captions: { cancel: 'x'.repeat(21) } }, /longer than the pad's 20 characters/],
      [{ inkArea: { x1: 0, y1: 0, x2: 240, y2: 10 } }, /inkArea must lie on the 240 x 64 display/],
      [{ timeout: -1 }, /timeout must be a number/],
      [{ signal: {} }, /signal must be an AbortSignal/],
      // Without removeEventListener the capture could not let go of it at its end.
      [{ signal: { aborted: false, addEventListener() {} } }, /signal must be an AbortSignal/],
    ];
    for (const [options, message] of cases) {
      // Bounded: a signal taken for good would start a capture that waits for ever.
      const { error } = await outcomeWithin(captureSignature(device, options), 5000);
      assert.ok(error instanceof TypeError, `${JSON.stringify(options)}: ${error}`);
      assert.match(error.message, message);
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

// The promise API's DeviceManager, loaded when a test first needs it.
const promiseApi = () => require(path.join(root, 'promises.js'));

async function withPromisePad(body) {
  const pad = virtualPad();
  const manager = new (promiseApi().DeviceManager)();
  const [device] = await manager.getAttachedDevices();
  await device.open();
  try {
    await body(device, pad, manager);
  } finally {
    pad.faultClear(PAD);
    await device.close();
    await manager.destroy();
  }
}

// The Device with `before(name)` called as each of its methods is.
const watched = (device, before) => new Proxy(device, {
  get(target, name) {
    const value = Reflect.get(target, name);
    if (typeof value !== 'function') return value;
    return (...args) => {
      before(name);
      return value.apply(target, args);
    };
  },
});

// Regions 1 to 4 as buttons of their own, unlike the capture's layout, so
// that a capture has all four to put back whatever earlier tests left on the
// pad (an unplugged capture cannot restore). Returns the region list.
async function ownLayout(device) {
  for (let n = 1; n <= 4; n++) {
    await device.setRegion({
      type: 'BUTTON', regionNumber: n, acceptTouch: false, decode: false, visible: true, inUse: true, hasFrame: false,
      reserved1: 0, reserved2: 0, x1: (n - 1) * 60, x2: (n - 1) * 60 + 50, y1: 0, y2: 10,
      colorForeground: { red: 0, green: 0, blue: 0, alpha: 255 }, colorBackground: { red: 255, green: 255, blue: 255, alpha: 255 },
      parent: 0, enable: true, highlightOnSelect: false, clearOnSelect: false, buttonReserved: 0, caption: `Own ${n}`,
    });
  }
  return device.getRegions();
}

// The calls a capture's set-up makes on the pad, in order (with a prompt).
const SET_UP = ['getDisplayInfo', 'getCoordinateRange', 'getTextHeight', 'getRegions', 'getCapabilities', 'clearScreen',
  'drawText', 'setRegion', 'setRegion', 'setRegion', 'setRegion'];

// The capture's outcome, or 'unsettled' when it has none after `ms`.
function outcomeWithin(capture, ms) {
  let timer;
  return Promise.race([
    capture.then((value) => ({ value }), (error) => ({ error })),
    new Promise((resolve) => { timer = setTimeout(() => resolve('unsettled'), ms); }),
  ]).finally(() => clearTimeout(timer));
}

// The pad is as the capture found it: its region list reads as before and,
// when the capture changed regions, what it wrote after its last read of
// the list is exactly the regions it had changed, as they were.
async function assertPutBack(device, pad, before, what) {
  const log = pad.log(PAD);
  const reads = log.flatMap((e, i) => (e.direction === 'get' && e.reportId === 0x6e ? [i] : []));
  const writes = log.flatMap((e, i) => (e.direction === 'set' && e.reportId === 0x70 ? [[i, e]] : []));
  if (reads.length < 2) {
    assert.deepEqual(writes, [], `${what}: the capture changed regions without reading them first`);
  } else {
    const changed = [...new Set(writes.filter(([i]) => i > reads[0] && i < reads.at(-1)).map(([, e]) => e.bytes[1]))];
    const restoring = writes.filter(([i]) => i > reads.at(-1)).map(([, e]) => [...e.bytes]);
    assert.deepEqual(restoring, changed.sort((a, b) => a - b).map((n) => setRegionWire(before[n - 1])), `${what}: the regions written back`);
  }
  assert.deepEqual(await device.getRegions(), before, `${what}: the region list reads as before`);
}

test('the set-up sends exactly what the screen needs, and the end puts back exactly what it changed', async () => {
  await withOpenPad(async (device, pad) => {
    await ownLayout(device);
    pad.logClear(PAD);
    let atReady = null;
    const transfers = (log) => log.map((e) => `${e.direction} ${e.reportId.toString(16).padStart(2, '0')}`);
    const capture = captureSignature(device, { onReady: () => { atReady = transfers(pad.log(PAD)); } });
    capture.catch(() => {});
    await waitFor(() => atReady, 'onReady');
    const guarded = (...transfer) => transfer.flatMap((t) => ['get 0d', t]);   // each after an interlock poll
    assert.deepEqual(atReady, [
      'get 64', 'get 17',                         // display and coordinate range
      ...guarded('get 6e'),                       // the regions to put back
      'get 0b',                                   // capabilities: whether the pad has screens
      ...guarded('get ab', 'set ab'),             // clearing: the active screen shown again
      ...guarded('set 67'),                       // the prompt
      ...guarded('set 70', 'set 70', 'set 70', 'set 70'),   // ink area, OK, Clear, Cancel
    ]);
    await settle(50);
    press(CANCEL);
    await assert.rejects(capture, { code: 'CANCELLED' });
    // The regions put back, then the active screen shown again, which draws them anew.
    assert.deepEqual(transfers(pad.log(PAD)).slice(atReady.length), [
      ...guarded('get 6e'), ...guarded('set 70', 'set 70', 'set 70', 'set 70'), ...guarded('get ab', 'set ab'),
    ]);
  });
});

test('on a pad without screens the end clears first and puts back the region the clearing borrowed', async () => {
  await withOpenPad(async (device, pad) => {
    const field = 'capabilities.supports_screens_resources';
    const screens = pad.fieldGet(PAD, field);
    pad.field(PAD, field, 0);
    // No active screen to show again: clearing borrows the last region (16 here).
    pad.fault(PAD, 'get', 0xab, 32);
    try {
      device.getCapabilities();   // the library reads the capabilities anew
      const before = await ownLayout(device);
      const { capture } = await started(device, pad);
      press(CANCEL);
      await assert.rejects(capture, { code: 'CANCELLED' });
      const log = pad.log(PAD);
      const lastRead = log.findLastIndex((e) => e.direction === 'get' && e.reportId === 0x6e);
      const borrowed = log.slice(0, lastRead).filter((e) => e.direction === 'set' && e.reportId === 0x70 && e.bytes[1] === 16);
      assert.ok(borrowed.length >= 4, 'the set-up and the end each cleared with region 16');
      await assertPutBack(device, pad, before, 'no screens');
      assert.deepEqual(pad.log(PAD).slice(lastRead + 1).filter((e) => e.direction === 'set').map((e) => e.bytes[1]),
        [1, 2, 3, 4, 16], 'the four regions and the borrowed one written back, after the clearing');
    } finally {
      pad.faultClear(PAD);
      pad.field(PAD, field, screens);
    }
  });
});

test('an abort in the first milliseconds settles the capture with the pad as it was (promise API)', async () => {
  await withPromisePad(async (device, pad) => {
    const before = await ownLayout(device);
    for (const ms of [0, 1, 3]) {
      pad.logClear(PAD);
      const controller = new AbortController();
      const capture = captureSignature(device, { signal: controller.signal });
      setTimeout(() => controller.abort(new Error('at once')), ms);
      const outcome = await outcomeWithin(capture, 5000);
      assert.notEqual(outcome, 'unsettled', `an abort after ${ms} ms settles the capture`);
      assert.ok(outcome.error instanceof SignatureCaptureError, `${ms} ms: ${outcome.error}`);
      assert.equal(outcome.error.code, 'ABORTED');
      assert.equal(outcome.error.cause.message, 'at once');
      await assertPutBack(device, pad, before, `${ms} ms`);
    }
  });
});

test('an abort during any step of the set-up ends the capture there, with the pad put back (both APIs)', async () => {
  const apis = [['synchronous', withOpenPad], ['promise', withPromisePad]];
  for (const [api, withPad] of apis) {
    await withPad(async (device, pad) => {
      const before = await ownLayout(device);
      for (let step = 0; step < SET_UP.length; step++) {
        const what = `${api} API, abort at ${SET_UP[step]} (step ${step})`;
        pad.logClear(PAD);
        const controller = new AbortController();
        const calls = [];
        const aborting = watched(device, (name) => {
          if (!SET_UP.includes(name)) return;
          calls.push(name);
          if (calls.length === step + 1) controller.abort(new Error('stop'));
        });
        let ready = false;
        const capture = captureSignature(aborting, { signal: controller.signal, onReady: () => { ready = true; } });
        const outcome = await outcomeWithin(capture, 5000);
        assert.notEqual(outcome, 'unsettled', what);
        assert.equal(outcome.error && outcome.error.code, 'ABORTED', `${what}: ${outcome.error}`);
        assert.equal(ready, false, `${what}: never ready`);
        // After the abort only the putting back (on this pad with screens:
        // the regions, then the clearing), and none before anything changed.
        const after = calls.slice(step + 1).join();
        if (step < SET_UP.indexOf('clearScreen')) assert.equal(after, '', what);
        else assert.match(after, /^getRegions(,setRegion)*,clearScreen$/, what);
        await assertPutBack(device, pad, before, what);
      }
    });
  }
});

test('a second capture on a pad with one running is refused before it touches the pad (both APIs)', async () => {
  const apis = [['synchronous', withOpenPad], ['promise', withPromisePad]];
  for (const [api, withPad] of apis) {
    await withPad(async (device, pad) => {
      const before = await ownLayout(device);
      const { capture } = await started(device, pad);
      pad.logClear(PAD);
      const refused = async (second) => {
        const { error } = await outcomeWithin(second, 5000);
        assert.ok(error instanceof SignatureCaptureError, `${api}: ${error}`);
        assert.equal(error.code, 'BUSY');
        assert.equal(error.message, 'A signature capture is already running on this pad.');
      };
      await refused(captureSignature(device, { prompt: 'Second' }));
      assert.deepEqual(pad.log(PAD), [], `${api}: nothing sent for the refused capture`);
      // The first one goes on as if nothing had happened.
      play(STROKE_A);
      await settle(100);
      press(OK);
      const signature = await capture;
      assert.deepEqual(signature.strokes.map((s) => s.map(({ x, y }) => ({ x, y }))), [STROKE_A], api);
      assert.deepEqual(await device.getRegions(), before, `${api}: the first capture's end put the regions back`);

      // Two started at once: the first runs, the second is refused; once
      // the first has ended the pad takes a capture again.
      pad.logClear(PAD);
      const first = captureSignature(device, { timeout: 200 });
      await refused(captureSignature(device));
      await assert.rejects(first, { code: 'TIMEOUT' });
      const { capture: third } = await started(device, pad);
      press(CANCEL);
      await assert.rejects(third, { code: 'CANCELLED' });
      assert.deepEqual(await device.getRegions(), before, api);
    });
  }
});

test('an unplug during the set-up always ends the capture as UNPLUGGED (both APIs)', async () => {
  // An unplug just before each step, a few rounds over: a step's transfer
  // may fail before the reader has noticed and closed the pad.
  const pad = virtualPad();
  const apis = [['synchronous', addon.DeviceManager], ['promise', promiseApi().DeviceManager]];
  for (const [api, DeviceManager] of apis) {
    const manager = new DeviceManager();
    try {
      for (let round = 0; round < 3; round++) {
        for (let step = 0; step < SET_UP.length; step++) {
          const what = `${api} API, round ${round}, unplug before ${SET_UP[step]} (step ${step})`;
          const [device] = await waitFor(async () => {
            const found = await manager.getAttachedDevices();
            return found.length && found;
          }, 'the pad listed');
          await device.open();
          let calls = 0;
          const unplugging = watched(device, (name) => {
            if (SET_UP.includes(name) && calls++ === step) pad.unplug(PAD);
          });
          const outcome = await outcomeWithin(captureSignature(unplugging), 5000);
          assert.notEqual(outcome, 'unsettled', what);
          assert.ok(outcome.error instanceof SignatureCaptureError, `${what}: ${outcome.error && outcome.error.message}`);
          assert.equal(outcome.error.code, 'UNPLUGGED', what);
          assert.equal(outcome.error.message, 'The pad was unplugged during the signature capture.');
          pad.plug(PAD);
          await waitFor(() => pad.list()[PAD].plugged, 'the replug');
          await device.close();
        }
      }
      // The same transfers failing as an unplug makes them fail (ENODEV)
      // before the reader has closed the pad: here the pad stays open.
      const [device] = await manager.getAttachedDevices();
      await device.open();
      try {
        // (A failing active-screen transfer is no failure: clearing then falls back to a region.)
        for (const [direction, reportId] of [['get', 0x64], ['get', 0x17], ['get', 0x6e], ['get', 0x0b], ['set', 0x67],
          ['set', 0x70]]) {
          const what = `${api} API, ${direction} 0x${reportId.toString(16)} failing with ENODEV`;
          pad.fault(PAD, direction, reportId, os.constants.errno.ENODEV);
          const outcome = await outcomeWithin(captureSignature(device), 5000);
          pad.faultClear(PAD);
          assert.ok(outcome.error instanceof SignatureCaptureError, `${what}: ${outcome.error && outcome.error.message}`);
          assert.equal(outcome.error.code, 'UNPLUGGED', what);
        }
      } finally {
        await device.close();
      }
    } finally {
      await manager.destroy();
    }
  }
});

test('an exception in onPoint ends the capture with that exception, once, and puts the pad back', async () => {
  await withOpenPad(async (device, pad) => {
    const before = await ownLayout(device);
    const fault = new Error('the application\'s own fault');
    let calls = 0;
    const { capture } = await started(device, pad, {
      timeout: 5000,
      onPoint: () => { calls += 1; throw fault; },
    });
    play(STROKE_A);
    const outcome = await outcomeWithin(capture, 5000);
    assert.equal(outcome.error, fault, 'the capture rejects with what onPoint threw');
    await settle(100);
    assert.equal(calls, 1, 'onPoint is not called after it threw');
    assertRestored(device, pad, before);
  });
});
