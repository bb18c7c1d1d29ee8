'use strict';
// The Device prototype carries the 85 methods of the published method table,
// in its order, and nothing else.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon } = require('./helpers.js');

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
  'getScreenRegionInfo', 'getActiveScreen', 'setActiveScreen', 'saveScreensRegions',
];

test('the Device prototype has the method table, in order', () => {
  const names = Object.getOwnPropertyNames(addon.Device.prototype).filter((name) => name !== 'constructor');
  assert.equal(METHOD_TABLE.length, 85);
  assert.deepEqual(names, METHOD_TABLE);
  for (const name of names) assert.equal(typeof addon.Device.prototype[name], 'function', name);
});

