// The font of a capture's prompt: the one the caller asks for, or, when the
// pads' built-in font lacks a character of the prompt, a host font chosen by
// itself, so that the prompt is legible in any script.
'use strict';

// The built-in font's code points, as inclusive ranges (U+0000 is its
// replacement box and is left out).
const BUILT_IN_RANGES = [
  [0x20, 0x7e], [0xa0, 0x17f], [0x192, 0x192], [0x400, 0x49b], [0x1e00, 0x1e2b], [0x1ec8, 0x1ec9],
  [0x20a7, 0x20a7], [0x20ac, 0x20ac], [0x2190, 0x2193],
];

// The host's default sans-serif face at the size closest to the built-in font's
// (a line of 14 rows against its 10, so the ink area stays large);
// fontconfig chooses, run by run, a font for the scripts that face lacks.
const FALLBACK_PROMPT_FONT = Object.freeze({ family: 'sans-serif', size: 10 });

function builtInFontHas(text) {
  for (const character of text) {
    const point = character.codePointAt(0);
    if (!BUILT_IN_RANGES.some(([first, last]) => point >= first && point <= last)) return false;
  }
  return true;
}

// The font to draw `prompt` with: `font` when given, the fallback when the
// built-in font cannot show the prompt, else null (the pad's current font).
function promptFont(prompt, font) {
  if (font) return font;
  return prompt && !builtInFontHas(prompt) ? FALLBACK_PROMPT_FONT : null;
}

// Runs body() with `font` selected on the device, and the built-in font
// selected again afterwards, whatever body() does; just body() without a font.
async function withPromptFont(device, font, body) {
  if (!font) return body();
  await device.setTextFont(font);
  try {
    return await body();
  } finally {
    await device.setTextFont(null);
  }
}

module.exports = { builtInFontHas, promptFont, withPromptFont, FALLBACK_PROMPT_FONT };
