// Screen and resource methods of Device (0xA0-0xAC, 0x8C-0x90), through the
// driver against the virtual pad (8 screens, 16 resources, 64 KiB of space).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  PAD, EIO, GET_ERROR, SET_ERROR, withPad, sent, sets, assertExactObject, le16, le32, zeros,
  NUMERIC, keyMessage, prefixCases, rows, reservedKeys, assertArgumentCases, wrap,
} = require('./regions-common.js');
const { addon, runChild } = require('./helpers.js');

const numbered = (from, to, base = 0) =>
  Object.fromEntries(reservedKeys(from, to).map((key, i) => [key, base + from + i]));

// ---- screens ----------------------------------------------------------------------

// Report 0xA2 as the wire table lays it out: 80 bytes, 30 entries of each array.
function screenWire({ number, flags, reserved, timeout, next, count, regions, nexts }) {
  return [0xa2, number, flags, ...reserved, timeout, next, count, ...regions, ...zeros(30 - regions.length),
    ...nexts, ...zeros(30 - nexts.length)];
}
const RESERVED14 = Array.from({ length: 14 }, (_, i) => 11 + i);
const screenObject = (more) => ({
  number: 3, resetTimeoutOnActivity: true, ...numbered(1, 14, 10), timeout: 30, timeoutScreenNext: 2, ...more,
});

test('getScreen() returns the screen the pad answers as its exact screen object',
  withPad({ images: [0xa2] }, (device, pad) => {
    const wire = { number: 3, flags: 0xff, reserved: RESERVED14, timeout: 30, next: 2 };
    const cases = [
      ['three entries; byte 2 0xFF is only the reset flag', { ...wire, count: 3, regions: [4, 5, 6, ...zeros(27).fill(9)],
        nexts: [1, 2, 3, ...zeros(27).fill(9)] }, screenObject({ regions: [4, 5, 6], screensNext: [1, 2, 3] })],
      ['no entries, bit 4 clear', { ...wire, flags: 0xef, count: 0, regions: zeros(30).fill(7), nexts: [] },
        screenObject({ resetTimeoutOnActivity: false, regions: [], screensNext: [] })],
      ['a count above 30 keeps the 30 entries the report carries',
        { ...wire, count: 40, regions: Array.from({ length: 30 }, (_, i) => i + 1), nexts: zeros(30).fill(255) },
        screenObject({ regions: Array.from({ length: 30 }, (_, i) => i + 1), screensNext: zeros(30).fill(255) })],
    ];
    for (const [what, bytes, expected] of cases) {
      pad.image(PAD, 0xa2, Buffer.from(screenWire(bytes)));
      assertExactObject(device.getScreen(), expected, what);
    }
  }));

const SCREEN = {
  number: 0x102, resetTimeoutOnActivity: true, timeout: 30, timeoutScreenNext: 0x101, ...numbered(1, 14),
  regions: [3, 4, 0x105], screensNext: [2, 1, -1],
};

test('setScreen() sends report 0xA2; the pad keeps it for getScreen()', withPad((device, pad) => {
  const full = Array.from({ length: 30 }, (_, i) => i + 1);
  const cases = [
    ['three entries, numbers cut to 8 bits', SCREEN,
      { number: 2, flags: 0x10, timeout: 30, next: 1, count: 3, regions: [3, 4, 5], nexts: [2, 1, 255] }],
    ['thirty entries', { ...SCREEN, resetTimeoutOnActivity: false, regions: full, screensNext: full },
      { number: 2, flags: 0, timeout: 30, next: 1, count: 30, regions: full, nexts: full }],
    ['no entries', { ...SCREEN, regions: [], screensNext: [] },
      { number: 2, flags: 0x10, timeout: 30, next: 1, count: 0, regions: [], nexts: [] }],
  ];
  const reserved = Array.from({ length: 14 }, (_, i) => i + 1);
  for (const [what, screen, wire] of cases) {
    pad.logClear(PAD);
    assert.equal(device.setScreen(screen), undefined, what);
    assert.deepEqual(sent(pad, 0xa2), [screenWire({ ...wire, reserved })], what);
  }
  device.setScreen(SCREEN);
  device.setScreenIndex(2);
  assertExactObject(device.getScreen(), {
    number: 2, resetTimeoutOnActivity: true, ...numbered(1, 14), timeout: 30, timeoutScreenNext: 1,
    regions: [3, 4, 5], screensNext: [2, 1, 255] }, 'read back');
  assert.equal(pad.fieldGet(PAD, 'screen_index.index'), '3', 'the read moved the screen index on');
}));

test('screen index, active screen and delete', withPad({ fields: { 'screen_index.index': 4, 'active_screen.screen': 5 } },
  (device, pad) => {
    assert.equal(device.getScreenIndex(), 4);
    assert.equal(device.getActiveScreen(), 5);
    const cases = [
      [() => device.setScreenIndex(0x102), 0xa0, [0xa0, 2]],
      [() => device.setActiveScreen(3), 0xab, [0xab, 3]],
      [() => device.deleteScreen(0x203), 0xa3, [0xa3, 3]],
    ];
    for (const [call, id, bytes] of cases) {
      pad.logClear(PAD);
      assert.equal(call(), undefined, String(call));
      assert.deepEqual(sent(pad, id), [bytes], String(call));
    }
    assert.equal(device.getScreenIndex(), 2);
    assert.equal(device.getActiveScreen(), 3);
  }));

const EDIT = { ...numbered(1, 6), screen: 2 };

test('modifyScreen() sends report 0xA4 with the add, delete and timeout parts', withPad((device, pad) => {
  const head = [0xa4, 1, 2, 3, 4, 5, 6];
  const cases = [
    ['add', { ...EDIT, add: { region: 5, nextScreen: 3 } }, [0x01, 2, 5, 3, 0, 0]],
    ['delete', { ...EDIT, delete: { region: 7 } }, [0x02, 2, 7, 0, 0, 0]],
    ['add and delete send only the add', { ...EDIT, add: { region: 5, nextScreen: 3 }, delete: { region: 7 } },
      [0x01, 2, 5, 3, 0, 0]],
    ['an add that is no object is ignored', { ...EDIT, add: 5, delete: { region: 7 } }, [0x02, 2, 7, 0, 0, 0]],
    ['timeout', { ...EDIT, timeout: { timeout: 60, timeoutScreenNext: 1 } }, [0x04, 2, 0, 0, 60, 1]],
    ['add and timeout', { ...EDIT, add: { region: 0x109, nextScreen: 4 }, timeout: { timeout: 9, timeoutScreenNext: 8 } },
      [0x05, 2, 9, 4, 9, 8]],
    ['neither', { ...EDIT, timeout: 'soon' }, [0x00, 2, 0, 0, 0, 0]],
  ];
  for (const [what, edit, tail] of cases) {
    pad.logClear(PAD);
    assert.equal(device.modifyScreen(edit), undefined, what);
    assert.deepEqual(sent(pad, 0xa4), [[...head, ...tail]], what);
  }
  // The pad applies the edit to the stored screen.
  device.setScreen({ ...SCREEN, number: 2, regions: [3], screensNext: [1] });
  device.modifyScreen({ ...EDIT, add: { region: 6, nextScreen: 4 } });
  device.setScreenIndex(2);
  const screen = device.getScreen();
  assert.deepEqual([screen.regions, screen.screensNext], [[3, 6], [1, 4]]);
}));

test('getScreenRegionInfo() returns the pad\'s counts as its exact object', withPad({
  fields: {
    'screen_region_info.screen_count': 6, 'screen_region_info.region_count': 12,
    'screen_region_info.regions_per_screen': 20, 'screen_region_info.resource_count': 10,
    'screen_region_info.caption_length': 21, 'screen_region_info.text_region_length': 33,
    'screen_region_info.text_width': 41, 'screen_region_info.text_height': 9,
    'screen_region_info.reserved': '0102030405060708090a0b0c0d0e0f10',
  },
}, (device) => {
  assertExactObject(device.getScreenRegionInfo(), {
    screenCount: 6, regionCount: 12, regionsPerScreen: 20, resourceCount: 10, captionLength: 21,
    textRegionLength: 33, textWidth: 41, textHeight: 9, ...numbered(1, 16),
  }, 'screen/region information');
}));

test('saveScreensRegions() sends report 0xAC with each action', withPad((device, pad) => {
  for (const [action, value] of [['DISCARD', 0], ['SAVE', 1], ['FACTORY_DEFAULTS', 90]]) {
    pad.logClear(PAD);
    assert.equal(device.saveScreensRegions(action), undefined, action);
    assert.deepEqual(sent(pad, 0xac), [[0xac, value]], action);
  }
}));

// ---- resources --------------------------------------------------------------------

// Report 0x8E as the wire table lays it out: 1045 bytes.
function chunkWire({ number, type, reserved, size, crc, data }) {
  return [0x8e, number, type, reserved[0], reserved[1], ...le32(size), ...le32(crc), ...reserved.slice(2),
    ...le16(data.length), ...data, ...zeros(1024 - data.length)];
}
const RESOURCE = { number: 0x103, size: 2049, crc: 0x89abcdef, ...numbered(1, 8), type: 'TEXT' };
// The largest resource a Device reads or writes: 16 MiB.
const RESOURCE_SIZE_MAX = 16 * 1024 * 1024;
const EMPTY = 'Index data must not be empty: a resource upload sends at least one chunk.';
const TOO_LONG = (length) =>
  `Index data holds ${length} elements, more than the ${RESOURCE_SIZE_MAX} bytes a resource can hold.`;
const TOO_BIG = (size) =>
  `Resource read refused: the pad announces ${size} bytes, more than the ${RESOURCE_SIZE_MAX} a resource can hold.`;
const bytesOf = (count, seed = 0) => Array.from({ length: count }, (_, i) => (i * 7 + seed) & 0xff);

test('setResource() uploads the data in chunks of 1024 bytes that repeat the header', withPad((device, pad) => {
  const header = { number: 3, type: 0, reserved: [1, 2, 3, 4, 5, 6, 7, 8], size: 2049, crc: 0x89abcdef };
  const data = bytesOf(2049, 5);
  // Elements above 255 go out as their low 8 bits.
  const given = data.map((byte, i) => (i % 2 ? byte + 0x300 : byte));
  const cases = [
    ['1024 elements: one chunk', 1024, [1024]],
    ['2049 elements: 1024, 1024 and 1', 2049, [1024, 1024, 1]],
  ];
  for (const [what, count, lengths] of cases) {
    pad.logClear(PAD);
    assert.equal(device.setResource({ ...RESOURCE, data: given.slice(0, count) }), undefined, what);
    let offset = 0;
    const expected = lengths.map((length) => {
      offset += length;
      return chunkWire({ ...header, data: data.slice(offset - length, offset) });
    });
    assert.deepEqual(sent(pad, 0x8e), expected, what);
  }
  pad.logClear(PAD);
  device.setResource({ ...RESOURCE, type: 'INVALID', data: [1] });
  device.setResource({ ...RESOURCE, type: 'GRAPHIC', data: [1] });
  assert.deepEqual(sent(pad, 0x8e).map((bytes) => bytes[2]), [255, 1]);
}));

test('a resource goes up and comes back whole, with its information and the space it takes',
  withPad((device, pad) => {
    const before = device.getResourceAvailability();
    const data = bytesOf(3000, 1);
    device.setResource({ number: 5, size: 3000, crc: 0xfedcba98, ...numbered(1, 8, 10), type: 'GRAPHIC', data });
    device.setResourceIndex(5);
    assertExactObject(device.getResourceInfo(), {
      number: 5, type: 'GRAPHIC', reserved1: 11, size: 3000, crc: 0xfedcba98,
      ...Object.fromEntries(reservedKeys(2, 9).map((key) => [key, 0])) },
    'resource information (the pad keeps no reserved bytes beyond the first)');
    const after = device.getResourceAvailability();
    assert.equal(after.bytesAvailable, before.bytesAvailable - 3000);
    assert.equal(after.available, 1);
    pad.logClear(PAD);
    const resource = device.getResource();
    assertExactObject(resource, {
      number: 5, type: 'GRAPHIC', reserved1: 11, size: 3000, crc: 0xfedcba98, reserved2: 12, reserved3: 13,
      reserved4: 14, reserved5: 15, reserved6: 16, reserved7: 17, reserved8: 18, data }, 'resource');
    assert.equal(pad.log(PAD).filter((e) => e.reportId === 0x8e).length, 3, 'chunks of 1024, 1024 and 952');
    device.deleteResource(5);
    assert.equal(device.getResourceAvailability().bytesAvailable, before.bytesAvailable);
  }));

test('resource index, delete, information and availability from the pad\'s answers',
  withPad({ fields: { 'resource_index.index': 3 }, images: [0x8d, 0x90] }, (device, pad) => {
    assert.equal(device.getResourceIndex(), 3);
    for (const [call, id, bytes] of [[() => device.setResourceIndex(0x104), 0x8c, [0x8c, 4]],
      [() => device.deleteResource(0x102), 0x8f, [0x8f, 2]]]) {
      pad.logClear(PAD);
      assert.equal(call(), undefined, String(call));
      assert.deepEqual(sent(pad, id), [bytes], String(call));
    }
    assert.equal(device.getResourceIndex(), 4);
    const info = (type) => [0x8d, 4, type, 9, ...le32(0x80000000), ...le32(0xfedcba98), 1, 2, 3, 4, 5, 6, 7, 8];
    for (const [type, name] of [[0, 'TEXT'], [1, 'GRAPHIC'], [7, 'INVALID'], [255, 'INVALID']]) {
      pad.image(PAD, 0x8d, Buffer.from(info(type)));
      assertExactObject(device.getResourceInfo(), {
        number: 4, type: name, reserved1: 9, size: 0x80000000, crc: 0xfedcba98, ...numbered(2, 9, -1) },
      `resource type ${type}`);
    }
    pad.image(PAD, 0x90, Buffer.from([0x90, 1, ...le32(0x89abcdef), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 255]));
    assertExactObject(device.getResourceAvailability(), {
      available: 1, bytesAvailable: 0x89abcdef, ...numbered(1, 11), reserved12: 255 }, 'availability');
  }));

test('getResource() of odd chunks: an empty resource, an oversized length, a pad that sends nothing',
  withPad({ images: [0x8e] }, (device, pad) => {
    const header = { number: 2, type: 1, reserved: [1, 2, 3, 4, 5, 6, 7, 8], crc: 7 };
    const reads = () => pad.log(PAD).filter((e) => e.reportId === 0x8e).length;

    pad.image(PAD, 0x8e, Buffer.from(chunkWire({ ...header, size: 0, data: [] })));
    pad.logClear(PAD);
    const empty = device.getResource();
    assertExactObject(empty, { number: 2, type: 'GRAPHIC', reserved1: 1, size: 0, crc: 7, ...numbered(2, 8),
      data: [] }, 'size 0');
    assert.equal(reads(), 1);

    // A chunk length past the 1024 data bytes takes the 1024 there are.
    const full = chunkWire({ ...header, size: 1024, data: bytesOf(1024) });
    full[19] = 0xff;
    full[20] = 0xff;
    pad.image(PAD, 0x8e, Buffer.from(full));
    const whole = device.getResource();
    assert.deepEqual(whole.data, bytesOf(1024));
    assert.equal(whole.size, 1024);

    pad.image(PAD, 0x8e, Buffer.from(chunkWire({ ...header, size: 3000, data: [] })));
    pad.logClear(PAD);
    assert.throws(() => device.getResource(), {
      message: 'Resource read stopped: the pad sent 16 empty chunks in a row after 0 of 3000 bytes.' });
    assert.equal(reads(), 16);
  }));

// Run in a child process, so that a read or an allocation without bound
// shows as a time-out or a crash there, not as this file hanging.
const child = (body) => `
  const { DeviceManager } = require('./index.js');
  const m = new DeviceManager();
  const [d] = m.getAttachedDevices();
  try { ${body} } catch (e) { console.log(JSON.stringify({ name: e.name, message: e.message })); }
  m.destroy();`;

test('getResource() refuses a size beyond what a resource can hold after the first chunk, before reading on',
  withPad({ images: [0x8e] }, async (device, pad) => {
    const header = { number: 2, type: 1, reserved: [1, 2, 3, 4, 5, 6, 7, 8], crc: 7 };
    const reads = () => pad.log(PAD).filter((e) => e.reportId === 0x8e).length;
    // The pad answers a full chunk of the announced resource for ever.
    for (const size of [0x10000000, 0xffffffff, RESOURCE_SIZE_MAX + 1]) {
      pad.image(PAD, 0x8e, Buffer.from(chunkWire({ ...header, size, data: bytesOf(1024) })));
      pad.logClear(PAD);
      const result = await runChild(child('d.open(); d.getResource(); d.close();'));
      assert.equal(result.timedOut, false, `size ${size}: still reading after 20 s`);
      assert.equal(result.code, 0, `size ${size}: ${result.signal} ${result.stderr}`);
      assert.deepEqual(JSON.parse(result.stdout), { name: 'Error', message: TOO_BIG(size) }, `size ${size}`);
      assert.equal(reads(), 1, `size ${size}: one chunk read`);
    }
    // The largest size is read: here the pad stops sending data, which ends the read.
    pad.image(PAD, 0x8e, Buffer.from(chunkWire({ ...header, size: RESOURCE_SIZE_MAX, data: [] })));
    pad.logClear(PAD);
    assert.throws(() => device.getResource(), { message: 'Resource read stopped: the pad sent 16 empty chunks in a ' +
      `row after 0 of ${RESOURCE_SIZE_MAX} bytes.` });
    assert.equal(reads(), 16);
  }));

test('setResource() with a sparse data array of length 2^32 - 1 refuses it without allocating for it',
  withPad(async (device, pad) => {
    const length = 2 ** 32 - 1;
    // 2 GiB of address space: far less than one byte per element would take.
    const result = await runChild(child(`
      const data = []; data.length = ${length};
      d.setResource({ number: 1, size: 0, crc: 0, reserved1: 0, reserved2: 0, reserved3: 0, reserved4: 0,
        reserved5: 0, reserved6: 0, reserved7: 0, reserved8: 0, type: 'TEXT', data });`), 20000, [],
    { virtualMemoryKiB: 2 * 1024 * 1024 });
    assert.equal(result.code, 0, `${result.signal} ${result.stderr}`);
    assert.deepEqual(JSON.parse(result.stdout), { name: 'Error', message: TOO_LONG(length) });
    assert.deepEqual(sets(pad), [], 'nothing was sent');
  }));

test('setResource() with no data throws on an open, a closed and a never-opened pad', async () => {
  const empty = { ...RESOURCE, data: [] };
  await withPad((device, pad) => {
    assert.throws(() => device.setResource(empty), { name: 'Error', message: EMPTY }, 'open');
    device.close();
    assert.throws(() => device.setResource(empty), { name: 'Error', message: EMPTY }, 'closed');
    assert.deepEqual(sets(pad), [], 'nothing was sent');
  })();
  const manager = new addon.DeviceManager();
  try {
    const [fresh] = manager.getAttachedDevices();
    assert.throws(() => fresh.setResource(empty), { name: 'Error', message: EMPTY }, 'never opened');
    // With data, the library's call fails there with its own text, as every call on a closed pad does.
    assert.throws(() => fresh.setResource({ ...RESOURCE, data: [1] }),
      (error) => error instanceof Error && error.message !== '' && error.message !== EMPTY, 'data, never opened');
  } finally {
    manager.destroy();
  }
});

// ---- failures ---------------------------------------------------------------------

test('library failures throw the last-error text', withPad((device, pad) => {
  const full = Array.from({ length: 31 }, (_, i) => i + 1);
  const cases = [
    ['getScreen', [], 'get', 0xa2, GET_ERROR(162)],
    ['setScreen', [SCREEN], 'set', 0xa2, SET_ERROR(162)],
    ['setScreen', [{ ...SCREEN, regions: full, screensNext: full }], null, 0,
      'Screen has 31 entries, a screen report carries at most 30'],
    ['getScreenIndex', [], 'get', 0xa0, GET_ERROR(160)],
    ['setScreenIndex', [1], 'set', 0xa0, SET_ERROR(160)],
    ['deleteScreen', [1], 'set', 0xa3, SET_ERROR(163)],
    ['modifyScreen', [EDIT], 'set', 0xa4, SET_ERROR(164)],
    ['getActiveScreen', [], 'get', 0xab, GET_ERROR(171)],
    ['setActiveScreen', [1], 'set', 0xab, SET_ERROR(171)],
    ['getScreenRegionInfo', [], 'get', 0xaa, GET_ERROR(170)],
    ['saveScreensRegions', ['SAVE'], 'set', 0xac, SET_ERROR(172)],
    ['getResourceIndex', [], 'get', 0x8c, GET_ERROR(140)],
    ['setResourceIndex', [1], 'set', 0x8c, SET_ERROR(140)],
    ['getResourceInfo', [], 'get', 0x8d, GET_ERROR(141)],
    ['getResource', [], 'get', 0x8e, GET_ERROR(142)],
    ['deleteResource', [1], 'set', 0x8f, SET_ERROR(143)],
    ['getResourceAvailability', [], 'get', 0x90, GET_ERROR(144)],
  ];
  for (const [method, args, direction, id, message] of cases) {
    if (direction) pad.fault(PAD, direction, id, EIO);
    try {
      assert.throws(() => device[method](...args), { name: 'Error', message }, `${method} ${direction}:${id}`);
    } finally {
      pad.faultClear(PAD);
    }
  }
  // A failed chunk ends the upload: the later chunks are not sent.
  pad.fault(PAD, 'set', 0x8e, EIO);
  pad.logClear(PAD);
  assert.throws(() => device.setResource({ ...RESOURCE, data: bytesOf(2049) }), { message: SET_ERROR(142) });
  assert.deepEqual(sets(pad).filter((e) => e.reportId === 0x8e).map((e) => e.error), [EIO]);
}));

// ---- wrong arguments --------------------------------------------------------------

const ARRAYS = 'Indexes regions and screensNext must be set and an array of dynamic and equal length.';
const ELEMENTS = 'Detected a non-numeric value in regions or screensNext array.';

test('setScreen() and modifyScreen() refuse wrong arguments and send nothing', withPad((device, pad) => {
  const many = Array.from({ length: 101 }, () => 1);
  assertArgumentCases(device, pad, 'setScreen', [
    ['no argument', [], 'Missing required argument: screen'],
    ['a number', [2], 'Argument 1 must be an object.'],
    ...wrap(prefixCases(SCREEN, [...rows(NUMERIC, ['number']),
      ['resetTimeoutOnActivity', 'Index resetTimeoutOnActivity must be set and a boolean.'],
      ...rows(NUMERIC, ['timeout', 'timeoutScreenNext', ...reservedKeys(1, 14)]), ['regions', ARRAYS]])),
    ...wrap([
      ['arrays of lengths 2 and 1', { ...SCREEN, regions: [3, 4], screensNext: [2] }, ARRAYS],
      ['no screensNext', { ...SCREEN, screensNext: undefined }, ARRAYS],
      ['regions a string', { ...SCREEN, regions: 'abc', screensNext: [1, 2, 3] }, ARRAYS],
      ['a string in regions', { ...SCREEN, regions: [3, '4'], screensNext: [1, 2] }, ELEMENTS],
      ['null in screensNext', { ...SCREEN, regions: [3, 4], screensNext: [1, null] }, ELEMENTS],
      ['101 entries', { ...SCREEN, regions: many, screensNext: many },
        'Indexes regions and screensNext must hold at most 100 entries.'],
      ['reset flag given as 1', { ...SCREEN, resetTimeoutOnActivity: 1 },
        'Index resetTimeoutOnActivity must be set and a boolean.'],
    ]),
  ]);
  assertArgumentCases(device, pad, 'modifyScreen', [
    ['no argument', [], 'Missing required argument: params'],
    ['a string', ['edit'], 'Argument 1 must be an object.'],
    ...wrap(prefixCases(EDIT, rows(NUMERIC, [...reservedKeys(1, 6), 'screen']))),
    ...wrap([
      ['add without region', { ...EDIT, add: {} }, keyMessage('region', NUMERIC)],
      ['add without nextScreen', { ...EDIT, add: { region: 1 } }, keyMessage('nextScreen', NUMERIC)],
      ['delete without region', { ...EDIT, delete: { region: '1' } }, keyMessage('region', NUMERIC)],
      ['timeout without timeout', { ...EDIT, timeout: {} }, keyMessage('timeout', NUMERIC)],
      ['timeout without timeoutScreenNext', { ...EDIT, timeout: { timeout: 1 } },
        keyMessage('timeoutScreenNext', NUMERIC)],
      // A part whose read throws is not taken for a missing part: the call ends there.
      ...['add', 'delete', 'timeout'].map((key) => [`${key} read throws`,
        Object.defineProperty({ ...EDIT }, key, { get() { throw Symbol(key); } }), `Index ${key} must be set.`]),
    ]),
  ]);
}));

test('index and action methods refuse wrong arguments and send nothing', withPad((device, pad) => {
  for (const method of ['setScreenIndex', 'deleteScreen', 'setActiveScreen', 'setResourceIndex', 'deleteResource']) {
    assertArgumentCases(device, pad, method, [
      ['no argument', [], 'Missing required argument: index'],
      ['a string', ['1'], 'Argument 1 must be a number.'],
      ['null', [null], 'Argument 1 must be a number.'],
    ]);
  }
  const ACTION = 'Action must be set and a string: DISCARD, SAVE, or FACTORY_DEFAULTS.';
  assertArgumentCases(device, pad, 'saveScreensRegions', [
    ['no argument', [], 'Missing required argument: action'],
    ['lower case', ['save'], ACTION], ['a number', [1], ACTION], ['trailing space', ['SAVE '], ACTION],
    ['undefined', [undefined], ACTION], ['a NUL after the name', ['SAVE\0'], ACTION],
    ['U+0153 for S', ['\u0153AVE'], ACTION],
  ]);
}));

test('setResource() refuses wrong arguments and sends nothing', withPad((device, pad) => {
  const TYPE = 'Index type must be a string: GRAPHIC, TEXT, INVALID.';
  const DATA = 'Index data must be set and an array of dynamic length.';
  const NON_NUMERIC = 'Detected a non-numeric value in data array.';
  const sparse = (length) => { const array = []; array.length = length; return array; };
  const valid = { ...RESOURCE, data: [1, 2, 3] };
  const late = bytesOf(1500);
  late[1400] = 'x';
  assertArgumentCases(device, pad, 'setResource', [
    ['no argument', [], 'Missing required argument: resource'],
    ['a number', [1], 'Argument 1 must be an object.'],
    ...wrap(prefixCases(valid, [...rows(NUMERIC, ['number', 'size', 'crc', ...reservedKeys(1, 8)]), ['type', TYPE],
      ['data', DATA]])),
    ...wrap([
      ['type in lower case', { ...valid, type: 'graphic' }, TYPE],
      ['type as a number', { ...valid, type: 1 }, TYPE],
      ['type with U+0154 for T', { ...valid, type: '\u0154EXT' }, TYPE],
      ['type with a NUL after it', { ...valid, type: 'TEXT\0' }, TYPE],
      ['data a string', { ...valid, data: 'abc' }, DATA],
      ['data a Buffer', { ...valid, data: Buffer.from([1, 2]) }, DATA],
      ['a string element', { ...valid, data: [1, '2'] }, NON_NUMERIC],
      // An upload of nothing would change nothing in the pad, yet report success.
      ['no data', { ...valid, data: [] }, EMPTY],
      ['more data than a resource can hold', { ...valid, data: sparse(RESOURCE_SIZE_MAX + 1) },
        TOO_LONG(RESOURCE_SIZE_MAX + 1)],
      // Checked before the first chunk, so no partial resource reaches the pad.
      ['a bad element in the second chunk', { ...valid, data: late }, NON_NUMERIC],
    ]),
  ]);
}));
