'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { virtualPad, reports, waitFor, settle, blockFor, openPad } = require('./helpers.js');

// deepEqual ignores the order of keys; the API fixes it, so compare both.
function assertExactObject(actual, expected, what) {
  assert.deepEqual(actual, expected, what);
  const keyPaths = (value, prefix = '') => (value && typeof value === 'object'
    ? Object.keys(value).flatMap((key) => [prefix + key, ...keyPaths(value[key], `${prefix}${key}.`)])
    : []);
  assert.deepEqual(keyPaths(actual), keyPaths(expected), `${what}: property order`);
}

function inject(raw) {
  virtualPad().inject(0, raw);
}

const sample = (down, dataSource) => ({ down, dataSource, reserved1: 0, reserved2: 0 });

const shapes = [
  ['coordinate 0x01, x 300, y 200', reports.coordinate(0x01, 300, 200),
    { type: 'Coordinate', x: 300, y: 200, sampleInfo: sample(true, 0) }],
  ['coordinate 0x11', reports.coordinate(0x11, 1, 2), { type: 'Coordinate', x: 1, y: 2, sampleInfo: sample(true, 16) }],
  ['coordinate 0x10, x 65535', reports.coordinate(0x10, 65535, 0),
    { type: 'Coordinate', x: 65535, y: 0, sampleInfo: sample(false, 16) }],
  ['extended coordinate off every region', reports.extended(0x01, 40, 50, 0),
    { type: 'ExtendedCoordinate', x: 40, y: 50, region: 0, sampleInfo: sample(true, 0) }],
  ['ADC values', reports.adc(2, 1, [1, 2, 3, 4]), { type: 'AdcValues' }],
  ['debug coordinate', reports.debug(1, [1, 2, 3, 4, 5, 6, 7, 8], 9, 10), { type: 'DebugCoordinate' }],
  ['card: financial, 79-character track 1',
    reports.card(1, [0, 1, 17], 'A'.repeat(79), '1234567890', ''),
    { type: 'MagCardData', format: 'Financial', track1Status: 'Valid', track2Status: 'ParityError',
      track3Status: 'Corrupt', track1: 'A'.repeat(79), track2: '1234567890', track3: '' }],
  ['card: identification, full tracks 2 and 3',
    reports.card(2, [16, 99, 0], 'B', '2'.repeat(40), '3'.repeat(107)),
    { type: 'MagCardData', format: 'Identification', track1Status: 'UnknownFormat', track2Status: 'Unknown',
      track3Status: 'Valid', track1: 'B', track2: '2'.repeat(40), track3: '3'.repeat(107) }],
  ['card: unknown format', reports.card(7, [0, 0, 0], '', '', ''),
    { type: 'MagCardData', format: 'Unknown', track1Status: 'Valid', track2Status: 'Valid', track3Status: 'Valid',
      track1: '', track2: '', track3: '' }],
];

test('every kind of report becomes its exact event object', async () => {
  const pad = openPad();
  try {
    for (const [what, raw, expected] of shapes) {
      const before = pad.events.length;
      inject(raw);
      await waitFor(() => pad.events.length > before, what);
      assertExactObject(pad.events[before], expected, what);
      if (expected.track1 !== undefined) assert.equal(pad.events[before].track1.length, expected.track1.length);
    }
    // Reports that do not parse are dropped: nothing arrives for them.
    inject(Buffer.from([5, 1, 2, 3]));
    inject(Buffer.from([1, 1, 2, 3, 4]));
    inject(reports.coordinate(0, 7, 7));
    await waitFor(() => pad.events.length === shapes.length + 1, 'the report after two bad ones');
    assert.deepEqual(pad.events.at(-1).x, 7);
  } finally {
    pad.done();
  }
});

// The region object of a button, built from the virtual pad's own model.
function regionFromModel(number) {
  const field = (name) => virtualPad().fieldGet(0, `region.${number}.${name}`);
  const int = (name) => Number(field(name));
  const bool = (name) => int(name) !== 0;
  const color = (prefix) => ({
    red: int(`${prefix}_red`), green: int(`${prefix}_green`), blue: int(`${prefix}_blue`), alpha: int(`${prefix}_alpha`),
  });
  return {
    regionNumber: int('number'), acceptTouch: bool('accepts_touch'), decode: bool('decode'), visible: bool('visible'),
    inUse: bool('in_use'), hasFrame: bool('has_frame'), reserved1: int('reserved1'), reserved2: int('reserved2'),
    x1: int('x1'), x2: int('x2'), y1: int('y1'), y2: int('y2'),
    colorForeground: color('fg'), colorBackground: color('bg'), type: 'BUTTON',
    parent: int('parent'), enable: bool('enable'), highlightOnSelect: bool('highlight_on_select'),
    clearOnSelect: bool('clear_on_select'), buttonReserved: int('button_reserved'), caption: field('caption'),
  };
}

function makeButton(number, caption) {
  const fields = {
    number, type: 1, accepts_touch: 1, visible: 1, in_use: 1, has_frame: 0, x1: 10, x2: 60, y1: 5, y2: 25,
    fg_red: 1, fg_green: 2, fg_blue: 3, fg_alpha: 255, bg_red: 200, bg_green: 201, bg_blue: 202, bg_alpha: 128,
    parent: 1, enable: 1, highlight_on_select: 1, clear_on_select: 0, caption,
  };
  for (const [name, value] of Object.entries(fields)) virtualPad().field(0, `region.${number}.${name}`, value);
}

test('a press and release on button 2 gives ButtonDown then ButtonPress with the region', async () => {
  makeButton(2, 'OK');
  const expectedRegion = regionFromModel(2);
  assert.equal(expectedRegion.caption, 'OK');
  const pad = openPad();  // the region table is read at open
  try {
    inject(reports.extended(0x01, 20, 10, 2));
    await waitFor(() => pad.events.length === 1, 'ButtonDown');
    assert.equal(pad.device.isButtonDown(), true);
    inject(reports.extended(0x01, 21, 11, 2));
    inject(reports.extended(0x00, 22, 12, 2));
    await waitFor(() => pad.events.length === 3, 'ButtonMove and ButtonPress');
    assert.equal(pad.device.isButtonDown(), false);
    const expected = [
      { type: 'ButtonDown', x: 20, y: 10, region: expectedRegion },
      { type: 'ButtonMove', x: 21, y: 11, region: expectedRegion },
      { type: 'ButtonPress', x: 22, y: 12, region: expectedRegion },
    ];
    pad.events.forEach((event, i) => assertExactObject(event, expected[i], expected[i].type));
    // Sliding off the button ends the press with ButtonUp and the region where it began.
    inject(reports.extended(0x01, 20, 10, 2));
    inject(reports.extended(0x01, 200, 50, 0));
    await waitFor(() => pad.events.length === 5, 'ButtonDown and ButtonUp');
    assertExactObject(pad.events[4], { type: 'ButtonUp', x: 200, y: 50, region: expectedRegion }, 'ButtonUp');
  } finally {
    pad.done();
  }
});

test('ten reports read before the JavaScript thread runs arrive in order at every listener', async () => {
  const pad = openPad();
  const second = [];
  pad.device.addInputListener((event) => second.push(event.x));
  try {
    for (let i = 0; i < 10; i++) inject(reports.coordinate(1, i, 0));
    blockFor(200);  // the reader queues all ten meanwhile
    await waitFor(() => second.length === 10, 'ten reports');
    await settle(100);
    assert.deepEqual(pad.events.map((event) => event.x), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    assert.deepEqual(second, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
  } finally {
    pad.done();
  }
});

test('listeners share one event object; one added twice is called twice', async () => {
  const pad = openPad();
  const seen = [];
  const listener = (event) => seen.push(event);
  pad.device.addInputListener(listener);
  pad.device.addInputListener(listener);
  try {
    inject(reports.coordinate(1, 5, 6));
    await waitFor(() => seen.length === 2, 'two calls');
    assert.equal(seen[0], seen[1]);
    assert.equal(seen[0], pad.events[0]);
    pad.device.removeInputListener(listener);
    inject(reports.coordinate(1, 7, 8));
    await waitFor(() => pad.events.length === 2, 'second report');
    await settle(100);
    assert.equal(seen.length, 2);
  } finally {
    pad.done();
  }
});

test('a listener that removes itself is called once; the others still get each report once', async () => {
  const pad = openPad();
  const calls = { self: 0, after: 0 };
  const self = () => { calls.self += 1; pad.device.removeInputListener(self); };
  pad.device.addInputListener(self);
  pad.device.addInputListener(() => { calls.after += 1; });
  try {
    inject(reports.coordinate(1, 1, 1));
    inject(reports.coordinate(1, 2, 2));
    await waitFor(() => calls.after === 2, 'two reports');
    assert.deepEqual(calls, { self: 1, after: 2 });
    assert.equal(pad.events.length, 2);  // the listener registered first: once per report
  } finally {
    pad.done();
  }
});

test('a listener added during a dispatch gets the same report', async () => {
  const pad = openPad();
  const late = [];
  pad.device.addInputListener(function adder() {
    pad.device.removeInputListener(adder);
    pad.device.addInputListener((event) => late.push(event.x));
  });
  try {
    inject(reports.coordinate(1, 11, 0));
    inject(reports.coordinate(1, 12, 0));
    await waitFor(() => late.length === 2, 'the late listener');
    assert.deepEqual(late, [11, 12]);
    assert.deepEqual(pad.events.map((event) => event.x), [11, 12]);
  } finally {
    pad.done();
  }
});

test('close() inside a listener returns normally; nothing read afterwards is delivered', async () => {
  const pad = openPad();
  let closedInside = null;
  pad.device.addInputListener(() => {
    if (closedInside === null) {
      pad.device.close();
      closedInside = pad.device.isOpen();
    }
  });
  try {
    inject(reports.coordinate(1, 1, 1));
    await waitFor(() => closedInside !== null, 'the closing listener');
    assert.equal(closedInside, false);
    inject(reports.coordinate(1, 2, 2));
    inject(reports.coordinate(1, 3, 3));
    await settle();
    assert.deepEqual(pad.events.map((event) => event.x), [1]);
    // hidraw gives a descriptor only what the pad sends while it is open:
    // opening again hears what comes next, not what came while closed.
    pad.device.open();
    inject(reports.coordinate(1, 4, 4));
    await waitFor(() => pad.events.length === 2, 'the report sent after the new open');
    assert.deepEqual(pad.events.map((event) => event.x), [1, 4]);
  } finally {
    pad.done();
  }
});

test('listeners added before open() hear nothing until the pad is open', async () => {
  const pad = openPad();
  pad.device.close();
  try {
    inject(reports.coordinate(1, 4, 4));  // nobody has the pad open: no descriptor gets it
    await settle(200);
    assert.equal(pad.events.length, 0);
    pad.device.open();
    inject(reports.coordinate(1, 5, 5));
    await waitFor(() => pad.events.length === 1, 'the report once open');
    assert.equal(pad.events[0].x, 5);
    await settle(200);
    assert.equal(pad.events.length, 1);
  } finally {
    pad.done();
  }
});

test('a listener added with { hostTime: true } also gets the read time, on the clock of performance.now()', async () => {
  const pad = openPad();
  const stamped = [];
  const plain = [];
  pad.device.addInputListener((...args) => stamped.push({ args, deliveredAt: performance.now() }), { hostTime: true });
  pad.device.addInputListener((...args) => plain.push(args));
  try {
    const points = Array.from({ length: 20 }, (_, i) => ({ x: 100 + i, y: 50 + i }));
    const before = performance.now();
    virtualPad().stroke(0, points, 200);
    const count = points.length + 1;  // and the pen lifted at the last point
    await waitFor(() => stamped.length === count && plain.length === count, 'the stroke');
    let previous = before;
    stamped.forEach(({ args: [event, details, ...rest], deliveredAt }, i) => {
      const point = points[Math.min(i, points.length - 1)];
      assertExactObject(event, { type: 'ExtendedCoordinate', x: point.x, y: point.y, region: 0,
        sampleInfo: sample(i < points.length, 0) }, `report ${i}`);
      assert.equal(rest.length, 0);
      assert.deepEqual(Object.keys(details), ['hostTime'], `report ${i}`);
      assert.equal(typeof details.hostTime, 'number');
      assert.ok(details.hostTime > previous, `report ${i}: read at ${details.hostTime}, after ${previous}`);
      assert.ok(details.hostTime <= deliveredAt, `report ${i}: read at ${details.hostTime}, delivered ${deliveredAt}`);
      previous = details.hostTime;
      // The other listeners get the same object, and it alone.
      assert.equal(plain[i].length, 1);
      assert.equal(plain[i][0], event);
      assert.equal(pad.events[i], event);
    });
    // 200 reports per second: the stamps are spread over the stroke, not taken at delivery.
    assert.ok(previous - stamped[0].args[1].hostTime > 50, 'the stroke took its time');
  } finally {
    pad.done();
  }
});

test('listener options: hostTime asks for the second argument; removal ignores the options', async () => {
  const pad = openPad();
  const calls = new Map();
  const listenerFor = (name) => function listener(...args) {
    calls.set(name, [...(calls.get(name) || []), args.length]);
  };
  // [options, arguments per call]
  const cases = [
    [{ hostTime: true }, 2], [{ hostTime: 1 }, 2], [{ hostTime: false }, 1], [{}, 1], [undefined, 1], [null, 1],
    [true, 1], ['hostTime', 1], [{ hostTime: true, other: 1 }, 2],
  ];
  try {
    const listeners = cases.map(([options], i) => {
      const listener = listenerFor(i);
      pad.device.addInputListener(listener, options);
      return listener;
    });
    const both = listenerFor('both');
    pad.device.addInputListener(both, { hostTime: true });
    pad.device.addInputListener(both);
    const refused = listenerFor('refused');
    const options = { get hostTime() { throw new Error('options getter'); } };
    assert.throws(() => pad.device.addInputListener(refused, options), { message: 'options getter' });
    inject(reports.coordinate(1, 1, 1));
    await waitFor(() => pad.events.length === 1, 'the first report');
    await settle(50);
    cases.forEach(([options, argc], i) => assert.deepEqual(calls.get(i), [argc], JSON.stringify(options) ?? 'undefined'));
    assert.deepEqual(calls.get('both'), [2, 1]);
    assert.equal(calls.has('refused'), false);
    for (const listener of [...listeners, both]) pad.device.removeInputListener(listener);
    inject(reports.coordinate(1, 2, 2));
    await waitFor(() => pad.events.length === 2, 'the second report');
    await settle(50);
    cases.forEach((_, i) => assert.equal(calls.get(i).length, 1, `listener ${i} was removed`));
    assert.deepEqual(calls.get('both'), [2, 1]);
  } finally {
    pad.done();
  }
});

test('a { hostTime: true } listener added during a dispatch that had none gets the time of that report', async () => {
  const pad = openPad();
  const late = [];
  pad.device.addInputListener(function adder() {
    pad.device.removeInputListener(adder);
    pad.device.addInputListener((event, details) => late.push([event.x, typeof details?.hostTime]), { hostTime: true });
  });
  try {
    inject(reports.coordinate(1, 31, 0));
    inject(reports.coordinate(1, 32, 0));
    await waitFor(() => late.length === 2, 'the late listener');
    assert.deepEqual(late, [[31, 'number'], [32, 'number']]);
  } finally {
    pad.done();
  }
});
