#!/usr/bin/env node
// Signature capture demo: waits for a pad (already attached or plugged in
// later), opens it, asks the customer by name to sign, and captures the
// signature on the pad's own display (ink area, OK / Clear / Cancel). It
// writes the signature as SVG, PNG, InkML and JSON and prints the four paths
// on standard output, one per line.
//
//   node demo/signature.js [OUTPUT-BASE [CUSTOMER]]
//   tovarine-virtual-pad -- node demo/signature.js     (no pad needed)
//
// OUTPUT-BASE is the files' path without extension (default in $TMPDIR);
// CUSTOMER is the name on the pad, in any language its font covers (by
// default "Zoë Dvořáková"). Under the virtual pad the demo plays the recorded
// signature in signature-points.json and presses OK itself, unless a scenario
// file plays the customer (tovarine-virtual-pad --scenario FILE).
//
// It uses the promise API: every call that talks to the pad runs off the
// JavaScript thread, so the process stays responsive while the pad opens,
// initialises or draws.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { DeviceManager } = require('../promises.js');
const { captureSignature } = require('../signature');

const base = (process.argv[2] || path.join(os.tmpdir(), `signature-${process.pid}-${Date.now()}`))
  .replace(/\.svg$/, '');
const customer = process.argv[3] || 'Zo\u00eb Dvo\u0159\u00e1kov\u00e1';
const status = (text) => process.stderr.write(`${text}\n`);
const virtual = Boolean(process.env.TOVARINE_VIRTUAL_PAD_SOCKET);
const scenario = Boolean(process.env.TOVARINE_VIRTUAL_PAD_SCENARIO);

const manager = new DeviceManager();

async function waitForPad() {
  const [present] = await manager.getAttachedDevices();
  if (present) return present;
  status('Waiting for a pad to be plugged in...');
  return new Promise((resolve) => {
    const onHotplug = async (event) => {
      if (event.type !== 'ATTACHED') return;
      // Any HID device announces itself; only the listing knows which are pads.
      const device = (await manager.getAttachedDevices()).find((d) => d.path === event.path);
      if (!device) return;
      manager.removeDeviceListener(onHotplug);
      resolve(device);
    };
    manager.addDeviceListener(onHotplug);
  });
}

// Under the virtual pad: the customer, played from the recording.
function virtualCustomer(device) {
  const client = require('../tools/virtual-pad/client.js').connect();
  const entry = client.list().find((e) => e.devnode === device.path);
  if (!entry) throw new Error(`the virtual pad does not know ${device.path}`);
  const recording = JSON.parse(fs.readFileSync(path.join(__dirname, 'signature-points.json'), 'utf8'));
  return {
    sign() {
      for (const stroke of recording.strokes) client.stroke(entry.index, stroke, recording.rate);
      client.press(entry.index, 'OK');
    },
    snapshot(file) {
      client.snapshot(entry.index, file);
      return file;
    },
  };
}

async function main() {
  const device = await waitForPad();
  const hex = (n) => '0x' + n.toString(16).padStart(4, '0');
  for (const pad of await manager.getAttachedDevices()) {
    status(`Pad found: ${pad.path}  vendor ${hex(pad.vendorId)}  product ${hex(pad.productId)}  ` +
      `manufacturer "${pad.manufacturer}"  model "${pad.model}"`);
  }
  status(`Opening ${device.model} at ${device.path}`);
  await device.open();
  try {
    const player = virtual ? virtualCustomer(device) : null;
    if (!virtual) status('Sign on the pad, then press OK (Clear starts again, Cancel gives up).');
    const signature = await captureSignature(device, {
      prompt: `${customer}, please sign:`,
      // The customer is played once the pad shows the capture.
      onReady: () => { if (player && !scenario) setImmediate(() => player.sign()); },
    });
    const files = {
      svg: `${base}.svg`, png: `${base}.png`, inkml: `${base}.inkml`, json: `${base}.json`,
    };
    fs.writeFileSync(files.svg, signature.toSVG({ width: 600 }));
    fs.writeFileSync(files.png, signature.toPNG({ width: 600 }));
    fs.writeFileSync(files.inkml, signature.toInkML());
    fs.writeFileSync(files.json, `${JSON.stringify(signature, null, 1)}\n`);
    await device.drawText(`Thank you, ${customer}`, 4, 2);
    status(`${signature.strokes.length} strokes, ${signature.pointCount} points in ${Math.round(signature.duration)} ms`);
    for (const file of Object.values(files)) console.log(file);
    if (player) status(`Pad display: ${player.snapshot(`${base}-display.bmp`)}`);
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
