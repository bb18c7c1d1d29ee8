// The promise API: DeviceManager and Device with the names, methods and
// accessors of the package root, where every method that talks to a pad or
// to udev returns a Promise and runs off the JavaScript thread.
'use strict';
const addon = require('./index.js');

module.exports = addon[Symbol.for('tovarine-ostrevane.promises')];
