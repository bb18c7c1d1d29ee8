'use strict';
// An application's use of the installed package, under whichever Node runs
// it, against one virtual pad started by the package's own launcher: the
// prebuilt addon for this Node's ABI is the one loaded; the pad is listed,
// opened and identified, takes non-ASCII text and delivers an injected input
// report; the promise API and the signature entry point load too.
const assert = require('node:assert/strict');
const path = require('path');

const { DeviceManager } = require('tovarine-ostrevane');
const promises = require('tovarine-ostrevane/promises');
const { captureSignature, Signature } = require('tovarine-ostrevane/signature');
const virtualPad = require('tovarine-ostrevane/tools/virtual-pad/client.js').connect();

const SET_DISPLAY_CHUNK = 0x67;
const expectedAddon = path.join(__dirname, 'node_modules', 'tovarine-ostrevane', 'prebuilds',
  `${process.platform}-${process.arch}`, `node.abi${process.versions.modules}.node`);

function nextInput(pad, inject) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no input event within 10 s')), 10000);
    pad.addInputListener((event) => {
      clearTimeout(timer);
      resolve(event);
    });
    inject();
  });
}

async function main() {
  assert.equal(process.versions.node.split('.')[0], process.env.TOVARINE_EXPECTED_NODE);
  const manager = new DeviceManager();
  const loaded = Object.keys(require.cache).filter((file) => file.endsWith('.node'));
  assert.deepEqual(loaded, [expectedAddon]);
  assert.equal(manager.getLibraryVersion(), process.env.TOVARINE_EXPECTED_VERSION);

  const pads = manager.getAttachedDevices();
  assert.equal(pads.length, 1);
  const [pad] = pads;
  // The record's accessors stay read-only under every Node's V8.
  const listedPath = pad.path;
  pad.path = 'elsewhere';
  assert.equal(pad.path, listedPath);
  pad.open();
  assert.equal(pad.getSerialNumber(), 'VP00000001');
  const info = pad.getDisplayInfo();
  assert.deepEqual([info.width, info.height], [240, 64]);

  // Two-byte UTF-8 characters are one character each to the converter: the
  // monospaced font gives them a cell each, as for ASCII letters.
  assert.equal(pad.getTextWidth('Größe'), pad.getTextWidth('Grxxe'));
  virtualPad.logClear(0);
  pad.drawText('Größe ✓ 東京', 0, 0, 'LEFT', false);
  const chunks = virtualPad.log(0).filter((entry) => entry.direction === 'set' && entry.reportId === SET_DISPLAY_CHUNK);
  assert.ok(chunks.length > 0, 'drawText sent no display chunk');

  const event = await nextInput(pad, () => virtualPad.inject(0, Buffer.from([1, 1, 16, 0, 32, 0])));
  assert.deepEqual([event.type, event.x, event.y], ['Coordinate', 16, 32]);
  pad.close();
  manager.destroy();

  const later = new promises.DeviceManager();
  const [same] = await later.getAttachedDevices();
  await same.open();
  assert.equal(await same.getSerialNumber(), 'VP00000001');
  await same.close();
  await later.destroy();

  assert.equal(typeof captureSignature, 'function');
  assert.equal(typeof Signature, 'function');
  console.log(`${process.version}: ${path.basename(expectedAddon)} drove ${pad.path}`);
}

main().then(() => process.exit(0), (error) => {
  console.error(error);
  process.exit(1);
});
