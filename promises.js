// The promise API: DeviceManager and Device with the names, methods and
// accessors of the package root, where every method that talks to a pad or
// to udev returns a Promise and runs off the JavaScript thread.
//
// As with the root, the addon is loaded when DeviceManager or Device is first
// read, not by require(); each then becomes a plain data property. Both are
// EventEmitters (lib/promises/emitters.js).
'use strict';
const root = require('./index.js');
const emitters = require('./lib/promises/emitters.js');

const PROMISES = Symbol.for('tovarine-ostrevane.promises');
const settle = (name, value) =>
  Object.defineProperty(module.exports, name, { value, writable: true, enumerable: true, configurable: true });

const classes = () => {
  const native = root[PROMISES];
  emitters.install(native);
  return native;
};

for (const name of ['DeviceManager', 'Device']) {
  Object.defineProperty(module.exports, name, {
    enumerable: true,
    configurable: true,
    get: () => settle(name, classes()[name])[name],
    set: (value) => { settle(name, value); },
  });
}
