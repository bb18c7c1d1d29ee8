// The package root: the native addon's DeviceManager and Device, unchanged.
// The addon is the one built from source (build/) or the prebuilt one for
// this Node (prebuilds/, lib/native/binaries.js); TOVARINE_ADDON_PATH names
// another build of the addon (development, tests).
//
// The addon is loaded when DeviceManager or Device is first read, not by
// require() itself, so that a script that loads the package and does not use
// it yet pays nothing for the native part. Each property then becomes the
// addon's own plain data property.
'use strict';
const path = require('path');
const binaries = require('./lib/native/binaries.js');

const addonPath = process.env.TOVARINE_ADDON_PATH ? path.resolve(process.env.TOVARINE_ADDON_PATH) : null;
const loadAddon = () => (addonPath ? require(addonPath) : binaries.loadAddon());

let addon = null;

// The promise API's classes hang off the addon under this symbol (promises.js).
const PROMISES = Symbol.for('tovarine-ostrevane.promises');

for (const name of ['DeviceManager', 'Device', PROMISES]) {
  Object.defineProperty(module.exports, name, {
    enumerable: name !== PROMISES,
    configurable: true,
    get() {
      if (addon === null) addon = loadAddon();
      Object.defineProperty(module.exports, name, { value: addon[name], writable: true,
        enumerable: name !== PROMISES, configurable: true });
      return addon[name];
    },
    set(value) {
      Object.defineProperty(module.exports, name, { value, writable: true, enumerable: name !== PROMISES,
        configurable: true });
    },
  });
}
