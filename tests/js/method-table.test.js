'use strict';
// The Device prototype carries the 85 methods of the published method table,
// in its order, then setTextFont, and nothing else; the promise API's prototype the same, with
// a promise from exactly the methods that talk to the pad; and the package's
// declarations say exactly that.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const ts = require('typescript');
const { addon, root } = require('./helpers.js');
const promises = require('../../promises.js');

const METHOD_TABLE = [
  'open', 'close', 'getUuid', 'getUuidString', 'isOpen', 'isButtonDown', 'addInputListener', 'removeInputListener',
  'getCapabilities', 'getDisplayInfo', 'getDisplaySettings', 'getCoordinateRange', 'getVersionInfo', 'getRegions',
  'getErrorCorrectionTable', 'getSerialNumber', 'getPowerState', 'getOperatingModes', 'getGeneralParameters',
  'getFrequencyAmplitude', 'getAsicRegister', 'getPenParameters', 'getOutputConfiguration',
  'getPeripheralConfiguration', 'getCalibrationData', 'getDeviceStatus', 'getTouchParameters', 'getCalibrationState',
  'getContactCountMaximum', 'getConfiguration', 'getDefaultRegions', 'getDriverName', 'setOutputConfiguration',
  'setPeripheralConfiguration', 'setCalibrationData', 'setRunMode', 'setSerialNumber', 'clearScreen', 'deleteRegion',
  'setDisplaySettings', 'setDeviceConfiguration', 'setFrequencyAmplitude', 'setPowerState', 'setFirmwarePage',
  'setFirmwareComplete', 'setErrorCorrectionTable', 'setStartupMode', 'setGeneralParameters', 'asicReset',
  'setAsicRegister', 'setPenParameters', 'setTouchParameters', 'setPrimaryRegion', 'writeDisplayChunk', 'setRegion',
  'updateRegion', 'saveRegions', 'calibrate', 'drawText', 'getTextWidth', 'getTextHeight', 'clearLastError',
  'getResourceIndex', 'setResourceIndex', 'getResourceInfo', 'getResourceAvailability', 'getResource', 'setResource',
  'deleteResource', 'getRegionIndex', 'setRegionIndex', 'getDeviceRegion', 'getDeviceRegions', 'setDeviceRegion',
  'deleteDeviceRegion', 'getScreenIndex', 'setScreenIndex', 'getScreen', 'setScreen', 'deleteScreen', 'modifyScreen',
  'getScreenRegionInfo', 'getActiveScreen', 'setActiveScreen', 'saveScreensRegions', 'setTextFont',
];

test('the Device prototype has the method table, in order', () => {
  const names = Object.getOwnPropertyNames(addon.Device.prototype).filter((name) => name !== 'constructor');
  assert.equal(METHOD_TABLE.length, 86);
  assert.deepEqual(names, METHOD_TABLE);
  for (const name of names) assert.equal(typeof addon.Device.prototype[name], 'function', name);
});


const ACCESSORS = ['path', 'model', 'manufacturer', 'vendorId', 'productId'];
const NO_PAD = 'This Device wraps no pad: use the Device objects that DeviceManager.getAttachedDevices() returns.';

const methodsOf = (prototype) => Object.getOwnPropertyNames(prototype).filter((name) => name !== 'constructor');

// Calls every method of a Device that wraps no pad: each refuses with the
// same message, by a rejected promise or by a throw.
async function refusals(device) {
  const kinds = {};
  for (const name of methodsOf(Object.getPrototypeOf(device))) {
    let result;
    try {
      result = device[name]();
    } catch (error) {
      assert.equal(error.message, NO_PAD, name);
      kinds[name] = 'throws';
      continue;
    }
    assert.ok(result instanceof Promise, `${name} neither threw nor returned a promise`);
    await assert.rejects(result, { message: NO_PAD }, name);
    kinds[name] = 'rejects';
  }
  return kinds;
}

const promiseMethods = (kinds) => Object.keys(kinds).filter((name) => kinds[name] === 'rejects');

test('the promise API has the same Device methods in the same order; only the pad methods return promises', async () => {
  assert.deepEqual(methodsOf(promises.Device.prototype), METHOD_TABLE);
  const syncKinds = await refusals(new addon.Device());
  assert.deepEqual(promiseMethods(syncKinds), [], 'the synchronous API returns no promise');
  const padMethods = promiseMethods(await refusals(new promises.Device()));
  assert.deepEqual(METHOD_TABLE.filter((name) => !padMethods.includes(name)),
    ['isOpen', 'isButtonDown', 'addInputListener', 'removeInputListener', 'getDriverName', 'getTextWidth',
      'getTextHeight']);
  for (const Device of [addon.Device, promises.Device]) {
    const device = new Device();
    for (const name of ACCESSORS) assert.ok(name in device, name);
  }
  assert.deepEqual(methodsOf(promises.DeviceManager.prototype), methodsOf(addon.DeviceManager.prototype));
});

// The members of an exported type as the compiler sees them: each with the
// text of its call's result type, or null for a property.
function declaredMembers(program, file, name) {
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(file);
  const symbol = checker.getExportsOfModule(checker.getSymbolAtLocation(source)).find((s) => s.name === name);
  assert.ok(symbol, `${path.basename(file)} exports ${name}`);
  const members = {};
  for (const property of checker.getPropertiesOfType(checker.getDeclaredTypeOfSymbol(symbol))) {
    const signatures = checker.getTypeOfSymbolAtLocation(property, source).getCallSignatures();
    members[property.name] = signatures.length ? checker.typeToString(signatures[0].getReturnType()) : null;
  }
  return members;
}

// The promise classes are EventEmitters: these methods come from their
// prototype chain, not from their own prototypes.
const EMITTER_METHODS = ['on', 'addListener', 'once', 'prependListener', 'prependOnceListener', 'off',
  'removeListener', 'removeAllListeners', 'emit', 'listenerCount', 'listeners'];

test('the promise classes are EventEmitters with the event methods declared', () => {
  const { EventEmitter } = require('events');
  for (const Class of [promises.Device, promises.DeviceManager]) {
    assert.ok(Class.prototype instanceof EventEmitter, Class.name);
    for (const name of EMITTER_METHODS) assert.equal(typeof Class.prototype[name], 'function', name);
  }
  assert.ok(!(addon.Device.prototype instanceof EventEmitter), 'the synchronous API is unchanged');
});

test('the declarations list exactly the methods and accessors of both prototypes, promises where they are', async () => {
  const files = ['index.d.ts', 'promises.d.ts'].map((file) => path.join(root, file));
  const program = ts.createProgram(files, { strict: true, noEmit: true, types: [] });
  const sorted = (names) => [...names].sort();
  const methods = (members) => Object.keys(members).filter((name) => members[name] !== null);
  const returningPromises = (members) => methods(members).filter((name) => members[name].startsWith('Promise<'));

  const padMethods = promiseMethods(await refusals(new promises.Device()));
  const ownAndEmitted = (file, prototype) =>
    (file === files[1] ? [...methodsOf(prototype), ...EMITTER_METHODS] : methodsOf(prototype));
  for (const [file, Device] of [[files[0], addon.Device], [files[1], promises.Device]]) {
    const declared = declaredMembers(program, file, 'Device');
    const where = path.basename(file);
    assert.deepEqual(sorted(methods(declared)), sorted(ownAndEmitted(file, Device.prototype)),
      `${where}: Device methods`);
    assert.deepEqual(sorted(Object.keys(declared).filter((name) => declared[name] === null)), sorted(ACCESSORS),
      `${where}: Device accessors`);
    const expected = Device === promises.Device ? padMethods : [];
    assert.deepEqual(sorted(returningPromises(declared)), sorted(expected), `${where}: methods returning a Promise`);
  }
  for (const [file, DeviceManager] of [[files[0], addon.DeviceManager], [files[1], promises.DeviceManager]]) {
    const declared = declaredMembers(program, file, 'DeviceManager');
    assert.deepEqual(sorted(Object.keys(declared)), sorted(ownAndEmitted(file, DeviceManager.prototype)),
      `${path.basename(file)}: DeviceManager methods`);
  }
  assert.deepEqual(sorted(returningPromises(declaredMembers(program, files[1], 'DeviceManager'))),
    ['destroy', 'getAttachedDevices']);
});
