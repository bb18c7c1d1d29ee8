// The package root: the native addon's DeviceManager and Device, unchanged.
// TOVARINE_ADDON_PATH names another build of the addon (development, tests).
'use strict';
const path = require('path');

const addonPath = process.env.TOVARINE_ADDON_PATH
  ? path.resolve(process.env.TOVARINE_ADDON_PATH)
  : path.join(__dirname, 'build', 'tovarine-ostrevane.node');

module.exports = require(addonPath);
