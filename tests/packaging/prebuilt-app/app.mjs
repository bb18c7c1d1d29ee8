// The same package imported as ES modules: the named exports of the root,
// /promises and /signature are the very objects require() gives, and the
// imported DeviceManager drives the virtual pad.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { DeviceManager, Device } from 'tovarine-ostrevane';
import root from 'tovarine-ostrevane';
import { DeviceManager as PromiseDeviceManager, Device as PromiseDevice } from 'tovarine-ostrevane/promises';
import { captureSignature, Signature, SignatureCaptureError } from 'tovarine-ostrevane/signature';

const require = createRequire(import.meta.url);
const cjs = require('tovarine-ostrevane');
const cjsPromises = require('tovarine-ostrevane/promises');
const cjsSignature = require('tovarine-ostrevane/signature');
const pairs = [
  ['DeviceManager', DeviceManager, cjs.DeviceManager], ['Device', Device, cjs.Device], ['default', root, cjs],
  ['promises DeviceManager', PromiseDeviceManager, cjsPromises.DeviceManager],
  ['promises Device', PromiseDevice, cjsPromises.Device],
  ['captureSignature', captureSignature, cjsSignature.captureSignature],
  ['Signature', Signature, cjsSignature.Signature],
  ['SignatureCaptureError', SignatureCaptureError, cjsSignature.SignatureCaptureError],
];
for (const [name, imported, required] of pairs) {
  assert.ok(imported, `${name} is not exported`);
  assert.equal(imported, required, `the imported ${name} is not the required one`);
}

assert.equal(process.versions.node.split('.')[0], process.env.TOVARINE_EXPECTED_NODE);
const manager = new DeviceManager();
const [pad] = manager.getAttachedDevices();
pad.open();
assert.equal(pad.getSerialNumber(), 'VP00000001');
pad.close();
manager.destroy();
const later = new PromiseDeviceManager();
assert.equal((await later.getAttachedDevices()).length, 1);
await later.destroy();
console.log(`${process.version}: ES module imports match require()`);
process.exit(0);
