'use strict';
// The capture's prompt in any script: with a `font` option it is drawn in
// that font; without one, a prompt the built-in font cannot show is drawn in
// the host's sans-serif face by itself, one the built-in font can show as
// before; either way the pad's text font is the built-in one afterwards.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { addon, root, virtualPad, waitFor } = require('./helpers.js');
const { PAD, sentChunks } = require('./display-common.js');
const { captureSignature } = require(path.join(root, 'signature.js'));
const { FALLBACK_PROMPT_FONT, builtInFontHas } = require(path.join(root, 'lib', 'signature', 'prompt-font.js'));

const chunkBytes = () => sentChunks().map(({ bytes }) => Buffer.from(bytes).toString('hex'));

// What drawText sends for the prompt at the capture's place, in `font`
// (null: the built-in font), and the prompt's height there.
function promptDrawn(device, prompt, font) {
  if (font) device.setTextFont(font);
  virtualPad().logClear(PAD);
  device.drawText(prompt, 1, 0);
  const drawn = { chunks: chunkBytes(), height: device.getTextHeight(prompt) };
  device.setTextFont(null);
  return drawn;
}

// Runs a capture until it is ready, then cancels it on the pad: the display
// chunks it sent and the ink area it chose.
async function captured(device, options) {
  virtualPad().logClear(PAD);
  let ready = null;
  const capture = captureSignature(device, { ...options, onReady: (info) => { ready = info; } });
  capture.catch(() => {});
  await waitFor(() => ready, 'the capture to be ready');
  const chunks = chunkBytes();
  virtualPad().press(PAD, 'Cancel');
  await assert.rejects(capture, { code: 'CANCELLED' });
  return { chunks, inkTop: ready.inkArea.y1 };
}

const CASES = [
  ['a Greek prompt falls back to the host font', { prompt: 'Υπογράψτε εδώ' }, FALLBACK_PROMPT_FONT],
  ['a Thai and Latin prompt falls back to the host font', { prompt: 'กรุณาลงชื่อ Please sign' }, FALLBACK_PROMPT_FONT],
  ['a Czech prompt stays in the built-in font', { prompt: 'Podpis zákazníka' }, null],
  ['a font option draws the prompt in that font', { prompt: 'Semnați aici, Ștefan', font: { family: 'Noto Sans', size: 14 } },
    { family: 'Noto Sans', size: 14 }],
];

for (const [what, options, font] of CASES) {
  test(what, async () => {
    const manager = new addon.DeviceManager();
    const [device] = manager.getAttachedDevices();
    try {
      device.open();
      const builtInWidth = device.getTextWidth(options.prompt);
      const expected = promptDrawn(device, options.prompt, font);
      const { chunks, inkTop } = await captured(device, options);
      assert.deepEqual(chunks, expected.chunks, 'the prompt as drawText draws it in that font');
      assert.equal(inkTop, expected.height + 1, 'the ink area starts below the prompt');
      assert.equal(device.getTextWidth(options.prompt), builtInWidth, 'the built-in font is selected afterwards');
    } finally {
      device.close();
      manager.destroy();
    }
  });
}

test('the built-in font\'s coverage: its ranges, and none beyond', () => {
  for (const text of ['Please sign', 'Zażółć gęślą jaźń', 'Привет', '€ ← ↓', 'Ỉỉ', 'ƒ', '\u00a0']) {
    assert.ok(builtInFontHas(text), text);
  }
  for (const text of ['Ștefan', 'Υ', 'ש', 'a\u0301', '東', '😀', '\u007f', '\u049c']) assert.ok(!builtInFontHas(text), text);
});

test('a font that cannot be had ends the capture before anything is drawn', async () => {
  const manager = new addon.DeviceManager();
  const [device] = manager.getAttachedDevices();
  try {
    device.open();
    await assert.rejects(captureSignature(device, { font: 5 }),
      { name: 'TypeError', message: 'captureSignature: font must be an object with a file or a family, and a size' });
    virtualPad().logClear(PAD);
    await assert.rejects(captureSignature(device, { font: { family: 'No Such Family Anywhere', size: 12 } }),
      { message: 'Font family "No Such Family Anywhere" is not installed.' });
    assert.deepEqual(sentChunks(), [], 'nothing drawn');
    assert.equal(device.getTextWidth('Ș'), 5, 'the built-in font\'s replacement box still');
  } finally {
    device.close();
    manager.destroy();
  }
});
