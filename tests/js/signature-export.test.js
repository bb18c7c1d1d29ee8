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
