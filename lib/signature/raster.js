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
// from (ax, ay) to (bx, by), into run[0] and run[1]; false when it does not.
// The points within reach of a segment form a capsule, a convex shape, so a
// row meets it in one run: the hull of the runs of its two end discs and of
// the band between them. (ux, uy) is the segment's direction of unit length,
// or (0, 0) for a dot.
function reachOnRow(run, py, ax, ay, bx, by, length, ux, uy, reach) {
  let from = Infinity;
  let to = -Infinity;
  const riseA = py - ay;
  if (Math.abs(riseA) <= reach) {
    const half = Math.sqrt(reach * reach - riseA * riseA);
    from = Math.min(from, ax - half);
    to = Math.max(to, ax + half);
  }
  const riseB = py - by;
  if (Math.abs(riseB) <= reach) {
    const half = Math.sqrt(reach * reach - riseB * riseB);
    from = Math.min(from, bx - half);
    to = Math.max(to, bx + half);
  }
  if (length > 0) {
    // Along the segment, ux * (x - ax) + uy * riseA in [0, length]; across
    // it, uy * (x - ax) - ux * riseA in [-reach, reach]: each a range of x.
    let low = -Infinity;
    let high = Infinity;
    const along = uy * riseA;
    if (ux !== 0) {
      const a = ax + (0 - along) / ux;
      const b = ax + (length - along) / ux;
      low = Math.max(low, Math.min(a, b));
      high = Math.min(high, Math.max(a, b));
    } else if (along < 0 || along > length) {
      high = -Infinity;
    }
    const across = -ux * riseA;
    if (uy !== 0) {
      const a = ax + (-reach - across) / uy;
      const b = ax + (reach - across) / uy;
      low = Math.max(low, Math.min(a, b));
      high = Math.min(high, Math.max(a, b));
    } else if (Math.abs(across) > reach) {
      high = -Infinity;
    }
    if (low <= high) {
      from = Math.min(from, low);
      to = Math.max(to, high);
    }
  }
  run[0] = from;
  run[1] = to;
  return from <= to;
}

// The image segments of the strokes, [ax, ay, bx, by] each; a stroke of one
// point is a dot, a segment from the point to itself.
function imageSegments(strokes, area, size) {
  const scale = Math.min(size.width / area.width, size.height / area.height);
  const offsetX = (size.width - area.width * scale) / 2;
  const offsetY = (size.height - area.height * scale) / 2;
  const segments = [];
  for (const stroke of strokes) {
    const points = stroke.map((p) => [(p.x - area.x) * scale + offsetX, (p.y - area.y) * scale + offsetY]);
    if (points.length === 1) segments.push([...points[0], ...points[0]]);
    for (let i = 1; i < points.length; i++) segments.push([...points[i - 1], ...points[i]]);
  }
  return segments;
}

// Calls visit(y, from, to, fullFrom, fullTo) for each row y of the image
// that the segment comes within `reach` of: from..to are the pixels whose
// centre does, fullFrom..fullTo those within `fullReach` (none when
// fullFrom > fullTo).
const runs = { ink: new Float64Array(2), full: new Float64Array(2) };
function forEachRow(segment, reach, fullReach, size, visit) {
  const [ax, ay, bx, by] = segment;
  const length = Math.hypot(bx - ax, by - ay);
  const ux = length > 0 ? (bx - ax) / length : 0;
  const uy = length > 0 ? (by - ay) / length : 0;
  const y0 = Math.max(0, Math.floor(Math.min(ay, by) - reach));
  const y1 = Math.min(size.height - 1, Math.ceil(Math.max(ay, by) + reach));
  for (let y = y0; y <= y1; y++) {
    if (!reachOnRow(runs.ink, y + 0.5, ax, ay, bx, by, length, ux, uy, reach)) continue;
    const from = Math.max(0, Math.ceil(runs.ink[0] - 0.5));
    const to = Math.min(size.width - 1, Math.floor(runs.ink[1] - 0.5));
    if (from > to) continue;
    let fullFrom = to + 1;
    let fullTo = to;
    if (fullReach > 0 && reachOnRow(runs.full, y + 0.5, ax, ay, bx, by, length, ux, uy, fullReach)) {
      fullFrom = Math.max(from, Math.ceil(runs.full[0] - 0.5));
      fullTo = Math.min(to, Math.floor(runs.full[1] - 0.5));
    }
    visit(y, from, to, fullFrom, fullTo);
  }
}

// Coverage of the pen in [0, 1] per pixel: the largest over all segments, so
// that joints are not drawn twice as dark. A pixel whose centre lies within
// radius - 0.5 of a segment is covered whole: those parts of each row are
// filled once, from marks of where each starts and ends. Only the pixels of
// each segment's edge (up to radius + 0.5) need their distance. The work
// follows the ink's outline and the image's size, not the area each segment
// covers; `work.pixels`, when given, counts the pixels whose distance was
// taken.
function coverageOf(strokes, area, size, strokeWidth, work = null) {
  const radius = Math.max(strokeWidth, 0) / 2;
  // Both reaches a little beyond (ink) and short of (full) their bound, against rounding.
  const slack = 1e-6 * (1 + radius);
  const inkReach = radius + 0.5 + slack;
  const fullReach = radius - 0.5 - slack;
  const { width, height } = size;
  const segments = imageSegments(strokes, area, size);
  const coverage = new Float32Array(width * height);

  if (fullReach > 0) {
    // +1 where a full part starts in a row, -1 after its end: the sum along
    // the row counts the full parts over each pixel (exactly, in Float32, up
    // to 2^24 of them).
    const marks = segments.length < 2 ** 24 ? coverage : new Int32Array(width * height);
    for (const segment of segments) {
      forEachRow(segment, inkReach, fullReach, size, (y, from, to, fullFrom, fullTo) => {
        if (fullFrom > fullTo) return;
        marks[y * width + fullFrom] += 1;
        if (fullTo + 1 < width) marks[y * width + fullTo + 1] -= 1;
      });
    }
    for (let y = 0; y < height; y++) {
      let open = 0;
      for (let index = y * width, end = index + width; index < end; index++) {
        open += marks[index];
        coverage[index] = open > 0 ? 1 : 0;
      }
    }
  }

  // The edges: the pixels of each row's run outside its full part.
  let visited = 0;
  for (const segment of segments) {
    const [ax, ay, bx, by] = segment;
    const edge = (y, from, to) => {
      visited += to - from + 1;
      for (let x = from, index = y * width + from; x <= to; x++, index++) {
        if (coverage[index] === 1) continue;
        const d = distanceToSegment(x + 0.5, y + 0.5, ax, ay, bx, by);
        const c = Math.min(1, Math.max(0, radius + 0.5 - d));
        if (c > coverage[index]) coverage[index] = c;
      }
    };
    forEachRow(segment, inkReach, fullReach, size, (y, from, to, fullFrom, fullTo) => {
      if (fullFrom > fullTo) {
        edge(y, from, to);
      } else {
        if (from < fullFrom) edge(y, from, fullFrom - 1);
        if (fullTo < to) edge(y, fullTo + 1, to);
      }
    });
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
