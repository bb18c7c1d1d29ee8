// The package root: the native addon's DeviceManager and Device, unchanged.
// TOVARINE_ADDON_PATH names another build of the addon (development, tests).
//
// The addon is loaded when DeviceManager or Device is first read, not by
// require() itself, so that a script that loads the package and does not use
// it yet pays nothing for the native part. Each property then becomes the
// addon's own plain data property.
'use strict';
const path = require('path');

const addonPath = process.env.TOVARINE_ADDON_PATH
  ? path.resolve(process.env.TOVARINE_ADDON_PATH)
  : path.join(__dirname, 'build', 'tovarine-ostrevane.node');

let addon = null;

for (const name of ['DeviceManager', 'Device']) {
  Object.defineProperty(module.exports, name, {
    enumerable: true,
    configurable: true,
    get() {
      if (addon === null) addon = require(addonPath);
      Object.defineProperty(module.exports, name, { value: addon[name], writable: true, enumerable: true,
        configurable: true });
      return addon[name];
    },
    set(value) {
      Object.defineProperty(module.exports, name, { value, writable: true, enumerable: true, configurable: true });
    },
  });
}
