'use strict';
// The drawing methods: text and chunks as the pad receives them (the chunk
// report's bytes) and as its display shows them (a BMP snapshot of the
// framebuffer), measuring, clearing, and every argument message.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon, virtualPad } = require('./helpers.js');
const {
  CHUNK, WHITE, BLACK, display, sentChunks, sets, chunkBit, assertDisplayShows,
} = require('./display-common.js');

const { DeviceManager, Device } = addon;

const NO_PAD = 'This Device wraps no pad: use the Device objects that DeviceManager.getAttachedDevices() returns.';
const GRAPHIC_SIZE = 2039;

function padSize() {
  return {
    width: Number(virtualPad().fieldGet(0, 'display_info.width')),
    height: Number(virtualPad().fieldGet(0, 'display_info.height')),
  };
}

// An open device on a blank display, its log cleared.
function withOpenDevice(body) {
  return async () => {
    const manager = new DeviceManager();
    const [device] = manager.getAttachedDevices();
    device.open();
    try {
      device.clearScreen();
      virtualPad().logClear(0);
      await body(device);
    } finally {
      virtualPad().faultClear(0);
      device.close();
      manager.destroy();
    }
  };
}

test('drawText() sends the measured text bitmap, and the display shows it', withOpenDevice((device) => {
  const text = 'Hi gj';
  device.drawText(text, 10.9, 5.99);
  const chunks = sentChunks();
  assert.equal(chunks.length, 1, 'a small text goes in one chunk');
  const [chunk] = chunks;
  // Fractions are cut toward zero.
  assert.deepEqual([chunk.x, chunk.y, chunk.bitsPerPixel], [10, 5, 1]);
  assert.deepEqual([chunk.width, chunk.height], [device.getTextWidth(text), device.getTextHeight(text)]);
  // Every character is followed by one blank column, the last one included.
  for (let row = 0; row < chunk.height; ++row) assert.equal(chunkBit(chunk, chunk.width - 1, row), 0);
  assert.ok(assertDisplayShows(chunk, text) > 0, 'some pixels are dark');
}));

test('drawText() with invert sends the complement, the blank column included', withOpenDevice((device) => {
  device.drawText('Hi', 30, 20, 'LEFT', false);
  const [plain] = sentChunks();
  device.clearScreen();
  virtualPad().logClear(0);
  device.drawText('Hi', 30, 20, 'LEFT', true);
  const [inverted] = sentChunks();
  assert.deepEqual([inverted.x, inverted.y, inverted.width, inverted.height],
    [plain.x, plain.y, plain.width, plain.height]);
  for (let column = 0; column < plain.width; ++column) {
    for (let row = 0; row < plain.height; ++row) {
      assert.equal(chunkBit(inverted, column, row), 1 - chunkBit(plain, column, row), `(${column}, ${row})`);
    }
  }
  assertDisplayShows(inverted, 'inverted');
  assert.equal(display().pixel(30 + plain.width - 1, 20), BLACK, 'the blank column comes out dark');
}));

test('drawText() alignment: exact names only, any other string is left', withOpenDevice((device) => {
  const text = 'Wide';
  const width = device.getTextWidth(text);
  // [alignment arguments, expected left edge for x = 100]
  const cases = [
    [[], 100],
    [['LEFT'], 100],
    [['left'], 100],
    [['RIGHT'], 100 - width],
    [['CENTER'], 100 - Math.trunc(width / 2)],
    [['center'], 100],
    [['CENTRE'], 100],
    [[''], 100],
    [['RIGHT', true], 100 - width],
    // The whole string is the name: U+0152 is not 'R', and a NUL does not end it.
    [['\u0152IGHT'], 100],
    [['RIGHT\0'], 100],
    [['CENTER\0RIGHT'], 100],
    [['RIGHT\u0000', true], 100],
    [['\ud800RIGHT'], 100],
  ];
  for (const [extra, x] of cases) {
    virtualPad().logClear(0);
    device.drawText(text, 100, 3, ...extra);
    const chunks = sentChunks();
    assert.equal(chunks.length, 1, JSON.stringify(extra));
    assert.equal(chunks[0].x, x, JSON.stringify(extra));
  }
}));

test('drawText() argument checks come before any traffic', withOpenDevice((device) => {
  const MISSING = 'Missing required argument: text, x, y, [alignment], [invert]';
  const ALIGNMENT = 'Argument 4 must be a string containing an alignment: LEFT, RIGHT, CENTER.';
  const cases = [
    [[], MISSING],
    [['Hi'], MISSING],
    [['Hi', 1], MISSING],
    [[1, 2, 3], 'Argument 1 must be a string.'],
    [[new String('Hi'), 2, 3], 'Argument 1 must be a string.'],
    [[undefined, 2, 3], 'Argument 1 must be a string.'],
    [['Hi', '1', 3], 'Argument 2 must be a number.'],
    [['Hi', null, 3], 'Argument 2 must be a number.'],
    [['Hi', 1, true], 'Argument 3 must be a number.'],
    [['Hi', 1, undefined], 'Argument 3 must be a number.'],
    [['Hi', 1, 2, 0], ALIGNMENT],
    [['Hi', 1, 2, undefined], ALIGNMENT],
    [['Hi', 1, 2, 0, true], ALIGNMENT],
    [['Hi', 1, 2, 'LEFT', 1], 'Argument 5 must be a boolean.'],
    [['Hi', 1, 2, 'LEFT', 'true'], 'Argument 5 must be a boolean.'],
    [['Hi', 1, 2, 'LEFT', undefined], 'Argument 5 must be a boolean.'],
    // The first failing check decides.
    [[5, 'x', 'y', 7, 8], 'Argument 1 must be a string.'],
  ];
  for (const [args, message] of cases) {
    assert.throws(() => device.drawText(...args), { message }, JSON.stringify(args));
  }
  assert.deepEqual(sets(), [], 'nothing was sent');
}));

test('drawText() placement and conversion failures throw the library\'s text', withOpenDevice((device) => {
  const { width, height } = padSize();
  const text = 'Hi';
  const w = device.getTextWidth(text);
  const h = device.getTextHeight(text);
  const cases = [
    [['', 0, 0], 'String encoding problem, unable to convert string.'],
    // U+0000 is the zero byte that ends the library's text.
    [['\0Hi', 0, 0], 'String encoding problem, unable to convert string.'],
    [[text, width + 1, 0], 'Requested coordinate is off the screen in the horizontal direction.'],
    [[text, -1, 0], 'Requested coordinate is off the screen in the horizontal direction.'],
    [[text, w - 1, 0, 'RIGHT'], 'Requested coordinate is off the screen in the horizontal direction.'],
    [[text, width - w + 1, 0], 'Requested string would draw off the screen in the horizontal direction.'],
    [[text, 0, height + 1], 'Requested coordinate is off the screen in the vertical direction.'],
    [[text, 0, height - h + 1], 'Requested string would draw off the screen in the vertical direction.'],
  ];
  for (const [args, message] of cases) {
    assert.throws(() => device.drawText(...args), { message }, JSON.stringify(args));
  }
  assert.deepEqual(sentChunks(), [], 'nothing was drawn');
  // Ending exactly at the right and bottom edges is allowed.
  device.drawText(text, width - w, height - h);
  const [chunk] = sentChunks();
  assert.deepEqual([chunk.x, chunk.y], [width - w, height - h]);
  assertDisplayShows(chunk, 'bottom right');
}));

test('drawText() throws the transfer error when the pad refuses the chunk', withOpenDevice((device) => {
  virtualPad().fault(0, 'set', CHUNK, 5);
  assert.throws(() => device.drawText('Hi', 0, 0), { message: 'Problem sending HID report 103 (5): Input/output error\n' });
  virtualPad().faultClear(0);
  assert.equal(display().pixel(0, 0), WHITE);
}));

test('text measurement', withOpenDevice((device) => {
  // The space glyph is 2 pixels wide; characters the font lacks use the
  // 4 x 6 replacement glyph.
  assert.equal(device.getTextWidth(' '), 3);
  assert.equal(device.getTextWidth('\u4e00'), 5);
  assert.equal(device.getTextHeight('\u4e00'), 6);
  assert.equal(device.getTextWidth('  '), 6);
  // U+0000 ends the text.
  assert.equal(device.getTextWidth('x\0yyy'), device.getTextWidth('x'));
  assert.equal(device.getTextHeight('x\0yyy'), device.getTextHeight('x'));
  assert.equal(device.getTextWidth('\0'), 0);
  assert.equal(device.getTextWidth(''), 0);
  // At most 2047 bytes of UTF-8 are passed on, one per ASCII character.
  const dot = device.getTextWidth('.');
  assert.equal(device.getTextWidth('.'.repeat(3000)), 2047 * dot);
  assert.equal(device.getTextWidth('.'.repeat(2046)), 2046 * dot);
  // Unsigned 32-bit results, not negative numbers.
  for (const text of ['.', 'Hi gj', '.'.repeat(3000)]) assert.ok(device.getTextWidth(text) > 0);
  // The measurement is what drawText sends.
  for (const text of ['W', 'gjpqy', ' ', 'Tovarine', '\u4e00', 'Z\u00fcrich']) {
    virtualPad().logClear(0);
    device.drawText(text, 0, 0);
    const [chunk] = sentChunks();
    assert.deepEqual([chunk.width, chunk.height], [device.getTextWidth(text), device.getTextHeight(text)], text);
  }
}));

test('measuring methods check their argument', withOpenDevice((device) => {
  for (const method of ['getTextWidth', 'getTextHeight']) {
    for (const args of [[], [5], [null], [['a']], [new String('a')]]) {
      assert.throws(() => device[method](...args), { message: 'Argument 1 must be a string.' },
        `${method}(${JSON.stringify(args)})`);
    }
  }
}));

function graphicOf(fill) {
  return Array.from({ length: GRAPHIC_SIZE }, (_, i) => fill(i));
}

test('writeDisplayChunk() sends the record as given, low bits of each value', withOpenDevice((device) => {
  // 16 x 8 pixels at depth 1 take 16 bytes; the rest goes out as given.
  const graphic = graphicOf((i) => (i < 16 ? (i * 37 + 11) & 0xff : 0));
  graphic[0] = 0x100 + 0x81;
  graphic[1] = -1;
  graphic[2] = 0x5a + 0.75;
  graphic[GRAPHIC_SIZE - 1] = 0x3c;
  device.writeDisplayChunk({ x: 20, y: 8, width: 16, height: 8, bitsPerPixel: 1, graphic });
  const chunks = sentChunks();
  assert.equal(chunks.length, 1);
  const expected = [CHUNK, 0, 20, 0, 8, 0, 16, 0, 8, 1, ...graphic.map((value) => value & 0xff)];
  assert.deepEqual([...chunks[0].bytes], expected);
  assert.deepEqual([chunks[0].graphic[0], chunks[0].graphic[1], chunks[0].graphic[2]], [0x81, 0xff, 0x5a]);
  assert.ok(assertDisplayShows(chunks[0], 'chunk') > 0);
}));

test('writeDisplayChunk() takes the graphic as a Buffer or a Uint8Array too, byte for byte', withOpenDevice((device) => {
  const bytes = Uint8Array.from(graphicOf((i) => (i * 29 + 7) & 0xff));
  const fields = { x: 4, y: 2, width: 16, height: 8, bitsPerPixel: 1 };
  const expected = [CHUNK, 0, 4, 0, 2, 0, 16, 0, 8, 1, ...bytes];
  // A view into a larger buffer is read from its own offset.
  const backing = new Uint8Array(GRAPHIC_SIZE + 9);
  backing.set(bytes, 5);
  const graphics = [
    ['array', Array.from(bytes)], ['Buffer', Buffer.from(bytes)], ['Uint8Array', bytes],
    ['Uint8Array view at an offset', backing.subarray(5, 5 + GRAPHIC_SIZE)],
  ];
  for (const [what, graphic] of graphics) {
    virtualPad().logClear(0);
    device.writeDisplayChunk({ ...fields, graphic });
    const chunks = sentChunks();
    assert.equal(chunks.length, 1, what);
    assert.deepEqual([...chunks[0].bytes], expected, what);
  }
}));

test('writeDisplayChunk() fields keep their low 16 (or 8) bits', withOpenDevice((device) => {
  const graphic = graphicOf(() => 0);
  // [record fields, expected x, y, width, height, bits per pixel]
  const cases = [
    [{ x: 65536, y: 0, width: 1, height: 1, bitsPerPixel: 1 }, [0, 0, 1, 1, 1]],
    [{ x: 300, y: 65537, width: 2, height: 3, bitsPerPixel: 257 }, [300, 1, 2, 3, 1]],
    [{ x: -1, y: 10.9, width: 70000, height: -2, bitsPerPixel: 24 }, [0xffff, 10, 70000 & 0xffff, 0xfffe, 24]],
  ];
  for (const [fields, expected] of cases) {
    virtualPad().logClear(0);
    device.writeDisplayChunk({ ...fields, graphic });
    const [chunk] = sentChunks();
    assert.deepEqual([chunk.x, chunk.y, chunk.width, chunk.height, chunk.bitsPerPixel], expected,
      JSON.stringify(fields));
  }
  // x 300 goes out most significant byte first.
  virtualPad().logClear(0);
  device.writeDisplayChunk({ x: 300, y: 0, width: 1, height: 1, bitsPerPixel: 1, graphic });
  assert.deepEqual([...sentChunks()[0].bytes.subarray(1, 3)], [0x01, 0x2c]);
}));

test('writeDisplayChunk() argument checks come before any traffic', withOpenDevice((device) => {
  const good = { x: 0, y: 0, width: 8, height: 8, bitsPerPixel: 1, graphic: graphicOf(() => 0xff) };
  const OBJECT = 'Argument 1 must be an object containing a display chunk.';
  const GRAPHIC = 'Index graphic must be an array containing 2039 numeric elements.';
  const withElement = (index, value) => {
    const graphic = graphicOf(() => 0);
    graphic[index] = value;
    return { ...good, graphic };
  };
  const throwingX = Object.defineProperty({ ...good }, 'x', { get() { throw new Error('getter'); } });
  const throwingElement = Object.defineProperty(graphicOf(() => 0), 7, { get() { throw new Error('element'); } });
  const holed = graphicOf(() => 0);
  delete holed[9];
  const cases = [
    [[], OBJECT],
    [[5], OBJECT],
    [['chunk'], OBJECT],
    [[null], OBJECT],
    [[undefined], OBJECT],
    [[{}], 'Index x must be set and numeric.'],
    [[{ ...good, x: '1' }], 'Index x must be set and numeric.'],
    [[throwingX], 'Index x must be set and numeric.'],
    [[{ ...good, y: undefined }], 'Index y must be set and numeric.'],
    [[{ ...good, width: null }], 'Index width must be set and numeric.'],
    [[{ ...good, height: true }], 'Index height must be set and numeric.'],
    [[{ ...good, bitsPerPixel: [1] }], 'Index bitsPerPixel must be set and numeric.'],
    [[{ ...good, graphic: undefined }], GRAPHIC],
    [[{ ...good, graphic: graphicOf(() => 0).slice(1) }], GRAPHIC],
    [[{ ...good, graphic: [...graphicOf(() => 0), 0] }], GRAPHIC],
    [[{ ...good, graphic: Buffer.alloc(GRAPHIC_SIZE - 1) }], GRAPHIC],
    [[{ ...good, graphic: new Uint8Array(GRAPHIC_SIZE + 1) }], GRAPHIC],
    [[{ ...good, graphic: new Uint8Array(GRAPHIC_SIZE).subarray(1) }], GRAPHIC],
    [[{ ...good, graphic: new Uint16Array(GRAPHIC_SIZE) }], GRAPHIC],
    [[{ ...good, graphic: new Uint8ClampedArray(GRAPHIC_SIZE) }], GRAPHIC],
    [[{ ...good, graphic: new DataView(new ArrayBuffer(GRAPHIC_SIZE)) }], GRAPHIC],
    [[{ ...good, graphic: new ArrayBuffer(GRAPHIC_SIZE) }], GRAPHIC],
    [[withElement(2000, '1')], GRAPHIC],
    [[withElement(0, null)], GRAPHIC],
    [[withElement(GRAPHIC_SIZE - 1, 1n)], GRAPHIC],
    [[{ ...good, graphic: throwingElement }], GRAPHIC],
    [[{ ...good, graphic: holed }], GRAPHIC],
    // The first failing property decides.
    [[{ x: 'a', y: 'b', graphic: [] }], 'Index x must be set and numeric.'],
    [[{ ...good, height: 'h', graphic: [] }], 'Index height must be set and numeric.'],
  ];
  cases.forEach(([args, message], i) => {
    assert.throws(() => device.writeDisplayChunk(...args), { message }, `case ${i}: ${message}`);
  });
  assert.deepEqual(sets(), [], 'nothing was sent');
  assert.equal(display().pixel(0, 0), WHITE);
}));

test('writeDisplayChunk() throws the transfer error when the pad refuses it', withOpenDevice((device) => {
  virtualPad().fault(0, 'set', CHUNK, 32);
  assert.throws(
    () => device.writeDisplayChunk({ x: 0, y: 0, width: 8, height: 8, bitsPerPixel: 1, graphic: graphicOf(() => 0xff) }),
    { message: 'Problem sending HID report 103 (32): Broken pipe\n' });
}));

test('clearScreen() re-activates the active screen and blanks the display', withOpenDevice((device) => {
  const screen = Number(virtualPad().fieldGet(0, 'active_screen.screen'));
  for (const args of [[], [5], ['ignored', {}]]) {
    device.drawText('Hi', 3, 3);
    assert.equal(sentChunks().length, 1);
    virtualPad().logClear(0);
    device.clearScreen(...args);
    assert.deepEqual(sets().map((entry) => [...entry.bytes]), [[0xab, screen]], JSON.stringify(args));
    const shown = display();
    for (let y = 0; y < shown.height; ++y) {
      for (let x = 0; x < shown.width; ++x) assert.equal(shown.pixel(x, y), WHITE, `(${x}, ${y})`);
    }
    virtualPad().logClear(0);
  }
}));

test('clearScreen() on a closed pad throws the library\'s text', () => {
  const manager = new DeviceManager();
  const [device] = manager.getAttachedDevices();
  try {
    assert.throws(() => device.clearScreen(), { message: 'Device regions is null, unable to clear screen.' });
  } finally {
    manager.destroy();
  }
});

test('a Device that wraps no pad throws from every drawing method', () => {
  const device = new Device();
  const calls = [
    ['drawText', ['Hi', 0, 0]], ['getTextWidth', ['Hi']], ['getTextHeight', ['Hi']], ['clearScreen', []],
    ['writeDisplayChunk', [{}]],
  ];
  for (const [method, args] of calls) assert.throws(() => device[method](...args), { message: NO_PAD }, method);
});
