#!/usr/bin/env node
// Signature capture demo: waits for a pad (already attached or plugged in
// later), opens it, collects the pen strokes of one signature and writes them
// as an SVG file, whose path it prints on standard output.
//
//   node demo/signature.js [OUTPUT.svg]
//   tovarine-virtual-pad -- node demo/signature.js     (no pad needed)
//
// With a real pad, sign and lift the pen: the signature ends 3 s after the
// last pen-up, or at once when a button on the pad's display is pressed.
// Under the virtual pad the demo asks it to play the recorded signature in
// signature-points.json instead.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { DeviceManager } = require('..');

const IDLE_AFTER_PEN_UP_MS = 3000;
const output = process.argv[2] || path.join(os.tmpdir(), `signature-${process.pid}-${Date.now()}.svg`);
const status = (text) => process.stderr.write(`${text}\n`);

const manager = new DeviceManager();

function waitForPad() {
  return new Promise((resolve) => {
    const [present] = manager.getAttachedDevices();
    if (present) { resolve(present); return; }
    status('Waiting for a pad to be plugged in...');
    const onHotplug = (event) => {
      if (event.type !== 'ATTACHED') return;
      // Any HID device announces itself; only the listing knows which are pads.
      const device = manager.getAttachedDevices().find((d) => d.path === event.path);
      if (!device) return;
      manager.removeDeviceListener(onHotplug);
      resolve(device);
    };
    manager.addDeviceListener(onHotplug);
  });
}

function collectSignature(device, expectedStrokes) {
  return new Promise((resolve) => {
    const strokes = [];
    let current = null;
    let idleTimer = null;
    let finished = false;

    const finish = (reason) => {
      if (finished) return;
      finished = true;
      clearTimeout(idleTimer);
      if (current && current.length) strokes.push(current);
      device.removeInputListener(onInput);
      resolve({ strokes, reason });
    };
    const penUp = () => {
      if (current) {
        if (current.length) strokes.push(current);
        current = null;
      }
      if (expectedStrokes !== undefined && strokes.length >= expectedStrokes) finish('recording played');
      else idleTimer = setTimeout(() => finish('pen lifted'), IDLE_AFTER_PEN_UP_MS);
    };
    const onInput = (event) => {
      clearTimeout(idleTimer);
      idleTimer = null;
      switch (event.type) {
        case 'Coordinate':
        case 'ExtendedCoordinate':
          if (event.sampleInfo.down) {
            if (!current) current = [];
            current.push([event.x, event.y]);
          } else {
            if (current) current.push([event.x, event.y]);
            penUp();
          }
          break;
        case 'ButtonDown':
        case 'ButtonPress':
          finish(`button ${event.region.regionNumber} pressed`);
          break;
        default:
          break;
      }
    };
    device.addInputListener(onInput);
  });
}

function toSvg(strokes) {
  const points = strokes.flat();
  const margin = 20;
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  const minX = Math.min(...xs) - margin;
  const minY = Math.min(...ys) - margin;
  const width = Math.max(...xs) - minX + margin;
  const height = Math.max(...ys) - minY + margin;
  const paths = strokes.map((stroke) => {
    const d = stroke.map(([x, y], i) => `${i === 0 ? 'M' : 'L'}${x - minX} ${y - minY}`).join(' ');
    return `  <path d="${d}"/>`;
  });
  return [
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">`,
    '  <g fill="none" stroke="#1a2a6c" stroke-width="4" stroke-linecap="round" stroke-linejoin="round">',
    ...paths.map((p) => `  ${p}`),
    '  </g>',
    '</svg>',
    '',
  ].join('\n');
}

// Shows one line on the pad's display; a pad without a display still signs.
function prompt(device, text) {
  try {
    device.clearScreen();
    device.drawText(text, 4, 2);
  } catch (error) {
    status(`(no prompt on the pad: ${error.message})`);
  }
}

// Under the virtual pad: a picture of what its display shows now.
function snapshotDisplay(device) {
  const client = require('../tools/virtual-pad/client.js').connect();
  const entry = client.list().find((e) => e.devnode === device.path);
  const file = output.replace(/\.svg$/, '-display.bmp');
  client.snapshot(entry.index, file);
  return file;
}

// Under the virtual pad: play the recorded signature on the pad we opened.
function playRecording(device) {
  const client = require('../tools/virtual-pad/client.js').connect();
  const entry = client.list().find((e) => e.devnode === device.path);
  if (!entry) throw new Error(`the virtual pad does not know ${device.path}`);
  const recording = JSON.parse(fs.readFileSync(path.join(__dirname, 'signature-points.json'), 'utf8'));
  setImmediate(() => {
    for (const stroke of recording.strokes) client.stroke(entry.index, stroke, recording.rate);
  });
  return recording.strokes.length;
}

async function main() {
  const device = await waitForPad();
  const hex = (n) => '0x' + n.toString(16).padStart(4, '0');
  for (const pad of manager.getAttachedDevices()) {
    status(`Pad found: ${pad.path}  vendor ${hex(pad.vendorId)}  product ${hex(pad.productId)}  ` +
      `manufacturer "${pad.manufacturer}"  model "${pad.model}"`);
  }
  status(`Opening ${device.model} at ${device.path}`);
  device.open();
  try {
    prompt(device, 'Please sign below');
    const virtual = Boolean(process.env.TOVARINE_VIRTUAL_PAD_SOCKET);
    // A scenario file plays the customer's part itself (tools/virtual-pad/README.md).
    const scripted = Boolean(process.env.TOVARINE_VIRTUAL_PAD_SCENARIO);
    const expected = virtual && !scripted ? playRecording(device) : undefined;
    if (!virtual) status('Sign on the pad; lift the pen and wait 3 s, or press a button, to finish.');
    const { strokes, reason } = await collectSignature(device, expected);
    if (strokes.length === 0) throw new Error('no pen strokes were received');
    fs.writeFileSync(output, toSvg(strokes));
    prompt(device, 'Thank you');
    status(`${strokes.length} strokes, ${strokes.flat().length} points (${reason})`);
    console.log(output);
    if (virtual) status(`Pad display: ${snapshotDisplay(device)}`);
  } finally {
    device.close();
    manager.destroy();
  }
}

main().catch((error) => {
  status(`signature: ${error.message}`);
  process.exitCode = 1;
  manager.destroy();
});
