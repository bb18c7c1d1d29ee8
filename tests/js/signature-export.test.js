'use strict';
// The Signature's exports, read back by independent readers: the PNG by
// Pillow, the SVG and InkML by Python's XML parser.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const root = path.resolve(__dirname, '..', '..');
const { Signature } = require(path.join(root, 'signature.js'));

// The system's Python, which has Pillow from Debian's python3-pil.
const PYTHON = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
function python(source, input) {
  return JSON.parse(execFileSync(PYTHON, ['-c', source], { input, encoding: 'utf8' }));
}

// Two strokes and a dot in a 2400 x 640 pad space (a 240 x 64 display).
const SIGNATURE = new Signature({
  strokes: [
    [{ x: 200, y: 100, t: 0 }, { x: 1200, y: 500, t: 40.5 }, { x: 2200, y: 100, t: 80 }],
    [{ x: 300, y: 550, t: 300 }, { x: 2100, y: 550, t: 350 }],
    [{ x: 1200, y: 320, t: 500 }],
  ],
  area: { x: 0, y: 0, width: 2400, height: 640 },
  display: { width: 240, height: 64 },
  startedAt: '2026-12-25T10:00:00.000Z',
});

test('toPNG() gives the requested size with dark pixels on the strokes and the background elsewhere', () => {
  const file = path.join(os.tmpdir(), `signature-${process.pid}.png`);
  fs.writeFileSync(file, SIGNATURE.toPNG({ width: 480, height: 128, strokeWidth: 4 }));
  // Image pixels are pad coordinates / 5 here.
  const probes = { start: [40, 20], middle: [240, 100], end: [440, 20], line: [240, 110], dot: [240, 64],
    empty: [100, 70], corner: [2, 2] };
  const seen = python(`
import json, sys
from PIL import Image
image = Image.open(${JSON.stringify(file)})
probes = json.loads(sys.stdin.read())
print(json.dumps({"size": image.size, "mode": image.mode,
                  "probes": {k: image.getpixel(tuple(v)) for k, v in probes.items()}}))`, JSON.stringify(probes));
  fs.unlinkSync(file);
  assert.deepEqual(seen.size, [480, 128]);
  assert.equal(seen.mode, 'RGBA');
  for (const name of ['start', 'middle', 'end', 'line', 'dot']) {
    assert.ok(seen.probes[name].slice(0, 3).every((v) => v < 64), `${name} is dark: ${seen.probes[name]}`);
  }
  for (const name of ['empty', 'corner']) assert.deepEqual(seen.probes[name], [255, 255, 255, 255], name);
});

test('toPNG() keeps the proportions when one side is given, and takes a transparent background', () => {
  const png = SIGNATURE.toPNG({ width: 300, background: 'transparent' });
  assert.equal(png.readUInt32BE(16), 300);
  assert.equal(png.readUInt32BE(20), 80);
  const corner = python(`
import io, json, sys
from PIL import Image
print(json.dumps(Image.open(io.BytesIO(sys.stdin.buffer.read())).getpixel((0, 0))))`, png);
  assert.equal(corner[3], 0);
});

test('toSVG() parses as SVG with one path per stroke in pad coordinates', () => {
  const seen = python(`
import json, sys
import xml.etree.ElementTree as ET
svg = ET.fromstring(sys.stdin.read())
ns = "{http://www.w3.org/2000/svg}"
print(json.dumps({"tag": svg.tag, "viewBox": svg.get("viewBox"), "width": svg.get("width"),
                  "paths": [p.get("d") for p in svg.iter(ns + "path")]}))`, SIGNATURE.toSVG({ width: 480 }));
  assert.equal(seen.tag, '{http://www.w3.org/2000/svg}svg');
  assert.equal(seen.viewBox, '0 0 2400 640');
  assert.equal(seen.width, '480');
  assert.deepEqual(seen.paths, ['M200 100 L1200 500 L2200 100', 'M300 550 L2100 550', 'M1200 320 l0 0']);
});

test('toInkML() has the trace format X, Y, T and one trace per stroke with its points', () => {
  const seen = python(`
import json, sys
import xml.etree.ElementTree as ET
ns = "{http://www.w3.org/2003/InkML}"
ink = ET.fromstring(sys.stdin.read())
formats = list(ink.iter(ns + "traceFormat"))
channels = [c.get("name") for c in formats[0].iter(ns + "channel")] if formats else []
traces = [[p.split() for p in t.text.split(",")] for t in ink.iter(ns + "trace")]
refs = [t.get("contextRef") for t in ink.iter(ns + "trace")]
contexts = ["#" + c.get("{http://www.w3.org/XML/1998/namespace}id") for c in ink.iter(ns + "context")]
print(json.dumps({"root": ink.tag, "formats": len(formats), "channels": channels, "traces": traces,
                  "refsResolve": all(r in contexts for r in refs),
                  "resolution": {p.get("channel"): p.get("value") for p in ink.iter(ns + "channelProperty")}}))`,
  SIGNATURE.toInkML());
  assert.equal(seen.root, '{http://www.w3.org/2003/InkML}ink');
  assert.equal(seen.formats, 1);
  assert.deepEqual(seen.channels, ['X', 'Y', 'T']);
  assert.equal(seen.refsResolve, true);
  assert.deepEqual(seen.traces.map((trace) => trace.length), [3, 2, 1]);
  assert.ok(seen.traces.flat().every((point) => point.length === 3), 'every point has X, Y and T');
  assert.deepEqual(seen.traces[0][1], ['1200', '500', '40.5']);
  assert.deepEqual(seen.resolution, { X: '10', Y: '10' });
});

test('toJSON() round-trips through Signature.fromJSON, as text and as an object', () => {
  const text = JSON.stringify(SIGNATURE);
  const back = Signature.fromJSON(text);
  assert.deepEqual(back.toJSON(), SIGNATURE.toJSON());
  assert.equal(back.toSVG(), SIGNATURE.toSVG());
  assert.deepEqual(Signature.fromJSON(JSON.parse(text)).strokes, SIGNATURE.strokes);
  assert.equal(back.pointCount, 6);
  assert.equal(back.duration, 500);
});

test('fromJSON() and the exports refuse bad input with a clear TypeError', () => {
  const valid = SIGNATURE.toJSON();
  const cases = [
    ['not JSON', '{', /^Signature: not JSON/],
    ['another format', { ...valid, format: 'x' }, /not a tovarine-signature object/],
    ['a newer version', { ...valid, version: 2 }, /version 2 is not supported/],
    ['a point without t', { ...valid, strokes: [[{ x: 1, y: 2 }]] }, /t of point 0 of stroke 0 must be a finite number/],
    ['an empty area', { ...valid, area: { x: 0, y: 0, width: 0, height: 5 } }, /positive width and height/],
  ];
  for (const [what, input, message] of cases) {
    assert.throws(() => Signature.fromJSON(input), { name: 'TypeError', message }, what);
  }
  assert.throws(() => SIGNATURE.toPNG({ width: 0 }), /width must be an integer from 1 to 16384/);
  assert.throws(() => SIGNATURE.toPNG({ color: 'red' }), /color must be a colour/);
  assert.throws(() => SIGNATURE.toSVG({ color: '"/><script>' }), /color must be a colour/);
});

// The rasteriser as it first was: every segment scans its whole bounding
// box. The oracle for the pixels of the one that visits only the pen's reach.
function boundingBoxCoverage(strokes, area, size, strokeWidth) {
  const distance = (px, py, ax, ay, bx, by) => {
    const dx = bx - ax;
    const dy = by - ay;
    const lengthSquared = dx * dx + dy * dy;
    const t = Math.max(0, Math.min(1, lengthSquared === 0 ? 0 : ((px - ax) * dx + (py - ay) * dy) / lengthSquared));
    return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
  };
  const scale = Math.min(size.width / area.width, size.height / area.height);
  const offsetX = (size.width - area.width * scale) / 2;
  const offsetY = (size.height - area.height * scale) / 2;
  const toImage = (p) => [(p.x - area.x) * scale + offsetX, (p.y - area.y) * scale + offsetY];
  const radius = Math.max(strokeWidth, 0) / 2;
  const reach = radius + 1;
  const coverage = new Float32Array(size.width * size.height);
  for (const stroke of strokes) {
    const segments = stroke.length === 1 ? [[stroke[0], stroke[0]]] : stroke.slice(1).map((p, i) => [stroke[i], p]);
    for (const [a, b] of segments) {
      const [ax, ay] = toImage(a);
      const [bx, by] = toImage(b);
      const x0 = Math.max(0, Math.floor(Math.min(ax, bx) - reach));
      const x1 = Math.min(size.width - 1, Math.ceil(Math.max(ax, bx) + reach));
      const y0 = Math.max(0, Math.floor(Math.min(ay, by) - reach));
      const y1 = Math.min(size.height - 1, Math.ceil(Math.max(ay, by) + reach));
      for (let y = y0; y <= y1; y++) {
        for (let x = x0; x <= x1; x++) {
          const c = Math.min(1, Math.max(0, radius + 0.5 - distance(x + 0.5, y + 0.5, ax, ay, bx, by)));
          if (c > coverage[y * size.width + x]) coverage[y * size.width + x] = c;
        }
      }
    }
  }
  return coverage;
}

// A zigzag from corner to corner: every segment's bounding box is the whole
// image, its ink a line across it.
const zigzag = (points, width, height) => [Array.from({ length: points }, (_, i) => ({
  x: (i % 2) * width, y: i % 2 ? height - (i * height) / points : (i * height) / points, t: i,
}))];

test('toPNG() draws the same pixels as a scan of each segment\'s bounding box, with work that follows the ink', () => {
  const { coverageOf } = require(path.join(root, 'lib', 'signature', 'raster.js'));
  let seed = 2027;   // the same strokes every run
  const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const area = { x: 0, y: 0, width: 800, height: 500 };
  const cases = [
    ['the signature above', SIGNATURE.strokes, SIGNATURE.area, { width: 480, height: 128 }, 4],
    ['level, upright and repeated points', [[{ x: 100, y: 100 }, { x: 700, y: 100 }, { x: 700, y: 400 },
      { x: 700, y: 400 }, { x: 100.3, y: 399.7 }]], area, { width: 97, height: 61 }, 3],
    ['a hairline', SIGNATURE.strokes, SIGNATURE.area, { width: 300, height: 80 }, 0],
    ['ink beyond the image', [[{ x: -300, y: -50 }, { x: 1200, y: 900 }], [{ x: -5, y: 250 }]], area,
      { width: 160, height: 100 }, 7.5],
    ...[0.5, 1, 3, 12, 64].map((strokeWidth) => [`random strokes, pen ${strokeWidth}`,
      Array.from({ length: 6 }, () => Array.from({ length: 1 + Math.floor(random() * 9) },
        () => ({ x: random() * 900 - 50, y: random() * 560 - 30, t: 0 }))), area, { width: 140, height: 90 }, strokeWidth]),
  ];
  for (const [what, strokes, where, size, strokeWidth] of cases) {
    const expected = boundingBoxCoverage(strokes, where, size, strokeWidth);
    const drawn = coverageOf(strokes, where, size, strokeWidth);
    assert.ok(expected.some((c) => c > 0), `${what}: there is ink`);
    assert.deepEqual(Buffer.from(drawn.buffer), Buffer.from(expected.buffer), what);
  }

  // The work follows the ink: a 1,000-point zigzag at 2,048 pixels takes
  // the distance of a few pixels along each segment, not of its bounding box.
  for (const strokeWidth of [3, 64]) {
    const strokes = zigzag(1000, 2400, 640);
    const size = { width: 2048, height: 546 };
    const work = { pixels: 0 };
    const drawn = coverageOf(strokes, { x: 0, y: 0, width: 2400, height: 640 }, size, strokeWidth, work);
    const segmentLength = Math.hypot(size.width, size.height);
    const ceiling = 999 * (segmentLength + strokeWidth + 10) * 12;
    assert.ok(work.pixels < ceiling, `pen ${strokeWidth}: took the distance of ${work.pixels} pixels, more than ${Math.round(ceiling)}`);
    // Image pixels are pad coordinates * 2048 / 2400 here: a pixel on the middle of segments is inked in full.
    for (const k of [0, 1, 500, 997]) {
      const [a, b] = [strokes[0][k], strokes[0][k + 1]];
      const [x, y] = [((a.x + b.x) / 2) * (2048 / 2400), ((a.y + b.y) / 2) * (2048 / 2400)].map(Math.floor);
      assert.equal(drawn[y * size.width + x], 1, `pen ${strokeWidth}: the middle of segment ${k} is inked`);
    }
  }
});

test('toPNG() of a 1,000-point zigzag at 2,048 pixels is an image of its lines, made in good time', () => {
  // A square image: each segment's bounding box is all of its 2048 x 2048 pixels.
  const signature = new Signature({ strokes: zigzag(1000, 2400, 2400), area: { x: 0, y: 0, width: 2400, height: 2400 },
    display: { width: 240, height: 240 } });
  const started = performance.now();
  const png = signature.toPNG({ width: 2048 });
  const elapsed = performance.now() - started;
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [2048, 2048]);
  // Generous for a loaded machine: the bounding-box scan took 40 s and more
  // here, the pen's reach well under a second (bench/js/signature-png.js).
  assert.ok(elapsed < 10000, `toPNG took ${Math.round(elapsed)} ms`);
});

test('the values that reach SVG, InkML and PNG are checked on the way in', () => {
  const valid = SIGNATURE.toJSON();
  const huge = 1.8e306;
  const cases = [
    ['a huge x', { ...valid, strokes: [[{ x: huge, y: 2, t: 0 }]] }, /x of point 0 of stroke 0 must lie between -9007199254740991 and 9007199254740991/],
    ['a huge negative t', { ...valid, strokes: [[{ x: 1, y: 2, t: -huge }]] }, /t of point 0 of stroke 0 must lie between/],
    ['a huge area', { ...valid, area: { x: 0, y: 0, width: huge, height: 5 } }, /area.width must lie between/],
    ['control characters in startedAt', { ...valid, startedAt: '2026-12-25 (\u0001\u0007)' }, /startedAt must be an ISO 8601 time or null/],
    ['a date in words', { ...valid, startedAt: 'Dec 25 2026' }, /startedAt must be an ISO 8601 time or null/],
  ];
  for (const [what, input, message] of cases) {
    assert.throws(() => Signature.fromJSON(input), { name: 'TypeError', message }, what);
  }
  // The largest values allowed come out as plain numbers that XML readers take.
  const edge = Number.MAX_SAFE_INTEGER;
  const far = new Signature({ ...valid, strokes: [[{ x: edge, y: -edge, t: edge }]],
    area: { x: -edge, y: -edge, width: edge, height: edge }, startedAt: '2026-12-25T11:00:00+01:00' });
  for (const text of [far.toSVG(), far.toInkML()]) {
    assert.doesNotMatch(text, /Infinity|NaN|e\+/);
    python('import sys\nimport xml.etree.ElementTree as ET\nET.fromstring(sys.stdin.read())\nprint("1")', text);
  }
  for (const strokeWidth of [1e6, 64.5, -1, NaN, '3']) {
    assert.throws(() => SIGNATURE.toPNG({ strokeWidth }),
      { name: 'TypeError', message: 'Signature: strokeWidth must be a number of image pixels from 0 to 64' }, String(strokeWidth));
  }
  assert.equal(SIGNATURE.toPNG({ width: 100, strokeWidth: 64 }).readUInt32BE(16), 100);
  // The SVG's pen is in pad coordinates, with the coordinates' bound.
  assert.throws(() => SIGNATURE.toSVG({ strokeWidth: huge }), /strokeWidth must lie between/);
  assert.throws(() => SIGNATURE.toSVG({ strokeWidth: -2 }), /strokeWidth must not be negative/);
  assert.match(SIGNATURE.toSVG({ strokeWidth: 12.345 }), /stroke-width="12.35"/);
});
