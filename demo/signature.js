#!/usr/bin/env node
// Signature capture demo: waits for a pad (already attached or plugged in
// later), opens it, shows the customer's name and a prompt on its display,
// collects the pen strokes of one signature and writes them as an SVG file,
// whose path it prints on standard output.
//
//   node demo/signature.js [OUTPUT.svg [CUSTOMER]]
//   tovarine-virtual-pad -- node demo/signature.js     (no pad needed)
//
// CUSTOMER is the name shown above the prompt, in any language the pad's
// font covers (by default "Zoë Dvořáková").
//
// With a real pad, sign and lift the pen: the signature ends 3 s after the
// last pen-up, or at once when a button on the pad's display is pressed.
// Under the virtual pad the demo asks it to play the recorded signature in
// signature-points.json instead.
//
// It uses the promise API: every call that talks to the pad runs off the
// JavaScript thread, so the process stays responsive while the pad opens,
// initialises or draws.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { DeviceManager } = require('../promises.js');

const IDLE_AFTER_PEN_UP_MS = 3000;
const output = process.argv[2] || path.join(os.tmpdir(), `signature-${process.pid}-${Date.now()}.svg`);
const customer = process.argv[3] || 'Zo\u00eb Dvo\u0159\u00e1kov\u00e1';
const status = (text) => process.stderr.write(`${text}\n`);

const manager = new DeviceManager();

async function waitForPad() {
  // Listening before listing, so that a pad plugged in between is not missed.
  let onHotplug;
  const plugged = new Promise((resolve, reject) => {
    onHotplug = (event) => {
      if (event.type !== 'ATTACHED') return;
      // Any HID device announces itself; only the listing knows which are pads.
      manager.getAttachedDevices().then((devices) => {
        const device = devices.find((d) => d.path === event.path);
        if (device) resolve(device);
      }, reject);
    };
    manager.addDeviceListener(onHotplug);
  });
  try {
    const [present] = await manager.getAttachedDevices();
    if (present) return present;
    status('Waiting for a pad to be plugged in...');
    return await plugged;
  } finally {
    manager.removeDeviceListener(onHotplug);
  }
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

// Shows lines of text on the pad's display, one below the other; a pad
// without a display still signs.
async function prompt(device, ...lines) {
  try {
    await device.clearScreen();
    let y = 2;
    for (const line of lines) {
      await device.drawText(line, 4, y);
      y += device.getTextHeight(line) + 2;
    }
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

const loadRecording = () => JSON.parse(fs.readFileSync(path.join(__dirname, 'signature-points.json'), 'utf8'));

// Under the virtual pad: play the recorded signature on the pad we opened.
function playRecording(device, recording) {
  const client = require('../tools/virtual-pad/client.js').connect();
  const entry = client.list().find((e) => e.devnode === device.path);
  if (!entry) throw new Error(`the virtual pad does not know ${device.path}`);
  setImmediate(() => {
    for (const stroke of recording.strokes) client.stroke(entry.index, stroke, recording.rate);
  });
}

async function main() {
  const device = await waitForPad();
  const hex = (n) => '0x' + n.toString(16).padStart(4, '0');
  for (const pad of await manager.getAttachedDevices()) {
    status(`Pad found: ${pad.path}  vendor ${hex(pad.vendorId)}  product ${hex(pad.productId)}  ` +
      `manufacturer "${pad.manufacturer}"  model "${pad.model}"`);
  }
  const virtual = Boolean(process.env.TOVARINE_VIRTUAL_PAD_SOCKET);
  // A scenario file plays the customer's part itself (tools/virtual-pad/README.md).
  const scripted = Boolean(process.env.TOVARINE_VIRTUAL_PAD_SCENARIO);
  const recording = virtual && !scripted ? loadRecording() : undefined;
  // Listening before the pad opens: the customer may start signing as soon
  // as it is open, while the prompt is still on its way to the display.
  const signature = collectSignature(device, recording && recording.strokes.length);
  status(`Opening ${device.model} at ${device.path}`);
  await device.open();
  try {
    await prompt(device, customer, 'Please sign below');
    if (recording) playRecording(device, recording);
    if (!virtual) status('Sign on the pad; lift the pen and wait 3 s, or press a button, to finish.');
    const { strokes, reason } = await signature;
    if (strokes.length === 0) throw new Error('no pen strokes were received');
    fs.writeFileSync(output, toSvg(strokes));
    await prompt(device, `Thank you, ${customer}`);
    status(`${strokes.length} strokes, ${strokes.flat().length} points (${reason})`);
    console.log(output);
    if (virtual) status(`Pad display: ${snapshotDisplay(device)}`);
  } finally {
    await device.close();
    await manager.destroy();
  }
}

main().catch(async (error) => {
  status(`signature: ${error.message}`);
  process.exitCode = 1;
  await manager.destroy();
});
