// Region methods of Device, both protocol generations: the region list
// (0x6E-0x73, 0x65) and the device regions (0x96, 0x98, 0x99, 0xAA), through
// the driver against the virtual pad (16 regions, captions of 20 bytes).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon } = require('./helpers.js');
const {
  PAD, EIO, GET_ERROR, SET_ERROR, withPad, sent, assertExactObject, le16, le32, text, zeros,
  NUMERIC, NUMBER, BOOLEAN, STRING, keyMessage, prefixCases, rows, reservedKeys, colorCases, COLOR_OBJECT,
  assertArgumentCases, wrap,
} = require('./regions-common.js');

const C = 20;

// ---- region list ------------------------------------------------------------------

// Report 0x70 as the wire table lays it out: the block, caption field C + 1 bytes.
function setRegionWire({ number, type, flags, reserved1, reserved2, coords, fg, bg, specific, caption = [] }) {
  return [0x70, number, type, flags, reserved1, ...le32(reserved2), ...coords.flatMap(le16), ...fg, ...bg,
    ...specific, ...caption, ...zeros(C + 1 - caption.length)];
}

const REGION = {
  regionNumber: 0x103, acceptTouch: true, decode: false, visible: true, inUse: true, hasFrame: true,
  reserved1: 0x1ab, reserved2: 0x89abcdef, x1: 0x10005, x2: 200, y1: 1, y2: 60,
  colorForeground: { red: 0x11, green: 0x22, blue: 0x33, alpha: 0x44 },
  colorBackground: { red: 0x55, green: 0x66, blue: 0x77, alpha: 0x188 },
};
const REGION_WIRE = {
  number: 3, flags: 0x1d, reserved1: 0xab, reserved2: 0x89abcdef, coords: [5, 200, 1, 60],
  fg: [0x11, 0x22, 0x33, 0x44], bg: [0x55, 0x66, 0x77, 0x88],
};
const CONTAINER = { ...REGION, type: 'CONTAINER', inkEnable: true, containerReserved1: 2, containerReserved2: 0x55,
  containerReserved3: 0x1234 };
const LINE = { ...REGION, type: 'LINE', parent: 2, width: 3, lineReserved: 0x1234 };
const BUTTON = { ...REGION, type: 'BUTTON', parent: 1, enable: true, highlightOnSelect: false, clearOnSelect: true,
  buttonReserved: 0x0102, caption: 'Sign here' };

test('setRegion() sends report 0x70 with each type\'s bytes', withPad((device, pad) => {
  const long = 'ABCDEFGHIJKLMNOPQRSTUVWXY';
  const cases = [
    ['container (16-bit reserved goes out as its low byte)', CONTAINER,
      { type: 0, specific: [1 | 2 << 1, 0x55, 0x34, 0] }],
    ['line', LINE, { type: 2, specific: [2, 3, 0x34, 0] }],
    ['button', BUTTON, { type: 1, specific: [1, 1 | 4, 0x02, 0], caption: [...Buffer.from('Sign here')] }],
    ['button whose caption is longer than C', { ...BUTTON, caption: long },
      { type: 1, specific: [1, 5, 0x02, 0], caption: [...Buffer.from(long.slice(0, C))] }],
    // One byte per character: U+0000 to U+00FF are bytes 0x00 to 0xFF.
    ['button whose caption has characters up to U+00FF', { ...BUTTON, caption: 'Caf\u00e9 \u00ff\u0080' },
      { type: 1, specific: [1, 5, 0x02, 0], caption: [0x43, 0x61, 0x66, 0xe9, 0x20, 0xff, 0x80] }],
    // A character past the 100 that are taken is cut off, not refused.
    ['button whose caption has U+20AC past 100 characters', { ...BUTTON, caption: `${'A'.repeat(100)}\u20ac` },
      { type: 1, specific: [1, 5, 0x02, 0], caption: Array(C).fill(0x41) }],
    ['NULL needs no type-specific key', { ...REGION, type: 'NULL' }, { type: 255, specific: [0, 0, 0, 0] }],
  ];
  for (const [what, region, wire] of cases) {
    pad.logClear(PAD);
    assert.equal(device.setRegion(region), undefined, what);
    assert.deepEqual(sent(pad, 0x70), [setRegionWire({ ...REGION_WIRE, ...wire })], what);
  }
}));

test('updateRegion(), deleteRegion(), saveRegions() and setPrimaryRegion() send their two- and twelve-byte reports',
  withPad((device, pad) => {
    const update = {
      regionNumber: 4, functionEnable: true, visible: true, reserved1: 9, reserved2: 0x01020304,
      colorForeground: { red: 1, green: 2, blue: 3, alpha: 4 },
    };
    const cases = [
      [() => device.updateRegion(update), 0x71, [0x71, 4, 0x03, 9, 1, 2, 3, 4, 4, 3, 2, 1]],
      [() => device.updateRegion({ ...update, functionEnable: false, reserved2: -1 }), 0x71,
        [0x71, 4, 0x02, 9, 1, 2, 3, 4, 0xff, 0xff, 0xff, 0xff]],
      [() => device.deleteRegion(5), 0x72, [0x72, 5]],
      [() => device.deleteRegion(258), 0x72, [0x72, 2]],
      [() => device.saveRegions(true), 0x73, [0x73, 1]],
      [() => device.saveRegions(false), 0x73, [0x73, 0]],
      [() => device.setPrimaryRegion(0x107), 0x65, [0x65, 7]],
    ];
    for (const [call, id, bytes] of cases) {
      pad.logClear(PAD);
      assert.equal(call(), undefined, String(call));
      assert.deepEqual(sent(pad, id), [bytes], String(call));
    }
  }));

// Named fields of region K of the list `table` (region, default_region).
function regionFields(table, k, values) {
  return Object.fromEntries(Object.entries(values).map(([name, value]) => [`${table}.${k}.${name}`, value]));
}
const commonFields = (number, type, more) => ({
  number, type, accepts_touch: 1, decode: 1, visible: 1, in_use: 1, has_frame: 0, reserved1: 7, reserved2: 0xdeadbeef,
  x1: 10, x2: 100, y1: 20, y2: 40, fg_red: 1, fg_green: 2, fg_blue: 3, fg_alpha: 4, bg_red: 5, bg_green: 6,
  bg_blue: 7, bg_alpha: 8, ...more,
});
const commonObject = (regionNumber, more) => ({
  regionNumber, acceptTouch: true, decode: true, visible: true, inUse: true, hasFrame: false, reserved1: 7,
  reserved2: 0xdeadbeef, x1: 10, x2: 100, y1: 20, y2: 40,
  colorForeground: { red: 1, green: 2, blue: 3, alpha: 4 }, colorBackground: { red: 5, green: 6, blue: 7, alpha: 8 },
  ...more,
});

const LIST_FIELDS = {
  ...regionFields('region', 10, commonFields(10, 1, {
    parent: 1, enable: 1, highlight_on_select: 0, clear_on_select: 1, button_reserved: 0x0304, caption: 'Press-me' })),
  ...regionFields('region', 11, commonFields(11, 2, {
    accepts_touch: 0, has_frame: 1, reserved2: 1, parent: 10, width: 2, line_reserved: 0xabcd })),
  ...regionFields('region', 12, commonFields(12, 7, { decode: 0, reserved1: 255 })),
  ...regionFields('region', 13, commonFields(13, 0, {
    ink_enable: 1, container_reserved1: 3, container_reserved2: 0x44, container_reserved3: 0xbeef })),
};

test('getRegions() returns every region of the list as its exact region object',
  withPad({ fields: LIST_FIELDS }, (device) => {
    const regions = device.getRegions();
    assert.equal(regions.length, 16);
    assertExactObject(regions[9], commonObject(10, {
      type: 'BUTTON', parent: 1, enable: true, highlightOnSelect: false, clearOnSelect: true, buttonReserved: 0x0304,
      caption: 'Press-me' }), 'button');
    assertExactObject(regions[10], commonObject(11, {
      acceptTouch: false, hasFrame: true, reserved2: 1, type: 'LINE', parent: 10, width: 2, lineReserved: 0xabcd }),
    'line');
    assertExactObject(regions[11], commonObject(12, { decode: false, reserved1: 255, type: 'UNKNOWN' }),
      'type 7 ends with its type');
    // inkEnable comes back as a number, though setRegion takes a boolean.
    assertExactObject(regions[12], commonObject(13, {
      type: 'CONTAINER', inkEnable: 1, containerReserved1: 3, containerReserved2: 0x44, containerReserved3: 0xbeef }),
    'container');
  }));

test('getDefaultRegions() returns the pad\'s default table',
  withPad({ fields: regionFields('default_region', 2, commonFields(2, 1, {
    parent: 0, enable: 0, highlight_on_select: 1, clear_on_select: 0, button_reserved: 9, caption: 'Default' })) },
  (device) => {
    const regions = device.getDefaultRegions();
    assert.equal(regions.length, 16);
    // Region 1 of the defaults: an inking container over the 240 x 64 display, white on black.
    assertExactObject(regions[0], {
      regionNumber: 1, acceptTouch: true, decode: false, visible: true, inUse: true, hasFrame: false, reserved1: 0,
      reserved2: 0, x1: 0, x2: 239, y1: 0, y2: 63, colorForeground: { red: 255, green: 255, blue: 255, alpha: 255 },
      colorBackground: { red: 0, green: 0, blue: 0, alpha: 255 }, type: 'CONTAINER', inkEnable: 1,
      containerReserved1: 0, containerReserved2: 0, containerReserved3: 0 }, 'default region 1');
    assertExactObject(regions[1], commonObject(2, {
      type: 'BUTTON', parent: 0, enable: false, highlightOnSelect: true, clearOnSelect: false, buttonReserved: 9,
      caption: 'Default' }), 'default region 2');
    assert.deepEqual(regions.slice(2).map((r) => [r.regionNumber, r.type]),
      Array.from({ length: 14 }, (_, i) => [i + 3, 'NULL']));
  }));

// ---- device regions ---------------------------------------------------------------

// Report 0x98 as the wire table lays it out: C + 34 bytes.
function deviceWire({ number, type, flags, reserved, coords, fg, bg, specific, tail = [] }) {
  return [0x98, number, type, flags, ...reserved, ...coords.flatMap(le16), ...fg, ...bg, ...specific, ...tail,
    ...zeros(C + 1 - tail.length)];
}

const DEVICE_WIRE = {
  number: 5, flags: 0x47, reserved: [1, 2, 3, 4, 5, 6, 7, 8, 9], coords: [3, 0x1234, 7, 63],
  fg: [0x11, 0x22, 0x33, 0x44], bg: [1, 2, 3, 4],
};
const deviceObject = (more) => ({
  regionNumber: 5, acceptTouch: true, decode: true, hasFrame: true, outputToHost: true, reserved1: 1, reserved2: 2,
  reserved3: 3, reserved4: 4, reserved5: 5, reserved6: 6, reserved7: 7, reserved8: 8, reserved9: 9, x1: 3,
  x2: 0x1234, y1: 7, y2: 63, colorForeground: { red: 0x11, green: 0x22, blue: 0x33, alpha: 0x44 },
  colorBackground: { red: 1, green: 2, blue: 3, alpha: 4 }, ...more,
});

test('getDeviceRegion() returns the region the pad answers as its exact device-region object',
  withPad({ images: [0x98] }, (device, pad) => {
    const cases = [
      ['container', { type: 0, specific: [2, 3, 7, 9] },
        { type: 'CONTAINER', inkEnable: 1, inkWidth: 3, containerReserved1: 7, containerReserved2: 9 }],
      ['line', { type: 2, specific: [4, 5, 6, 7] },
        { type: 'LINE', width: 5, lineReserved1: 4, lineReserved2: 6, lineReserved3: 7 }],
      ['button showing resources', { type: 1, specific: [0x1f, 1, 2, 3], tail: [7, 8] },
        { type: 'BUTTON', enable: true, highlightOnSelect: true, clearOnSelect: true, confirmOnSelect: true,
          useResource: true, buttonReserved1: 1, buttonReserved2: 2, buttonReserved3: 3, resourceNormal: 7,
          resourceSelected: 8 }],
      ['button showing its caption', { type: 1, specific: [0x05, 0, 0, 0], tail: [...Buffer.from('Tap')] },
        { type: 'BUTTON', enable: true, highlightOnSelect: false, clearOnSelect: true, confirmOnSelect: false,
          useResource: false, buttonReserved1: 0, buttonReserved2: 0, buttonReserved3: 0, caption: 'Tap' }],
      ['graphic, right and centred', { type: 3, specific: [4, 9, 0x81, 6] },
        { type: 'GRAPHIC', graphicResource: 9, graphicReserved1: 4, graphicReserved2: 6,
          horizontalJustification: 'RIGHT', verticalJustification: 'CENTER' }],
      ['graphic, centred and at the bottom', { type: 3, specific: [0, 1, 0x18, 0] },
        { type: 'GRAPHIC', graphicResource: 1, graphicReserved1: 0, graphicReserved2: 0,
          horizontalJustification: 'CENTER', verticalJustification: 'BOTTOM' }],
      ['text with nibbles 5: left and top', { type: 4, specific: [2, 5, 3, 0x55] },
        { type: 'TEXT', textResource: 5, textReserved1: 2, fontNumber: 3, horizontalJustification: 'LEFT',
          verticalJustification: 'TOP' }],
      ['type 9 ends with its type', { type: 9, specific: [1, 2, 3, 4] }, { type: 'UNKNOWN' }],
      ['no region', { type: 255, specific: [0, 0, 0, 0] }, { type: 'NULL' }],
    ];
    for (const [what, wire, expected] of cases) {
      pad.image(PAD, 0x98, Buffer.from(deviceWire({ ...DEVICE_WIRE, ...wire })));
      assertExactObject(device.getDeviceRegion(), deviceObject(expected), what);
    }
    // Flags are bits 0, 1, 2 and 6 of byte 3; the others mean nothing.
    pad.image(PAD, 0x98, Buffer.from(deviceWire({ ...DEVICE_WIRE, flags: 0xba, type: 255, specific: [0, 0, 0, 0] })));
    const flags = device.getDeviceRegion();
    assert.deepEqual([flags.acceptTouch, flags.decode, flags.hasFrame, flags.outputToHost], [false, true, false, false]);
  }));

const DEVICE_REGION = {
  regionNumber: 0x104, acceptTouch: true, decode: false, hasFrame: true, outputToHost: true,
  reserved1: 1, reserved2: 2, reserved3: 3, reserved4: 4, reserved5: 5, reserved6: 6, reserved7: 7, reserved8: 8,
  reserved9: 0x109, x1: 3, x2: 0x1234, y1: 7, y2: 0x1003f,
  colorForeground: { red: 0x11, green: 0x22, blue: 0x33, alpha: 0x44 },
  colorBackground: { red: 1, green: 2, blue: 3, alpha: 4 },
};
const DEVICE_REGION_WIRE = { ...DEVICE_WIRE, number: 4, flags: 0x45 };
const BUTTON_FLAGS = { enable: true, highlightOnSelect: false, clearOnSelect: true, confirmOnSelect: true,
  buttonReserved1: 1, buttonReserved2: 2, buttonReserved3: 3 };
const DEVICE_TYPES = {
  CONTAINER: { type: 'CONTAINER', inkEnable: true, inkWidth: 3, containerReserved1: 7, containerReserved2: 0x109 },
  LINE: { type: 'LINE', width: 5, lineReserved1: 4, lineReserved2: 6, lineReserved3: 7 },
  RESOURCE_BUTTON: { type: 'BUTTON', ...BUTTON_FLAGS, useResource: true, resourceNormal: 7, resourceSelected: 8 },
  CAPTION_BUTTON: { type: 'BUTTON', ...BUTTON_FLAGS, useResource: false, caption: 'Tap here' },
  GRAPHIC: { type: 'GRAPHIC', graphicResource: 9, graphicReserved1: 4, graphicReserved2: 6,
    horizontalJustification: 'RIGHT', verticalJustification: 'CENTER' },
  TEXT: { type: 'TEXT', fontNumber: 3, textResource: 5, textReserved1: 2, horizontalJustification: 'CENTER',
    verticalJustification: 'BOTTOM' },
};

test('setDeviceRegion() sends report 0x98 with each type\'s bytes', withPad((device, pad) => {
  const long = 'abcdefghijklmnopqrstuvwxy';
  const cases = [
    ['container', DEVICE_TYPES.CONTAINER, { type: 0, specific: [1, 3, 7, 9] }],
    ['line', DEVICE_TYPES.LINE, { type: 2, specific: [4, 5, 6, 7] }],
    ['button showing resources needs no caption', DEVICE_TYPES.RESOURCE_BUTTON,
      { type: 1, specific: [0x1d, 1, 2, 3], tail: [7, 8] }],
    ['button showing its caption needs no resource numbers', DEVICE_TYPES.CAPTION_BUTTON,
      { type: 1, specific: [0x0d, 1, 2, 3], tail: [...Buffer.from('Tap here')] }],
    ['caption cut to C bytes', { ...DEVICE_TYPES.CAPTION_BUTTON, caption: long },
      { type: 1, specific: [0x0d, 1, 2, 3], tail: [...Buffer.from(long.slice(0, C))] }],
    ['graphic', DEVICE_TYPES.GRAPHIC, { type: 3, specific: [4, 9, 0x81, 6] }],
    ['text', DEVICE_TYPES.TEXT, { type: 4, specific: [2, 5, 3, 0x18] }],
    ['text, left and top', { ...DEVICE_TYPES.TEXT, horizontalJustification: 'LEFT', verticalJustification: 'TOP' },
      { type: 4, specific: [2, 5, 3, 0] }],
    ['NULL', { type: 'NULL' }, { type: 255, specific: [0, 0, 0, 0] }],
  ];
  for (const [what, specific, wire] of cases) {
    pad.logClear(PAD);
    assert.equal(device.setDeviceRegion({ ...DEVICE_REGION, ...specific }), undefined, what);
    assert.deepEqual(sent(pad, 0x98), [deviceWire({ ...DEVICE_REGION_WIRE, ...wire })], what);
  }
}));

test('getDeviceRegions() sets the region index to 1 and reads regionCount regions in a row',
  withPad({ fields: { 'screen_region_info.region_count': 3 } }, (device, pad) => {
    const written = [
      { ...DEVICE_REGION, regionNumber: 1, ...DEVICE_TYPES.RESOURCE_BUTTON },
      { ...DEVICE_REGION, regionNumber: 2, ...DEVICE_TYPES.GRAPHIC },
      { ...DEVICE_REGION, regionNumber: 3, ...DEVICE_TYPES.CAPTION_BUTTON },
    ];
    for (const region of written) device.setDeviceRegion(region);
    pad.field(PAD, 'region_index.index', 9);
    pad.logClear(PAD);
    const regions = device.getDeviceRegions();
    const base = (regionNumber) => ({ ...deviceObject({}), regionNumber, decode: false, reserved9: 9 });
    assertExactObject(regions, [
      { ...base(1), type: 'BUTTON', enable: true, highlightOnSelect: false, clearOnSelect: true, confirmOnSelect: true,
        useResource: true, buttonReserved1: 1, buttonReserved2: 2, buttonReserved3: 3, resourceNormal: 7,
        resourceSelected: 8 },
      { ...base(2), ...DEVICE_TYPES.GRAPHIC },
      { ...base(3), type: 'BUTTON', enable: true, highlightOnSelect: false, clearOnSelect: true, confirmOnSelect: true,
        useResource: false, buttonReserved1: 1, buttonReserved2: 2, buttonReserved3: 3, caption: 'Tap here' },
    ], 'the three regions');
    const exchanges = pad.log(PAD).filter((e) => e.reportId !== 0x0d).map((e) => `${e.direction}:${e.reportId}`);
    assert.deepEqual(exchanges, ['get:170', 'set:150', 'get:152', 'get:152', 'get:152']);
    assert.deepEqual(sent(pad, 0x96), [[0x96, 1]]);
    assert.equal(pad.fieldGet(PAD, 'region_index.index'), '4', 'each read moved the index on');

    pad.field(PAD, 'screen_region_info.region_count', 0);
    assert.deepEqual(device.getDeviceRegions(), []);
  }));

test('region, index and delete methods of device regions', withPad({ fields: { 'region_index.index': 7 } },
  (device, pad) => {
    assert.equal(device.getRegionIndex(), 7);
    pad.field(PAD, 'region_index.index', 255);
    assert.equal(device.getRegionIndex(), 255);
    const cases = [
      [() => device.setRegionIndex(0x105), 0x96, [0x96, 5]],
      [() => device.deleteDeviceRegion(16), 0x99, [0x99, 16]],
      [() => device.deleteDeviceRegion(0x201), 0x99, [0x99, 1]],
    ];
    for (const [call, id, bytes] of cases) {
      pad.logClear(PAD);
      assert.equal(call(), undefined, String(call));
      assert.deepEqual(sent(pad, id), [bytes], String(call));
    }
    assert.equal(pad.fieldGet(PAD, 'region_index.index'), '5');
  }));

// ---- failures ---------------------------------------------------------------------

test('library failures throw the last-error text', withPad((device, pad) => {
  const OUT_OF_BOUNDS = 'Region number out of bounds.';
  const cases = [
    ['getRegions', [], 'get', 0x6e, GET_ERROR(110)],
    ['getDefaultRegions', [], 'get', 0x6f, GET_ERROR(111)],
    ['setRegion', [CONTAINER], 'set', 0x70, SET_ERROR(112)],
    ['setRegion', [{ ...CONTAINER, regionNumber: 17 }], null, 0,
      'Region number was out of bounds, min: 1, max: 16, specified: 17\n'],
    ['updateRegion', [{ regionNumber: 2, functionEnable: true, visible: true, reserved1: 0, reserved2: 0,
      colorForeground: { red: 0, green: 0, blue: 0, alpha: 0 } }], 'set', 0x71, SET_ERROR(113)],
    ['updateRegion', [{ regionNumber: 0, functionEnable: true, visible: true, reserved1: 0, reserved2: 0,
      colorForeground: { red: 0, green: 0, blue: 0, alpha: 0 } }], null, 0, OUT_OF_BOUNDS],
    ['deleteRegion', [2], 'set', 0x72, SET_ERROR(114)],
    ['deleteRegion', [256], null, 0, OUT_OF_BOUNDS],
    ['saveRegions', [true], 'set', 0x73, SET_ERROR(115)],
    ['setPrimaryRegion', [1], 'set', 0x65, SET_ERROR(101)],
    ['getRegionIndex', [], 'get', 0x96, GET_ERROR(150)],
    ['setRegionIndex', [1], 'set', 0x96, SET_ERROR(150)],
    ['getDeviceRegion', [], 'get', 0x98, GET_ERROR(152)],
    ['getDeviceRegions', [], 'get', 0xaa, GET_ERROR(170)],
    ['getDeviceRegions', [], 'set', 0x96, SET_ERROR(150)],
    ['getDeviceRegions', [], 'get', 0x98, GET_ERROR(152)],
    ['setDeviceRegion', [{ ...DEVICE_REGION, type: 'NULL' }], 'set', 0x98, SET_ERROR(152)],
    ['deleteDeviceRegion', [3], 'set', 0x99, SET_ERROR(153)],
    ['deleteDeviceRegion', [17], null, 0, OUT_OF_BOUNDS],
  ];
  for (const [method, args, direction, id, message] of cases) {
    if (direction) pad.fault(PAD, direction, id, EIO);
    try {
      assert.throws(() => device[method](...args), { name: 'Error', message }, `${method} ${direction}:${id}`);
    } finally {
      pad.faultClear(PAD);
    }
  }
}));

test('a Device that wraps no pad throws before any call', () => {
  const empty = new addon.Device();
  for (const method of ['getRegions', 'setRegion', 'getDeviceRegions', 'setRegionIndex']) {
    assert.throws(() => empty[method]({}), {
      message: 'This Device wraps no pad: use the Device objects that DeviceManager.getAttachedDevices() returns.',
    }, method);
  }
});

// ---- wrong arguments --------------------------------------------------------------

const CAPTION_CHARACTER = (character, position) => 'Index caption must be a string of characters U+0000 to ' +
  `U+00FF, one byte each: ${character} at position ${position} is not.`;
const REGION_TYPE = 'Index type must be set and a string: CONTAINER, LINE, BUTTON, NULL';
const DEVICE_TYPE = 'Index type must be set and a string: CONTAINER, LINE, BUTTON, GRAPHIC, TEXT, NULL';
const colorRows = [['colorForeground', COLOR_OBJECT('colorForeground')],
  ['colorBackground', COLOR_OBJECT('colorBackground')]];

const REGION_KEYS = [
  ...rows(NUMERIC, ['regionNumber']), ...rows(BOOLEAN, ['acceptTouch', 'decode', 'visible', 'inUse', 'hasFrame']),
  ...rows(NUMERIC, ['reserved1', 'reserved2', 'x1', 'x2', 'y1', 'y2']), ...colorRows, ['type', REGION_TYPE],
];
const REGION_TYPE_KEYS = [
  [CONTAINER, [...rows(BOOLEAN, ['inkEnable']),
    ...rows(NUMBER, ['containerReserved1', 'containerReserved2', 'containerReserved3'])]],
  [LINE, rows(NUMBER, ['parent', 'width', 'lineReserved'])],
  [BUTTON, [...rows(NUMBER, ['parent']), ...rows(BOOLEAN, ['enable', 'highlightOnSelect', 'clearOnSelect']),
    ...rows(NUMBER, ['buttonReserved']), ...rows(STRING, ['caption'])]],
];

// Prefix cases of the type-specific keys: every common key and the type present.
function typeCases(valid, keys, common) {
  const base = Object.fromEntries(common.map(([key]) => [key, valid[key]]));
  return prefixCases(valid, keys).map(([what, partial, message]) => [what, { ...base, ...partial }, message]);
}

test('setRegion() and updateRegion() refuse wrong arguments with their messages and send nothing',
  withPad((device, pad) => {
    const notObject = 'Argument 1 must be an object containing a region.';
    assertArgumentCases(device, pad, 'setRegion', [
      ['no argument', [], notObject], ['a number', [3], notObject], ['a string', ['region'], notObject],
      ['null', [null], notObject],
      ...wrap(prefixCases(CONTAINER, REGION_KEYS)),
      ...REGION_TYPE_KEYS.flatMap(([valid, keys]) => wrap(typeCases(valid, keys, REGION_KEYS))),
      ...wrap(colorCases(CONTAINER, 'colorForeground')), ...wrap(colorCases(CONTAINER, 'colorBackground')),
      ...wrap([
        ['acceptTouch given as 1', { ...CONTAINER, acceptTouch: 1 }, keyMessage('acceptTouch', BOOLEAN)],
        ['inkEnable given as 1', { ...CONTAINER, inkEnable: 1 }, keyMessage('inkEnable', BOOLEAN)],
        ['regionNumber as a string', { ...CONTAINER, regionNumber: '3' }, keyMessage('regionNumber', NUMERIC)],
        ['x1 as a boolean', { ...CONTAINER, x1: true }, keyMessage('x1', NUMERIC)],
        ['type GRAPHIC', { ...REGION, type: 'GRAPHIC' }, REGION_TYPE],
        ['type in lower case', { ...REGION, type: 'container' }, REGION_TYPE],
        ['type as a number', { ...REGION, type: 0 }, REGION_TYPE],
        ['type with U+014C for L', { ...REGION, type: '\u014cINE' }, REGION_TYPE],
        ['type with a NUL after it', { ...REGION, type: 'NULL\0' }, REGION_TYPE],
        ['caption as a number', { ...BUTTON, caption: 5 }, keyMessage('caption', STRING)],
        ['caption with the euro sign', { ...BUTTON, caption: 'Pay 5 \u20ac' }, CAPTION_CHARACTER('U+20AC', 6)],
        ['parent as a string', { ...LINE, parent: '2' }, keyMessage('parent', NUMBER)],
      ]),
    ]);

    const notUpdate = 'Argument 1 must be an object containing region update settings.';
    const update = { regionNumber: 4, functionEnable: true, visible: false, reserved1: 0, reserved2: 0,
      colorForeground: { red: 1, green: 2, blue: 3, alpha: 4 } };
    assertArgumentCases(device, pad, 'updateRegion', [
      ['no argument', [], notUpdate], ['a boolean', [true], notUpdate],
      ...wrap(prefixCases(update, [...rows(NUMERIC, ['regionNumber']), ...rows(BOOLEAN, ['functionEnable', 'visible']),
        ...rows(NUMERIC, ['reserved1', 'reserved2']), colorRows[0]])),
      ...wrap(colorCases(update, 'colorForeground')),
    ]);
  }));

test('setDeviceRegion() refuses wrong arguments with its messages and sends nothing', withPad((device, pad) => {
  const notObject = 'Argument 1 must be an object containing a region.';
  const CONTAINER_REGION = { ...DEVICE_REGION, ...DEVICE_TYPES.CONTAINER };
  const common = [
    ...rows(NUMERIC, ['regionNumber']), ...rows(BOOLEAN, ['acceptTouch', 'decode', 'hasFrame', 'outputToHost']),
    ...rows(NUMERIC, [...reservedKeys(1, 9), 'x1', 'x2', 'y1', 'y2']), ...colorRows, ['type', DEVICE_TYPE],
  ];
  const buttonHead = [...rows(BOOLEAN, ['enable', 'highlightOnSelect', 'clearOnSelect', 'confirmOnSelect']),
    ...rows(NUMBER, ['buttonReserved1', 'buttonReserved2', 'buttonReserved3']), ...rows(BOOLEAN, ['useResource'])];
  const justification = rows(STRING, ['horizontalJustification', 'verticalJustification']);
  const byType = [
    [DEVICE_TYPES.CONTAINER, [...rows(BOOLEAN, ['inkEnable']),
      ...rows(NUMBER, ['inkWidth', 'containerReserved1', 'containerReserved2'])]],
    [DEVICE_TYPES.LINE, rows(NUMBER, ['width', 'lineReserved1', 'lineReserved2', 'lineReserved3'])],
    [DEVICE_TYPES.RESOURCE_BUTTON, [...buttonHead, ...rows(NUMBER, ['resourceNormal', 'resourceSelected'])]],
    [DEVICE_TYPES.CAPTION_BUTTON, [...buttonHead, ...rows(STRING, ['caption'])]],
    [DEVICE_TYPES.GRAPHIC, [...rows(NUMBER, ['graphicResource', 'graphicReserved1', 'graphicReserved2']),
      ...justification]],
    [DEVICE_TYPES.TEXT, [...rows(NUMBER, ['fontNumber', 'textResource', 'textReserved1']), ...justification]],
  ];
  const HORIZONTAL = 'Horizontal Justification must be one of the following: RIGHT, CENTER, LEFT';
  const VERTICAL = 'Vertical Justification must be one of the following: BOTTOM, CENTER, TOP';
  const text = { ...DEVICE_REGION, ...DEVICE_TYPES.TEXT };
  assertArgumentCases(device, pad, 'setDeviceRegion', [
    ['no argument', [], notObject], ['a number', [4], notObject],
    ...wrap(prefixCases(CONTAINER_REGION, common)),
    ...byType.flatMap(([specific, keys]) => wrap(typeCases({ ...DEVICE_REGION, ...specific }, keys, common))),
    ...wrap(colorCases(CONTAINER_REGION, 'colorForeground')), ...wrap(colorCases(CONTAINER_REGION, 'colorBackground')),
    ...wrap([
      ['outputToHost given as 0', { ...CONTAINER_REGION, outputToHost: 0 }, keyMessage('outputToHost', BOOLEAN)],
      ['type in lower case', { ...DEVICE_REGION, type: 'text' }, DEVICE_TYPE],
      ['type UNKNOWN', { ...DEVICE_REGION, type: 'UNKNOWN' }, DEVICE_TYPE],
      ['horizontal MIDDLE', { ...text, horizontalJustification: 'MIDDLE' }, HORIZONTAL],
      ['horizontal with U+0152 for R', { ...text, horizontalJustification: '\u0152IGHT' }, HORIZONTAL],
      ['vertical with a NUL after it', { ...text, verticalJustification: 'TOP\0' }, VERTICAL],
      ['type with U+0154 for T', { ...DEVICE_REGION, type: '\u0154EXT' }, DEVICE_TYPE],
      ['caption with a character beyond U+FFFF', { ...DEVICE_REGION, ...DEVICE_TYPES.CAPTION_BUTTON,
        caption: 'OK \ud83d\udc4d' }, CAPTION_CHARACTER('U+1F44D', 3)],
      ['caption with a lone surrogate', { ...DEVICE_REGION, ...DEVICE_TYPES.CAPTION_BUTTON, caption: '\udfff' },
        CAPTION_CHARACTER('U+DFFF', 0)],
      ['horizontal in lower case', { ...text, horizontalJustification: 'right' }, HORIZONTAL],
      ['horizontal as a number', { ...text, horizontalJustification: 8 }, keyMessage('horizontalJustification', STRING)],
      ['vertical LEFT', { ...text, verticalJustification: 'LEFT' }, VERTICAL],
      ['useResource given as 1', { ...DEVICE_REGION, ...DEVICE_TYPES.RESOURCE_BUTTON, useResource: 1 },
        keyMessage('useResource', BOOLEAN)],
    ]),
  ]);
}));

test('number-argument region methods refuse wrong arguments and send nothing', withPad((device, pad) => {
  const deleteMessage = 'Argument 1 must be a number of a region to delete.';
  const primaryMessage = 'Argument 1 must be a number of a region to set as primary.';
  const saveMessage =
    'Argument 1 must be a boolean indiciating whether to save regions (true) or discard them (false).';
  const table = [
    ['deleteRegion', [[], ['2'], [null], [true]], deleteMessage],
    ['setPrimaryRegion', [[], ['1'], [{}]], primaryMessage],
    ['saveRegions', [[], [1], ['true'], [null]], saveMessage],
  ];
  for (const [method, argLists, message] of table) {
    assertArgumentCases(device, pad, method, argLists.map((args) => [JSON.stringify(args), args, message]));
  }
  for (const method of ['setRegionIndex', 'deleteDeviceRegion']) {
    assertArgumentCases(device, pad, method, [
      ['no argument', [], 'Missing required argument: index'],
      ['a string', ['1'], 'Argument 1 must be a number.'],
      ['undefined', [undefined], 'Argument 1 must be a number.'],
      ['an object', [{}], 'Argument 1 must be a number.'],
    ]);
  }
}));

test('the region methods take no account of extra arguments', withPad((device) => {
  assert.equal(device.getRegions('ignored', 1).length, 16);
  assert.equal(typeof device.getRegionIndex(42), 'number');
}));
