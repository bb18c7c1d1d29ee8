#!/usr/bin/env node
// Signature.toPNG() cost: the time of one export (median of ROUNDS) for
//  1. a 1,000-point zigzag from corner to corner of a square area, at 2,048
//     pixels: each segment's bounding box is the whole image, its ink a line;
//  2. a handwriting-like signature of 100,000 points (strokes of 500 small
//     steps), at 600 and at 2,048 pixels wide;
// each with the default pen (3 pixels) and the widest one (64).
//
//   node bench/js/signature-png.js [ROUNDS]
//
// No pad is needed. The cost follows the ink: the pixels within the pen's
// reach of each segment, plus the image's own size (compositing, deflate).
'use strict';
const path = require('path');
const { Signature } = require(path.join(__dirname, '..', '..', 'signature.js'));

const rounds = Number(process.argv[2] || 5);

function zigzag(points, side) {
  const stroke = Array.from({ length: points }, (_, i) => ({
    x: (i % 2) * side, y: i % 2 ? side - (i * side) / points : (i * side) / points, t: i,
  }));
  return new Signature({ strokes: [stroke], area: { x: 0, y: 0, width: side, height: side },
    display: { width: 240, height: 240 } });
}

// Loops and waves across a 2400 x 640 pad area, as a pen moving at the
// pad's rate draws them: steps of a few pad units.
function handwriting(points) {
  const strokes = [];
  for (let i = 0; i < points; i += 500) {
    const stroke = [];
    const left = 100 + ((i / 500) % 40) * 55;
    for (let j = 0; j < 500 && i + j < points; j++) {
      const a = j / 40;
      stroke.push({ x: left + j * 0.4 + 40 * Math.sin(a), y: 320 + 200 * Math.sin(a * 0.7) * Math.cos(a * 0.3), t: i + j });
    }
    strokes.push(stroke);
  }
  return new Signature({ strokes, area: { x: 0, y: 0, width: 2400, height: 640 }, display: { width: 240, height: 64 } });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const cases = [
  ['zigzag, 1,000 points', zigzag(1000, 2400), 2048],
  ['handwriting, 100,000 points', handwriting(100000), 600],
  ['handwriting, 100,000 points', handwriting(100000), 2048],
];
console.log(`toPNG, median of ${rounds} rounds`);
for (const [what, signature, width] of cases) {
  for (const strokeWidth of [3, 64]) {
    const times = [];
    for (let round = 0; round < rounds; round++) {
      const started = process.hrtime.bigint();
      signature.toPNG({ width, strokeWidth });
      times.push(Number(process.hrtime.bigint() - started) / 1e6);
    }
    console.log(`${what.padEnd(28)} ${String(width).padStart(5)} px wide, pen ${String(strokeWidth).padStart(2)}: ` +
      `${median(times).toFixed(1).padStart(8)} ms`);
  }
}
