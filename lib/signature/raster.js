// Strokes to pixels: each segment is a round-capped line of the pen's width
// with an anti-aliased edge, drawn into an 8-bit RGBA image.
'use strict';

const NAMED = { black: '#000000', white: '#ffffff', transparent: '#00000000' };

// '#rgb', '#rrggbb', '#rrggbbaa', 'black', 'white' or 'transparent' to [r, g, b, a].
function parseColor(value, what) {
  const text = typeof value === 'string' ? (NAMED[value.toLowerCase()] || value) : '';
  let match = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(text);
  if (match) return [...match.slice(1).map((h) => parseInt(h + h, 16)), 255];
  match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})?$/i.exec(text);
  if (match) return [...match.slice(1, 4).map((h) => parseInt(h, 16)), match[4] ? parseInt(match[4], 16) : 255];
  throw new TypeError(`Signature: ${what} must be a colour such as '#1a2a6c', 'black' or 'transparent'`);
}

// The distance from (px, py) to the segment from (ax, ay) to (bx, by).
function distanceToSegment(px, py, ax, ay, bx, by) {
  const dx = bx - ax;
  const dy = by - ay;
  const lengthSquared = dx * dx + dy * dy;
  let t = lengthSquared === 0 ? 0 : ((px - ax) * dx + (py - ay) * dy) / lengthSquared;
  t = Math.max(0, Math.min(1, t));
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Coverage of the pen in [0, 1] per pixel: the largest over all segments, so
// that joints are not drawn twice as dark.
function coverageOf(strokes, area, size, strokeWidth) {
  const scale = Math.min(size.width / area.width, size.height / area.height);
  const offsetX = (size.width - area.width * scale) / 2;
  const offsetY = (size.height - area.height * scale) / 2;
  const toImage = (p) => [(p.x - area.x) * scale + offsetX, (p.y - area.y) * scale + offsetY];
  const radius = Math.max(strokeWidth, 0) / 2;
  const coverage = new Float32Array(size.width * size.height);
  for (const stroke of strokes) {
    for (let i = 0; i < stroke.length; i++) {
      const [ax, ay] = toImage(stroke[i]);
      const [bx, by] = toImage(stroke[Math.min(i + 1, stroke.length - 1)]);
      if (stroke.length > 1 && i === stroke.length - 1) break;
      const reach = radius + 1;
      const x0 = Math.max(0, Math.floor(Math.min(ax, bx) - reach));
      const x1 = Math.min(size.width - 1, Math.ceil(Math.max(ax, bx) + reach));
      const y0 = Math.max(0, Math.floor(Math.min(ay, by) - reach));
      const y1 = Math.min(size.height - 1, Math.ceil(Math.max(ay, by) + reach));
      for (let y = y0; y <= y1; y++) {
        for (let x = x0; x <= x1; x++) {
          const d = distanceToSegment(x + 0.5, y + 0.5, ax, ay, bx, by);
          const c = Math.min(1, Math.max(0, radius + 0.5 - d));
          const index = y * size.width + x;
          if (c > coverage[index]) coverage[index] = c;
        }
      }
    }
  }
  return coverage;
}

// The pen colour over the background, by coverage ("over" compositing with
// straight alpha).
function rasterizeStrokes(strokes, area, size, { strokeWidth, color, background }) {
  const coverage = coverageOf(strokes, area, size, strokeWidth);
  const rgba = Buffer.alloc(size.width * size.height * 4);
  for (let i = 0; i < coverage.length; i++) {
    const penAlpha = (color[3] / 255) * coverage[i];
    const backAlpha = background[3] / 255;
    const alpha = penAlpha + backAlpha * (1 - penAlpha);
    for (let channel = 0; channel < 3; channel++) {
      const value = alpha === 0 ? 0
        : (color[channel] * penAlpha + background[channel] * backAlpha * (1 - penAlpha)) / alpha;
      rgba[i * 4 + channel] = Math.round(value);
    }
    rgba[i * 4 + 3] = Math.round(alpha * 255);
  }
  return rgba;
}

module.exports = { rasterizeStrokes, parseColor };
