'use strict';
// Text in any language: what getTextWidth, getTextHeight and drawText give
// for a string must be what the graphics library itself measures and draws
// for that string's code points (its own rendering, reached without the
// addon, is the reference), and long texts are cut at a character boundary
// to fit the 2047 bytes the library takes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon, virtualPad } = require('./helpers.js');
const {
  PAD, display, sentChunks, assembleChunks, codePoints, fittingPrefix, renderings, assertPixelsMatch,
  assertDisplayShowsOnly,
} = require('./display-common.js');

const TEXT_BYTES = 2047;

const samples = [
  ['Latin accents', 'Zürich naïve café Ørsted Ålborg ß'],
  ['Czech', 'Příliš žluťoučký kůň'],
  ['Polish', 'Zażółć gęślą jaźń'],
  ['Greek', 'Καλημέρα κόσμε'],
  ['CJK', '東京 서울'],
  ['the euro sign', 'Total 12,50 €'],
  ['U+0100', 'Ā'],
  ['a character beyond the BMP', 'a😀b'],
  ['a lone surrogate', 'a\ud800b\udc00'],
  ['a NUL inside', 'ab\0cd'],
];

// Texts longer than the buffer: ASCII, and 2-, 3- and 4-byte characters after
// 0 to 3 ASCII ones, so that the 2047th byte falls on every position of a
// sequence.
const ascii = Array.from({ length: 3000 }, (_, i) => String.fromCharCode(0x21 + (i % 94))).join('');
const longTexts = [
  ['2047 ASCII characters', ascii.slice(0, TEXT_BYTES)],
  ['3000 ASCII characters', ascii],
  ...['é', '€', '😀'].flatMap((character) => [0, 1, 2, 3].map((lead) =>
    [`${'x'.repeat(lead)} then ${character} x 1200`, 'x'.repeat(lead) + character.repeat(1200)])),
];

const reference = new Map();
// The reference renderings of every text of this file, made in one run.
function referenceOf(text) {
  if (reference.size === 0) {
    const texts = [...samples, ...longTexts].map(([, t]) => t);
    const extra = ['ü', 'u', '\ufffd', 'Zürich'];
    const all = [...texts, ...extra];
    const lists = all.map((t) => fittingPrefix(codePoints(t), TEXT_BYTES));
    renderings(lists).forEach((rendering, i) => reference.set(all[i], rendering));
  }
  const found = reference.get(text);
  assert.ok(found, `a reference rendering of ${JSON.stringify(text.slice(0, 20))}`);
  return found;
}

function withOpenDevice(options, body) {
  const { width } = options;
  return async () => {
    const saved = virtualPad().fieldGet(PAD, 'display_info.width');
    if (width !== undefined) virtualPad().field(PAD, 'display_info.width', width);
    const manager = new addon.DeviceManager();
    const [device] = manager.getAttachedDevices();
    try {
      device.open();
      device.clearScreen();
      virtualPad().logClear(PAD);
      await body(device);
    } finally {
      device.close();
      manager.destroy();
      virtualPad().field(PAD, 'display_info.width', saved);
    }
  };
}

// Width and height as measured, and the chunks drawText sends, are the reference's.
function assertMeasuredAndDrawn(device, what, text, x, y) {
  const expected = referenceOf(text);
  assert.equal(device.getTextWidth(text), expected.width, `${what}: width`);
  assert.equal(device.getTextHeight(text), expected.height, `${what}: height`);
  virtualPad().logClear(PAD);
  device.drawText(text, x, y);
  const drawn = assembleChunks(sentChunks(), what);
  assert.deepEqual([drawn.x, drawn.y], [x, y], `${what}: position`);
  assertPixelsMatch(drawn, expected, what);
}

test('width, height and the drawn bitmap are the graphics library\'s for the text\'s code points',
  withOpenDevice({}, (device) => {
    for (const [what, text] of samples) {
      assertMeasuredAndDrawn(device, what, text, 3, 2);
      device.clearScreen();
    }
  }));

test('the display of drawText("Zürich") shows the ü', withOpenDevice({}, (device) => {
  // The font has its own ü, unlike the box it draws for a character it lacks.
  const [umlaut, plain, box] = ['ü', 'u', '\ufffd'].map(referenceOf);
  const differs = (a, b) => a.width !== b.width || a.height !== b.height ||
    Array.from({ length: a.width * a.height }).some((_, i) => a.dark(i % a.width, Math.floor(i / a.width)) !==
      b.dark(i % a.width, Math.floor(i / a.width)));
  assert.ok(differs(umlaut, plain) && differs(umlaut, box), 'ü has a glyph of its own');
  device.drawText('Zürich', 40, 20);
  assertDisplayShowsOnly(display(), 40, 20, referenceOf('Zürich'), 'the display');
}));

// A display wide enough for 2047 characters, so that long texts draw.
test('long texts reach the library cut at a character boundary within 2047 bytes, and draw',
  withOpenDevice({ width: 65535 }, (device) => {
    for (const [what, text] of longTexts) assertMeasuredAndDrawn(device, what, text, 0, 0);
    // Cut exactly at 2047 ASCII characters.
    assert.equal(device.getTextWidth(ascii), device.getTextWidth(ascii.slice(0, TEXT_BYTES)));
    assert.ok(device.getTextWidth(ascii.slice(0, TEXT_BYTES)) > device.getTextWidth(ascii.slice(0, TEXT_BYTES - 1)));
  }));
