'use strict';
// An application's first use of the installed package, run against one
// virtual pad: the addon comes from node_modules, reports the package's
// version, lists the pad, opens it, reads it and closes it, with each of
// the two APIs.
const assert = require('node:assert/strict');
const path = require('path');

const entry = require.resolve('tovarine-ostrevane');
assert.equal(entry, path.join(__dirname, 'node_modules', 'tovarine-ostrevane', 'index.js'));
const { DeviceManager, Device } = require('tovarine-ostrevane');
assert.equal(typeof Device, 'function');

const manager = new DeviceManager();
assert.equal(manager.getLibraryVersion(), process.env.TOVARINE_EXPECTED_VERSION);
const pads = manager.getAttachedDevices();
assert.equal(pads.length, 1);
const [pad] = pads;
pad.open();
assert.equal(pad.isOpen(), true);
const display = pad.getDisplayInfo();
assert.deepEqual([display.width, display.height], [240, 64]);
pad.close();
manager.destroy();
console.log(`loaded ${entry}, library ${manager.getLibraryVersion()}, pad ${pad.path}: ${display.width} x ${display.height}`);

// The promise API, from its own entry point of the package.
const promises = require('tovarine-ostrevane/promises');
(async () => {
  const later = new promises.DeviceManager();
  const [same] = await later.getAttachedDevices();
  await same.open();
  const info = await same.getDisplayInfo();
  assert.deepEqual([info.width, info.height], [240, 64]);
  await same.close();
  await later.destroy();
  console.log(`the promise API read ${same.path} too`);
  process.exit(0);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
