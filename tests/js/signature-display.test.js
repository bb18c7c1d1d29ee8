'use strict';
// What the customer sees during captureSignature(): the pad's display as a
// PNG snapshot, read back by Pillow, shows the prompt, the framed buttons
// with their captions and the ink of a played stroke; Clear takes the ink
// off again.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { addon, root, virtualPad, waitFor, settle } = require('./helpers.js');
const { captureSignature } = require(path.join(root, 'signature.js'));

const PAD = 0;
const INK = 1;
const CAPTIONS = { 2: 'OK', 3: 'Clear', 4: 'Cancel' };
// The system's Python, which has Pillow from Debian's python3-pil.
const PYTHON = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

// The display as rows of '#' (dark: red + green + blue below 384) and '.'.
function darkRows(file) {
  const [size, ...rows] = execFileSync(PYTHON, ['-c', `
import sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
width, height = image.size
print(width, height)
for y in range(height):
    print("".join("#" if sum(image.getpixel((x, y))) < 384 else "." for x in range(width)))`, file],
  { encoding: 'utf8' }).trim().split('\n');
  return { size: size.split(' ').map(Number), dark: (x, y) => rows[y][x] === '#', rows };
}

// The rectangles and captions of the regions the pad was sent (report 0x70:
// corners little-endian from byte 9, caption from byte 29).
function writtenRegions(pad) {
  const regions = {};
  for (const { bytes } of pad.log(PAD).filter((e) => e.direction === 'set' && e.reportId === 0x70)) {
    const [x1, x2, y1, y2] = [9, 11, 13, 15].map((at) => bytes.readUInt16LE(at));
    regions[bytes[1]] = { x1, x2, y1, y2, caption: bytes.subarray(29).toString('latin1').replace(/\0.*$/s, '') };
  }
  return regions;
}

function darkIn(shown, { x1, y1, x2, y2 }) {
  const found = [];
  for (let y = y1; y <= y2; y++) for (let x = x1; x <= x2; x++) if (shown.dark(x, y)) found.push([x, y]);
  return found;
}

// Every pixel of the frame is dark; the caption's dark pixels sit in the
// middle of the button (within a few pixels: a letter need not fill its
// cell, as the l of Cancel does not).
function assertButton(shown, r, what) {
  const edge = [];
  for (let x = r.x1; x <= r.x2; x++) edge.push([x, r.y1], [x, r.y2]);
  for (let y = r.y1; y <= r.y2; y++) edge.push([r.x1, y], [r.x2, y]);
  const light = edge.filter(([x, y]) => !shown.dark(x, y));
  assert.deepEqual(light, [], `${what}: the frame has no light pixel`);
  const caption = darkIn(shown, { x1: r.x1 + 1, y1: r.y1 + 1, x2: r.x2 - 1, y2: r.y2 - 1 });
  assert.ok(caption.length >= 5 * r.caption.length, `${what}: the caption has dark pixels (${caption.length})`);
  const xs = caption.map(([x]) => x);
  const ys = caption.map(([, y]) => y);
  const margins = [Math.min(...xs) - r.x1, r.x2 - Math.max(...xs), Math.min(...ys) - r.y1, r.y2 - Math.max(...ys)];
  assert.ok(Math.abs(margins[0] - margins[1]) <= 3 && Math.abs(margins[2] - margins[3]) <= 2,
    `${what}: the caption is centred (margins ${margins})`);
  assert.ok(Math.max(...xs) - Math.min(...xs) + 1 >= 5 * r.caption.length, `${what}: the caption is as wide as its letters`);
}

test('the display during a capture shows the prompt, the buttons and the ink; Clear takes the ink off', async () => {
  const pad = virtualPad();
  const manager = new addon.DeviceManager();
  const [device] = manager.getAttachedDevices();
  device.open();
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'tovarine-capture-display-'));
  let keep = true;
  try {
    pad.logClear(PAD);
    let ready = null;
    const points = [];
    const capture = captureSignature(device, {
      prompt: 'Please sign below',
      onReady: (info) => { ready = info; },
      onPoint: (point) => points.push(point),
    });
    capture.catch(() => {});
    await waitFor(() => ready, 'the capture to be ready');
    const regions = writtenRegions(pad);
    assert.deepEqual(Object.entries(CAPTIONS).map(([n]) => regions[n].caption), Object.values(CAPTIONS));
    const ink = regions[INK];
    assert.deepEqual(ink, { ...ready.inkArea, caption: '' });

    // A zigzag across the ink area, in display pixels (ten pad units each).
    const zigzag = [[ink.x1 + 20, ink.y1 + 5], [ink.x1 + 70, ink.y2 - 5], [ink.x1 + 120, ink.y1 + 5],
      [ink.x1 + 170, ink.y2 - 5]];
    pad.stroke(PAD, zigzag.map(([x, y]) => ({ x: x * 10 + 5, y: y * 10 + 5, region: INK })), 200);
    await waitFor(() => points.length === zigzag.length, 'the stroke\'s points');
    await settle(50);
    const during = path.join(directory, 'during.png');
    pad.snapshot(PAD, during);
    const shown = darkRows(during);
    assert.deepEqual(shown.size, [240, 64]);

    const prompt = darkIn(shown, { x1: 0, y1: 0, x2: 239, y2: ink.y1 - 1 });
    assert.ok(prompt.length > 50, `the prompt line has dark pixels (${prompt.length})`);
    assert.ok(Math.min(...prompt.map(([x]) => x)) <= 3, 'the prompt starts at the left edge');
    for (const number of Object.keys(CAPTIONS)) assertButton(shown, regions[number], CAPTIONS[number]);

    // Along each segment of the stroke a dark pixel lies within one pixel.
    const inkInside = { x1: ink.x1 + 1, y1: ink.y1 + 1, x2: ink.x2 - 1, y2: ink.y2 - 1 };
    for (let i = 1; i < zigzag.length; i++) {
      const [[ax, ay], [bx, by]] = [zigzag[i - 1], zigzag[i]];
      for (let step = 0; step <= 10; step++) {
        const x = Math.round(ax + ((bx - ax) * step) / 10);
        const y = Math.round(ay + ((by - ay) * step) / 10);
        const near = darkIn(shown, { x1: x - 1, y1: y - 1, x2: x + 1, y2: y + 1 });
        assert.ok(near.length > 0, `ink near (${x}, ${y})`);
      }
    }
    const beyond = darkIn(shown, { ...inkInside, x1: zigzag.at(-1)[0] + 2 });
    assert.deepEqual(beyond, [], 'no ink right of the stroke');

    // Clear: the pad is sent the ink area again, which blanks it.
    const writes = pad.log(PAD).filter((e) => e.direction === 'set' && e.reportId === 0x70).length;
    pad.press(PAD, CAPTIONS[3]);
    await waitFor(() => pad.log(PAD).filter((e) => e.direction === 'set' && e.reportId === 0x70).length > writes,
      'the ink area written again');
    const cleared = path.join(directory, 'cleared.png');
    pad.snapshot(PAD, cleared);
    const after = darkRows(cleared);
    assert.deepEqual(darkIn(after, inkInside), [], 'no ink left in the ink area');
    assert.deepEqual(darkIn(after, { x1: 0, y1: 0, x2: 239, y2: ink.y1 - 1 }), prompt, 'the prompt is as it was');
    for (const number of Object.keys(CAPTIONS)) assertButton(after, regions[number], CAPTIONS[number]);

    pad.press(PAD, CAPTIONS[4]);
    await assert.rejects(capture, { code: 'CANCELLED' });
    keep = false;
  } finally {
    if (keep) process.stderr.write(`display snapshots kept in ${directory}\n`);
    else fs.rmSync(directory, { recursive: true, force: true });
    device.close();
    manager.destroy();
  }
});
