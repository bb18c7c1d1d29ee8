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

// The x values at which the row y = py comes within `reach` of the segment
// from (ax, ay) to (bx, by), as [from, to], or null. The points within reach
// of a segment form a capsule, a convex shape, so each row meets it in one
// run: the hull of the runs of its two end discs and of the band between
// them.
function reachOnRow(py, ax, ay, bx, by, reach) {
  let from = Infinity;
  let to = -Infinity;
  const take = (a, b) => {
    if (a <= b) { from = Math.min(from, a); to = Math.max(to, b); }
  };
  for (const [cx, cy] of [[ax, ay], [bx, by]]) {
    const rise = py - cy;
    if (Math.abs(rise) <= reach) {
      const half = Math.sqrt(reach * reach - rise * rise);
      take(cx - half, cx + half);
    }
  }
  const length = Math.hypot(bx - ax, by - ay);
  if (length > 0) {
    const ux = (bx - ax) / length;
    const uy = (by - ay) / length;
    // Along the segment: ux * x + alongRest in [0, length]; across it:
    // -uy * x + acrossRest in [-reach, reach].
    const alongRest = -ax * ux + (py - ay) * uy;
    const acrossRest = ax * uy + (py - ay) * ux;
    const within = (slope, rest, low, high) => {
      if (slope === 0) return rest >= low && rest <= high ? [-Infinity, Infinity] : null;
      const a = (low - rest) / slope;
      const b = (high - rest) / slope;
      return a <= b ? [a, b] : [b, a];
    };
    const along = within(ux, alongRest, 0, length);
    const across = within(-uy, acrossRest, -reach, reach);
    if (along && across) take(Math.max(along[0], across[0]), Math.min(along[1], across[1]));
  }
  return from <= to ? [from, to] : null;
}

// Coverage of the pen in [0, 1] per pixel: the largest over all segments, so
// that joints are not drawn twice as dark. Each segment visits only the
// pixels within its reach, row by row, so the work follows the ink drawn;
// `work.pixels`, when given, counts the pixels visited.
function coverageOf(strokes, area, size, strokeWidth, work = null) {
  const scale = Math.min(size.width / area.width, size.height / area.height);
  const offsetX = (size.width - area.width * scale) / 2;
  const offsetY = (size.height - area.height * scale) / 2;
  const toImage = (p) => [(p.x - area.x) * scale + offsetX, (p.y - area.y) * scale + offsetY];
  const radius = Math.max(strokeWidth, 0) / 2;
  const reach = radius + 1;
  const coverage = new Float32Array(size.width * size.height);
  let visited = 0;
  for (const stroke of strokes) {
    for (let i = 0; i < stroke.length; i++) {
      const [ax, ay] = toImage(stroke[i]);
      const [bx, by] = toImage(stroke[Math.min(i + 1, stroke.length - 1)]);
      if (stroke.length > 1 && i === stroke.length - 1) break;
      const y0 = Math.max(0, Math.floor(Math.min(ay, by) - reach));
      const y1 = Math.min(size.height - 1, Math.ceil(Math.max(ay, by) + reach));
      for (let y = y0; y <= y1; y++) {
        const run = reachOnRow(y + 0.5, ax, ay, bx, by, reach);
        if (!run) continue;
        // Pixel centres x + 0.5 within the run, one pixel more on each side.
        const x0 = Math.max(0, Math.floor(run[0] - 0.5) - 1);
        const x1 = Math.min(size.width - 1, Math.ceil(run[1] - 0.5) + 1);
        if (x1 >= x0) visited += x1 - x0 + 1;
        for (let x = x0; x <= x1; x++) {
          const d = distanceToSegment(x + 0.5, y + 0.5, ax, ay, bx, by);
          const c = Math.min(1, Math.max(0, radius + 0.5 - d));
          const index = y * size.width + x;
          if (c > coverage[index]) coverage[index] = c;
        }
      }
    }
  }
  if (work) work.pixels += visited;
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

module.exports = { rasterizeStrokes, parseColor, coverageOf };
