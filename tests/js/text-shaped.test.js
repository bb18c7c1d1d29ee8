'use strict';
// Text in the host's fonts (setTextFont): for ten scripts the pad's display
// shows what an independent renderer (Pillow with raqm: HarfBuzz and
// FriBidi) draws for the same text, font and size, within a pixel;
// getTextWidth is the shaped advance; right-to-left text comes out in visual
// order; a family falls back run by run to fonts that have the characters;
// and the built-in font's output is untouched by a font set and reset.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { addon, root, virtualPad } = require('./helpers.js');
const { PAD, BLACK, display, sentChunks, sets } = require('./display-common.js');
const promises = require('../../promises.js');

const NOTO = '/usr/share/fonts/truetype/noto';
const SIZE = 16;
const X0 = 3;
const Y0 = 2;
const python = process.env.TOVARINE_PYTHON || '/usr/bin/python3';
const referenceScript = path.join(__dirname, 'shaped-text-reference.py');

// Text, the font setTextFont gets, and the same font for the reference.
const SCRIPTS = [
  ['Greek', 'Υπογράψτε εδώ', { file: `${NOTO}/NotoSans-Regular.ttf` }],
  ['Vietnamese', 'Vui lòng ký tên ở đây', { file: `${NOTO}/NotoSans-Regular.ttf` }],
  ['Romanian', 'Semnați aici, Ștefan', { file: `${NOTO}/NotoSans-Regular.ttf` }],
  ['Hebrew', 'נא לחתום כאן', { file: `${NOTO}/NotoSansHebrew-Regular.ttf` }],
  ['Arabic', 'يرجى التوقيع هنا', { file: `${NOTO}/NotoSansArabic-Regular.ttf` }],
  ['Devanagari', 'कृपया यहाँ हस्ताक्षर करें', { file: `${NOTO}/NotoSansDevanagari-Regular.ttf` }],
  ['Thai', 'กรุณาลงชื่อที่นี่', { file: `${NOTO}/NotoSansThai-Regular.ttf` }],
  ['Chinese', '请在此处签名', { family: 'Noto Sans CJK SC' }],
  ['Japanese', 'ここに署名してください', { family: 'Noto Sans CJK JP' }],
  ['Korean', '여기에 서명하십시오', { family: 'Noto Sans CJK KR' }],
];

const fontOf = (choice) => (choice.file ? { file: choice.file } : { pattern: choice.family });

// Right-to-left text with digits, and a family over three scripts: each
// expected line is its pieces in visual order, each piece in the font that
// should draw it (for the family, the one fontconfig itself names for the
// piece's first character).
const HEBREW = `${NOTO}/NotoSansHebrew-Regular.ttf`;
const ARABIC = `${NOTO}/NotoSansArabic-Regular.ttf`;
const fallback = (codePoint) => ({ pattern: `Noto Sans:charset=${codePoint}:scalable=true:color=false` });
const LINES = {
  // Noto Sans Hebrew has no digits: they come from the font fontconfig
  // gives that family for them.
  rtlDigits: {
    text: 'שלום 123', font: { file: HEBREW },
    pieces: [{ text: '123', pattern: 'Noto Sans Hebrew:charset=31:scalable=true:color=false' },
      { text: ' ', file: HEBREW }, { text: 'שלום', file: HEBREW }],
  },
  // One font: the reference orders the whole line itself (FriBidi).
  rtlDigitsArabic: {
    text: 'المبلغ 250 دينار', font: { file: ARABIC },
    pieces: [{ text: 'المبلغ 250 دينار', file: ARABIC }],
  },
  mixedFamily: {
    text: 'Hello مرحبا 你好', font: { family: 'Noto Sans' },
    pieces: [{ text: 'Hello ', pattern: 'Noto Sans' }, { text: 'مرحبا ', ...fallback('0645'), direction: 'ltr' },
      { text: '你好', ...fallback('4f60') }],
  },
};

// Scripts drawn again on a display with 4-bit grey levels.
const GREY = ['Greek', 'Arabic', 'Devanagari', 'Chinese'];

let references = null;
// Every reference of this file, from one run of the helper: under the
// virtual pad each process spawned uses up one of its few descriptor slots.
function reference(key) {
  if (!references) {
    const jobs = [
      ...SCRIPTS.map(([name, text, choice]) => [name, { size: SIZE, pieces: [{ text, ...fontOf(choice) }] }]),
      ...Object.entries(LINES).map(([name, line]) => [name, { size: SIZE, pieces: line.pieces }]),
      ...GREY.map((name) => {
        const [, text, choice] = SCRIPTS.find(([n]) => n === name);
        return [`${name} grey`, { size: SIZE, depth: 4, pieces: [{ text, ...fontOf(choice) }] }];
      }),
    ];
    const run = spawnSync(python, [referenceScript], {
      input: JSON.stringify(jobs.map(([, job]) => job)), encoding: 'utf8', maxBuffer: 1 << 28,
    });
    assert.equal(run.status, 0, `${referenceScript}: ${run.error || run.stderr}`);
    const answers = JSON.parse(run.stdout);
    references = new Map(jobs.map(([name], i) => [name, answers[i]]));
  }
  return references.get(key);
}

function withOpenDevice(body, Api = addon) {
  return async () => {
    const manager = new Api.DeviceManager();
    const [device] = await manager.getAttachedDevices();
    try {
      await device.open();
      await device.clearScreen();
      virtualPad().logClear(PAD);
      await body(device);
    } finally {
      await device.close();
      await manager.destroy();
    }
  };
}

// Where TOVARINE_TEXT_SNAPSHOTS names a folder, each script's display goes
// there as a BMP, for a person to look at.
function keepSnapshot(name) {
  const folder = process.env.TOVARINE_TEXT_SNAPSHOTS;
  if (!folder) return;
  fs.mkdirSync(folder, { recursive: true });
  virtualPad().snapshot(PAD, path.join(folder, `${name}.bmp`));
}

// Dark: black on a one-bit display; on a grey one, a level of 7 or below
// (of 15), the half of the scale that the reference counts as dark.
function darkPixels(shown) {
  const dark = [];
  for (let y = 0; y < shown.height; ++y) {
    for (let x = 0; x < shown.width; ++x) if ((shown.pixel(x, y) & 0xff) < 128) dark.push([x, y]);
  }
  return dark;
}

// The reference's ink on the display: its baseline `ascent` rows below the
// text's top at (X0, Y0), cut to the text's box as the pad's bitmap is.
function referenceOnDisplay(ref, width, height) {
  return ref.ink.map(([x, y]) => [x + X0, y + Y0 + ref.ascent])
    .filter(([x, y]) => x >= X0 && x < X0 + width && y >= Y0 && y < Y0 + height);
}

// Each dark pixel of either set lies within one pixel of a dark pixel of the other.
function assertWithinAPixel(drawn, expected, what) {
  assert.ok(expected.length > 0, `${what}: the reference has ink`);
  const key = ([x, y]) => `${x},${y}`;
  const near = (set, [x, y]) => {
    for (let dy = -1; dy <= 1; ++dy) for (let dx = -1; dx <= 1; ++dx) if (set.has(key([x + dx, y + dy]))) return true;
    return false;
  };
  const drawnSet = new Set(drawn.map(key));
  const expectedSet = new Set(expected.map(key));
  const stray = drawn.filter((p) => !near(expectedSet, p));
  const lost = expected.filter((p) => !near(drawnSet, p));
  assert.deepEqual({ stray: stray.slice(0, 10), lost: lost.slice(0, 10) }, { stray: [], lost: [] },
    `${what}: ${stray.length} dark pixels far from the reference's, ${lost.length} of the reference's far from the display's`);
}

// Draws the text at (X0, Y0) and holds the display, the chunks and the
// measurements against the reference.
function assertDrawnLikeReference(device, text, ref, what, depth = 1) {
  const width = device.getTextWidth(text);
  const height = device.getTextHeight(text);
  assert.ok(Math.abs(width - ref.length) <= 2, `${what}: width ${width}, shaped advance ${ref.length}`);
  assert.ok(Math.abs(height - (ref.ascent + ref.descent)) <= 1,
    `${what}: height ${height}, line ${ref.ascent} + ${ref.descent}`);
  device.drawText(text, X0, Y0);
  // Sent as the built-in font's text is: the bitmap of the text's box, in
  // display chunks at one bit per pixel, starting at the given corner.
  const chunks = sentChunks();
  assert.ok(chunks.length > 0, `${what}: chunks sent`);
  assert.deepEqual([chunks[0].x, chunks[0].y], [X0, Y0], `${what}: first chunk`);
  assert.equal(chunks.reduce((area, c) => area + c.width * c.height, 0), width * height, `${what}: chunks tile the box`);
  for (const chunk of chunks) assert.equal(chunk.bitsPerPixel, depth, `${what}: depth`);
  assertWithinAPixel(darkPixels(display()), referenceOnDisplay(ref, width, height), what);
}

for (const [name, text, choice] of SCRIPTS) {
  test(`${name} in ${choice.file ? path.basename(choice.file) : choice.family} looks as the reference draws it`,
    withOpenDevice((device) => {
      device.setTextFont({ ...choice, size: SIZE });
      assertDrawnLikeReference(device, text, reference(name), name);
      keepSnapshot(name);
    }));
}

test('on a display with grey levels the glyphs are anti-aliased into them', async () => {
  const saved = virtualPad().fieldGet(PAD, 'display_info.color_depth');
  virtualPad().field(PAD, 'display_info.color_depth', 4);
  try {
    await withOpenDevice((device) => {
      for (const name of GREY) {
        const [, text, choice] = SCRIPTS.find(([n]) => n === name);
        device.setTextFont({ ...choice, size: SIZE });
        device.clearScreen();
        virtualPad().logClear(PAD);
        assertDrawnLikeReference(device, text, reference(`${name} grey`), `${name} in grey`, 4);
        const levels = new Set(sentChunks().flatMap((c) => [...c.graphic].flatMap((b) => [b & 15, b >> 4])));
        assert.ok([...levels].filter((level) => level > 0 && level < 15).length >= 8,
          `${name}: levels between black and white are used (${[...levels].sort((a, b) => a - b)})`);
        keepSnapshot(`${name}-grey`);
      }
    })();
  } finally {
    virtualPad().field(PAD, 'display_info.color_depth', saved);
  }
});

test('right-to-left text with digits comes out in visual order', withOpenDevice((device) => {
  for (const key of ['rtlDigits', 'rtlDigitsArabic']) {
    const { text, font } = LINES[key];
    device.setTextFont({ ...font, size: SIZE });
    device.clearScreen();
    virtualPad().logClear(PAD);
    assertDrawnLikeReference(device, text, reference(key), key);
  }
}));

test('a family draws Latin, Arabic and CJK each from an installed font that has them', withOpenDevice((device) => {
  const { text, font } = LINES.mixedFamily;
  device.setTextFont({ ...font, size: SIZE });
  assertDrawnLikeReference(device, text, reference('mixedFamily'), 'mixed scripts');
  keepSnapshot('mixed-family');
}));

test('without a font, and after setTextFont(null), the built-in font sends the same bytes', withOpenDevice((device) => {
  const text = 'Semnați aici, Ștefan';
  const draw = () => {
    virtualPad().logClear(PAD);
    const measured = [device.getTextWidth(text), device.getTextHeight(text)];
    device.drawText(text, 120, 20, 'CENTER', true);
    return { measured, bytes: sets().map(({ reportId, bytes }) => [reportId, Buffer.from(bytes).toString('hex')]) };
  };
  const before = draw();
  device.setTextFont({ family: 'Noto Sans', size: 14 });
  const shaped = draw();
  assert.notDeepEqual(shaped, before, 'the font changes what is drawn');
  device.setTextFont(null);
  assert.deepEqual(draw(), before);
}));

test('alignment and invert work as with the built-in font', withOpenDevice((device) => {
  device.setTextFont({ file: `${NOTO}/NotoSans-Regular.ttf`, size: SIZE });
  const text = 'Ștefan';
  const width = device.getTextWidth(text);
  const height = device.getTextHeight(text);
  const drawn = (alignment, invert) => {
    virtualPad().logClear(PAD);
    device.drawText(text, 100, 10, alignment, invert);
    return sentChunks();
  };
  const [plain] = drawn('LEFT', false);
  assert.deepEqual([plain.x, plain.y, plain.width, plain.height], [100, 10, width, height]);
  assert.equal(drawn('RIGHT', false)[0].x, 100 - width);
  assert.equal(drawn('CENTER', false)[0].x, 100 - Math.trunc(width / 2));
  const [inverted] = drawn('LEFT', true);
  const bits = width * height;
  for (let i = 0; i < bits; ++i) {
    const bit = (chunk) => (chunk.graphic[i >> 3] >> (7 - (i & 7))) & 1;
    assert.equal(bit(inverted), 1 - bit(plain), `bit ${i}`);
  }
  virtualPad().logClear(PAD);
  assert.throws(() => device.drawText(text, 240 - width + 1, 0),
    { message: 'Requested string would draw off the screen in the horizontal direction.' });
  assert.throws(() => device.drawText(text, 0, 64 - height + 1),
    { message: 'Requested string would draw off the screen in the vertical direction.' });
  assert.throws(() => device.drawText('', 0, 0), { message: 'String encoding problem, unable to convert string.' });
  assert.deepEqual(sets(), [], 'nothing sent for a text that does not fit');
}));

const REFUSALS = [
  [{ family: 'No Such Family Anywhere', size: 12 }, 'Font family "No Such Family Anywhere" is not installed.'],
  [{ file: path.join(root, 'package.json'), size: 12 }, `Font file "${path.join(root, 'package.json')}" is not a font.`],
  [{ file: '/nonexistent/font.ttf', size: 12 }, 'Font file "/nonexistent/font.ttf" cannot be read: No such file or directory.'],
  [{ family: 'Noto Sans', size: 3 }, 'Font size 3 is out of range: give 4 to 255 pixels per em.'],
  [{ family: 'Noto Sans', size: 256 }, 'Font size 256 is out of range: give 4 to 255 pixels per em.'],
  [{ family: 'Noto Sans', size: 12.5 }, 'Index size must be a whole number of pixels per em from 4 to 255.'],
  [{ family: 'Noto Sans' }, 'Index size must be a whole number of pixels per em from 4 to 255.'],
  [{ family: 'Noto Sans', size: '12' }, 'Index size must be a whole number of pixels per em from 4 to 255.'],
  [{ file: 12, size: 12 }, 'Index file must be a string naming a font file.'],
  [{ family: null, size: 12 }, 'Index family must be a string naming an installed font family.'],
  [{ size: 12 }, 'Argument 1 must be null or an object with a file or a family, and a size.'],
  [{ file: `${NOTO}/NotoSans-Regular.ttf`, family: 'Noto Sans', size: 12 },
    'Argument 1 must be null or an object with a file or a family, and a size.'],
  ['Noto Sans', 'Argument 1 must be null or an object with a file or a family, and a size.'],
  [undefined, 'Argument 1 must be null or an object with a file or a family, and a size.'],
];

test('a font that cannot be had is refused with its argument named; nothing is sent, the font stays', withOpenDevice(
  (device) => {
    const text = 'Ștefan';
    device.setTextFont({ file: `${NOTO}/NotoSans-Regular.ttf`, size: SIZE });
    const width = device.getTextWidth(text);
    for (const [argument, message] of REFUSALS) {
      virtualPad().logClear(PAD);
      const call = argument === undefined ? () => device.setTextFont() : () => device.setTextFont(argument);
      // A font file that cannot be read is a failed system call; everything else a bad argument.
      const code = message.includes('cannot be read') ? 'ERR_TOVARINE_IO' : 'ERR_TOVARINE_INVALID_ARGUMENT';
      assert.throws(call, { message, code }, JSON.stringify(argument));
      assert.deepEqual(sets(), [], `${JSON.stringify(argument)}: nothing sent`);
      assert.equal(device.getTextWidth(text), width, `${JSON.stringify(argument)}: the font stays`);
    }
  }));

test('the promise API selects the font on the pad\'s worker, in call order', withOpenDevice(async (device) => {
  const text = 'Υπογράψτε εδώ';
  const builtIn = device.getTextWidth(text);
  const drawn = device.drawText(text, 0, 0);
  const selected = device.setTextFont({ family: 'Noto Sans', size: SIZE });
  assert.ok(selected instanceof Promise);
  await drawn;
  await selected;
  assert.notEqual(device.getTextWidth(text), builtIn);
  await assert.rejects(device.setTextFont({ family: 'No Such Family Anywhere', size: 12 }),
    { message: 'Font family "No Such Family Anywhere" is not installed.' });
  await device.setTextFont(null);
  assert.equal(device.getTextWidth(text), builtIn);
}, promises));

test('measuring on the JavaScript thread while the worker draws and changes the font', withOpenDevice(async (device) => {
  const text = 'Semnați aici, Ștefan שלום';
  const fonts = [null, { family: 'Noto Sans', size: 12 }, { file: `${NOTO}/NotoSans-Regular.ttf`, size: SIZE }];
  const widths = new Set();
  for (const font of fonts) {
    await device.setTextFont(font);
    widths.add(device.getTextWidth(text));
  }
  assert.equal(widths.size, fonts.length, 'three fonts, three widths');
  const calls = [];
  for (let i = 0; i < 60; ++i) {
    calls.push(device.setTextFont(fonts[i % fonts.length]));
    calls.push(device.drawText(text, 0, 0));
  }
  let settled = false;
  const all = Promise.all(calls).finally(() => { settled = true; });
  let measured = 0;
  while (!settled) {
    const width = device.getTextWidth(text);
    assert.ok(widths.has(width), `a width of one of the fonts: ${width}`);
    measured += 1;
    await new Promise((resolve) => setImmediate(resolve));
  }
  await all;
  assert.ok(measured > 0);
}, promises));

test('a font is kept across close and open, and freed with its Device', async () => {
  const manager = new addon.DeviceManager();
  const [device] = manager.getAttachedDevices();
  try {
    device.setTextFont({ family: 'Noto Sans', size: SIZE });
    device.open();
    const width = device.getTextWidth('Ștefan');
    device.close();
    device.open();
    assert.equal(device.getTextWidth('Ștefan'), width);
    assert.notEqual(width, 0);
  } finally {
    device.close();
    manager.destroy();
  }
});
