// Shared pieces of the drawing and text tests: what the pad received as
// display chunks (report 0x67), what its display shows (a BMP snapshot of its
// framebuffer), and the graphics library's own rendering of a text as the
// reference to hold both against.
'use strict';
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { root, virtualPad } = require('./helpers.js');

const PAD = 0;
const CHUNK = 0x67;
const WHITE = 0xffffff;
const BLACK = 0x000000;

let snapshotDirectory = null;
let snapshots = 0;
process.on('exit', () => {
  if (snapshotDirectory) fs.rmSync(snapshotDirectory, { recursive: true, force: true });
});

// The pad's display, decoded from its 24-bit BMP snapshot.
function display() {
  if (!snapshotDirectory) snapshotDirectory = fs.mkdtempSync(path.join(os.tmpdir(), 'tovarine-display-'));
  const file = path.join(snapshotDirectory, `display-${snapshots++}.bmp`);
  virtualPad().snapshot(PAD, file);
  return decodeBmp(file);
}

// A 24-bit BMP file: its size and pixel(x, y) as 0xRRGGBB.
function decodeBmp(file) {
  const bmp = fs.readFileSync(file);
  assert.equal(bmp.toString('latin1', 0, 2), 'BM');
  assert.equal(bmp.readUInt16LE(28), 24, 'bits per pixel of the snapshot');
  const offset = bmp.readUInt32LE(10);
  const width = bmp.readInt32LE(18);
  const rawHeight = bmp.readInt32LE(22);
  const height = Math.abs(rawHeight);
  const rowSize = Math.ceil((width * 3) / 4) * 4;
  return {
    width,
    height,
    pixel(x, y) {
      const row = rawHeight > 0 ? height - 1 - y : y;
      const at = offset + row * rowSize + x * 3;
      return (bmp[at + 2] << 16) | (bmp[at + 1] << 8) | bmp[at];
    },
  };
}

function be16(bytes, at) {
  return (bytes[at] << 8) | bytes[at + 1];
}

// The display chunks the pad received since the last logClear.
function sentChunks() {
  return virtualPad().log(PAD).filter((entry) => entry.direction === 'set' && entry.reportId === CHUNK)
    .map(({ bytes }) => ({
      bytes,
      x: be16(bytes, 1), y: be16(bytes, 3), width: be16(bytes, 5), height: be16(bytes, 7), bitsPerPixel: bytes[9],
      graphic: bytes.subarray(10),
    }));
}

// Every feature set the pad received since the last logClear.
function sets() {
  return virtualPad().log(PAD).filter((entry) => entry.direction === 'set');
}

// At one bit per pixel, column by column, most significant bit first.
function chunkBit(chunk, column, row) {
  const index = column * chunk.height + row;
  return (chunk.graphic[index >> 3] >> (7 - (index & 7))) & 1;
}

// Every pixel of the display: the chunk's dark bits black inside its
// rectangle, white everywhere else. Returns the count of dark pixels.
function assertDisplayShows(chunk, what) {
  const shown = display();
  let dark = 0;
  for (let y = 0; y < shown.height; ++y) {
    for (let x = 0; x < shown.width; ++x) {
      const column = x - chunk.x;
      const row = y - chunk.y;
      const inside = column >= 0 && column < chunk.width && row >= 0 && row < chunk.height;
      const expected = inside && chunkBit(chunk, column, row) ? BLACK : WHITE;
      if (expected === BLACK) ++dark;
      assert.equal(shown.pixel(x, y), expected, `${what}: pixel (${x}, ${y})`);
    }
  }
  return dark;
}

// The chunks of one bitmap put back together: its rectangle and its dark
// pixels. The chunks must tile the rectangle exactly, at one bit per pixel.
function assembleChunks(chunks, what) {
  assert.ok(chunks.length > 0, `${what}: chunks were sent`);
  const x0 = Math.min(...chunks.map((c) => c.x));
  const y0 = Math.min(...chunks.map((c) => c.y));
  const width = Math.max(...chunks.map((c) => c.x + c.width)) - x0;
  const height = Math.max(...chunks.map((c) => c.y + c.height)) - y0;
  assert.equal(chunks.reduce((area, c) => area + c.width * c.height, 0), width * height, `${what}: chunks tile`);
  const dark = new Uint8Array(width * height);
  for (const chunk of chunks) {
    assert.equal(chunk.bitsPerPixel, 1, `${what}: depth`);
    for (let column = 0; column < chunk.width; ++column) {
      for (let row = 0; row < chunk.height; ++row) {
        dark[(chunk.y - y0 + row) * width + (chunk.x - x0 + column)] = chunkBit(chunk, column, row);
      }
    }
  }
  return { x: x0, y: y0, width, height, dark: (x, y) => dark[y * width + x] };
}

// ---- the graphics library's rendering ----------------------------------------

// A string's code points as the library should receive them: a lone
// surrogate becomes U+FFFD, as Node's own UTF-8 encoder makes it, and a
// U+0000 ends the text.
function codePoints(text) {
  const points = [...text].map((c) => {
    const point = c.codePointAt(0);
    return point >= 0xd800 && point <= 0xdfff ? 0xfffd : point;
  });
  const end = points.indexOf(0);
  return end < 0 ? points : points.slice(0, end);
}

function utf8Length(point) {
  return point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
}

// The leading code points whose UTF-8 form fits `limit` bytes.
function fittingPrefix(points, limit) {
  let bytes = 0;
  let count = 0;
  while (count < points.length && bytes + utf8Length(points[count]) <= limit) bytes += utf8Length(points[count++]);
  return points.slice(0, count);
}

const referenceProgram = process.env.TOVARINE_TEXT_REFERENCE || path.join(root, 'build', 'tovarine-text-reference');

// What the graphics library measures and draws, in the pads' built-in font,
// for each list of code points: {width, height, dark(x, y)}. One helper run
// for all of them: under the virtual pad each process spawned uses up one of
// its few descriptor slots.
function renderings(pointLists) {
  const input = pointLists.map((points) => points.map((p) => p.toString(16)).join(' ')).join('\n') + '\n';
  const run = spawnSync(referenceProgram, [], { input, encoding: 'latin1', maxBuffer: 1 << 28 });
  assert.equal(run.status, 0, `${referenceProgram}: ${run.error || run.stderr}`);
  const lines = run.stdout.split('\n');
  return pointLists.map((points, i) => {
    const [width, height, pixels] = lines[i].split(' ');
    return {
      width: Number(width),
      height: Number(height),
      dark: (x, y) => (pixels[y * Number(width) + x] === '1' ? 1 : 0),
    };
  });
}

// The dark pixels of a display in the rectangle of `reference` at (x, y).
function displayAt(shown, x, y, reference) {
  return {
    width: reference.width,
    height: reference.height,
    dark: (px, py) => (shown.pixel(x + px, y + py) === BLACK ? 1 : 0),
  };
}

// The drawn bitmap (assembled chunks, or the display at an offset) shows
// exactly the reference's pixels.
function assertPixelsMatch(drawn, reference, what) {
  assert.deepEqual([drawn.width, drawn.height], [reference.width, reference.height], `${what}: size`);
  for (let y = 0; y < reference.height; ++y) {
    for (let x = 0; x < reference.width; ++x) {
      if (drawn.dark(x, y) !== reference.dark(x, y)) assert.fail(`${what}: pixel (${x}, ${y})`);
    }
  }
}

// The display shows the reference's pixels at (x, y) and nothing anywhere else.
function assertDisplayShowsOnly(shown, x, y, reference, what) {
  assertPixelsMatch(displayAt(shown, x, y, reference), reference, what);
  for (let py = 0; py < shown.height; ++py) {
    for (let px = 0; px < shown.width; ++px) {
      const inside = px >= x && px < x + reference.width && py >= y && py < y + reference.height;
      if (!inside && shown.pixel(px, py) !== WHITE) assert.fail(`${what}: pixel (${px}, ${py}) outside the text`);
    }
  }
}

module.exports = {
  PAD, CHUNK, WHITE, BLACK, display, decodeBmp, sentChunks, sets, chunkBit, assertDisplayShows, assembleChunks,
  codePoints, utf8Length, fittingPrefix, renderings, displayAt, assertPixelsMatch, assertDisplayShowsOnly,
};
