'use strict';
// The settings getters and setters against the virtual pad: the pad's state is
// set by named field and read back as objects; writes are checked byte for
// byte as the pad received them.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon, virtualPad, openPad } = require('./helpers.js');

const PAD = 0;

// deepEqual ignores the order of keys; the API fixes it, so compare both.
function assertExactObject(actual, expected, what) {
  assert.deepEqual(actual, expected, what);
  if (!Array.isArray(expected)) assert.deepEqual(Object.keys(actual), Object.keys(expected), `${what}: key order`);
}

function setFields(report, fields) {
  for (const [name, value] of Object.entries(fields)) virtualPad().field(PAD, `${report}.${name}`, value);
}

// The bytes of every feature set the pad received since the last clear.
function sets() {
  return virtualPad().log(PAD).filter((entry) => entry.direction === 'set').map((entry) => [...entry.bytes]);
}

function withPad(body) {
  return async () => {
    const pad = openPad();
    try {
      virtualPad().faultClear(PAD);
      virtualPad().logClear(PAD);
      await body(pad.device);
    } finally {
      virtualPad().faultClear(PAD);
      pad.done();
    }
  };
}

const le16 = (value) => [value & 0xff, (value >> 8) & 0xff];
const le32 = (value) => [value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff, (value >>> 24) & 0xff];
// A table pattern that no byte order or offset mistake reproduces.
const tableBytes = (seed) => Array.from({ length: 2048 }, (_, i) => (i * 7 + seed + (i >> 8)) & 0xff);
const hex = (bytes) => Buffer.from(bytes).toString('hex');

// ---- getters ------------------------------------------------------------------

const getterCases = [
  ['getDisplaySettings', 'display_settings',
    { brightness: 11, contrast: 12, red: 13, green: 14, blue: 15, set_command: 255 },
    { brightness: 11, contrast: 12, red: 13, green: 14, blue: 15, setCommand: 255 }],
  ['getConfiguration', 'device_configure', { device_mode: 3, device_id: 9 }, { deviceMode: true, deviceId: 9 }],
  ['getConfiguration', 'device_configure', { device_mode: 0, device_id: 200 }, { deviceMode: false, deviceId: 200 }],
  ['getFrequencyAmplitude', 'frequency_amplitude', { frequency: 33, pen_amplitude: 200, touch_amplitude: 7 },
    { frequency: 33, penAmplitude: 200, touchAmplitude: 7 }],
  ['getGeneralParameters', 'general_parameters',
    { xy_output_enable: 1, adc_output_enable: 0, map_coordinates: 1, channel_lock_enable: 1, channel_lock_number: 5,
      reserved: 1, corner_lower_left: 1, corner_upper_left: 2, corner_lower_right: 3, corner_upper_right: 0,
      samples: 513, filter_fequency: 77 },
    { xyOutputEnable: true, adcOutputEnable: false, mapCoordinates: true, channelLockEnable: true,
      channelLockNumber: 5, reserved: 1, cornerLowerLeft: 1, cornerUpperLeft: 2, cornerLowerRight: 3,
      cornerUpperRight: 0, samples: 513, filterFrequency: 77 }],
  ['getAsicRegister', 'register_get', { register_info: '01ff7f8000102030' }, [1, 255, 127, 128, 0, 16, 32, 48]],
  ['getPenParameters', 'pen_parameters',
    { proximity: 1001, auto_pen_threshold: 1002, auto_touch_threshold: 65535, adc_average: 4, coordinate_average: 5,
      offset_interval: 1006, debounce_pre_down: 7, debounce_post_down: 8, debounce_pre_up: 9, debounce_post_up: 10,
      error_correction_enable: 1, reserved_1: 6, offset_correction_enable: 0, reserved_2: 1, tip_inverted: 1,
      reserved_3: 0, interrupt_rate: 333 },
    { proximity: 1001, autoPenThreshold: 1002, autoTouchThreshold: 65535, adcAverage: 4, coordinateAverage: 5,
      offsetInterval: 1006, debouncePreDown: 7, debouncePostDown: 8, debouncePreUp: 9, debouncePostUp: 10,
      errorCorrectionEnable: true, reserved1: 6, offsetCorrectionEnable: false, reserved2: 1, tipInverted: true,
      reserved3: false, interruptRate: 333 }],
  ['getTouchParameters', 'touch_parameters',
    { adc_average: 1, coordinate_average: 2, slope_down: -5, slope_liftoff: -300, slope_minimum: 3,
      pressure_single: 40000, pressure_multiple: 801, gain: 17, error_correction_enable: 1, reserved: 0x55,
      scale_x: 1234, offset_x: -1234, scale_y: 4321, offset_y: 32767 },
    { adcAverage: 1, coordinateAverage: 2, slopeDown: -5, slopeLiftoff: -300, slopeMinimum: 3,
      pressureSingle: 40000, pressureMultiple: 801, gain: 17, errorCorrectionEnable: true, reserved: 0x55,
      scaleX: 1234, offsetX: -1234, scaleY: 4321, offsetY: 32767 }],
  ['getErrorCorrectionTable', 'error_correction_table', { data: hex(tableBytes(3)) }, tableBytes(3)],
  ['getOutputConfiguration', 'output_configuration',
    { output_report: '0x80000000', real_time: 1, compression: 2, packets_per_second: 300, save_as_default: 1,
      load_factory_settings: 1 },
    { outputReport: -2147483648, outputMode: 'TRANSMIT_ON_CONFIRM', compression: 'UNCOMPRESSED_HIRES',
      packetsPerSecond: 300, saveAsDefault: 1, loadFactorySettings: 1 }],
  ['getOutputConfiguration', 'output_configuration',
    { output_report: 5, real_time: 7, compression: 3, packets_per_second: 0, save_as_default: 0,
      load_factory_settings: 0 },
    { outputReport: 5, outputMode: 'UNKNOWN', compression: 'COMPRESSED_HIRES', packetsPerSecond: 0,
      saveAsDefault: 0, loadFactorySettings: 0 }],
  ['getPeripheralConfiguration', 'peripheral_configuration',
    { mag_card_output: 0x0d, save_as_default: 1, load_factory_settings: 0 },
    { magCardOutput: 13, saveAsDefault: 1, loadFactorySettings: 0 }],
  ['getCalibrationData', 'calibration_data',
    { CalibrationType: 2, isCalibrated: 1, RotationScale: 16384, LocalMultiplierScale: 1025,
      HostMultiplierScale: 1026, RotationSINScaled: -100, RotationCOSScaled: 16000, LocalWidthCalibrated: 240,
      LocalHeightCalibrated: 64, LocalXMultiplierScaled: 102, LocalXOffset: -7, LocalYMultiplierScaled: 103,
      LocalYOffset: 2147483647, HostXMultiplierScaled: 1024, HostXOffset: -2147483648,
      HostYMultiplierScaled: 1027, HostYOffset: -1 },
    { calibrationType: 2, isCalibrated: true, rotationScale: 16384, localMultiplierScale: 1025,
      hostMultiplierScale: 1026, rotationSinScaled: -100, rotationCosScaled: 16000, localWidthCalibrated: 240,
      localHeightCalibrated: 64, localXMultiplierScaled: 102, localXOffset: -7, localYMultiplierScaled: 103,
      localYOffset: 2147483647, hostXMultiplierScaled: 1024, hostXOffset: -2147483648,
      hostYMultiplierScaled: 1027, hostYOffset: -1 }],
];

test('each getter returns the pad\'s state as its exact object', withPad((device) => {
  for (const [method, report, fields, expected] of getterCases) {
    setFields(report, fields);
    const actual = device[method]();
    assertExactObject(actual, expected, `${method} of ${JSON.stringify(fields).slice(0, 60)}`);
    // A new object every call: changing one result does not touch the next.
    if (!Array.isArray(actual)) actual[Object.keys(actual)[0]] = 'changed';
    assertExactObject(device[method](), expected, `${method}, second read`);
  }
  // Getters take no argument and ignore any given.
  assertExactObject(device.getPeripheralConfiguration('x', 1), getterCases.at(-2)[3], 'extra arguments');
}));

// ---- setters: bytes on the wire ----------------------------------------------

const calibration = {
  calibrationType: 2, isCalibrated: true, rotationScale: 0x0102, localMultiplierScale: 0x0304,
  hostMultiplierScale: 0x0506, rotationSinScaled: -1, rotationCosScaled: 0x0708, localWidthCalibrated: 240,
  localHeightCalibrated: 64, localXMultiplierScaled: 0x11223344, localXOffset: -2, localYMultiplierScaled: 5,
  localYOffset: 0x100000007, hostXMultiplierScaled: 1024, hostXOffset: 0, hostYMultiplierScaled: -1024,
  hostYOffset: -1,
};

const setterCases = [
  ['setDisplaySettings', { brightness: 300, contrast: 2, red: 3, green: 4, blue: 5, setCommand: 6 },
    [0x66, 44, 2, 3, 4, 5, 6]],
  ['setDeviceConfiguration', { deviceMode: 1, deviceId: 0x1ff }, [0x0f, 1, 0xff]],
  // The setter reads touchAmplitudeValue; a touchAmplitude beside it is not used.
  ['setFrequencyAmplitude', { frequency: 10, penAmplitude: 20, touchAmplitudeValue: 30, touchAmplitude: 99 },
    [0x14, 10, 20, 30]],
  ['setGeneralParameters',
    { xyOutputEnable: true, adcOutputEnable: false, mapCoordinates: true, channelLockEnable: true,
      channelLockNumber: 5, reserved: 1, cornerLowerLeft: 3, cornerUpperLeft: 3, cornerLowerRight: 3,
      cornerUpperRight: 3, samples: 0x1234, filterFrequency: 9 },
    [0x29, 0xdd, 0xff, 0x34, 0x12, 9]],
  ['setAsicRegister', { registerId: 0x21, registerValue: 0x1ab }, [0x2c, 0x21, 0xab]],
  ['setPenParameters',
    { proximity: 0x0102, autoPenThreshold: 0x0304, autoTouchThreshold: 0x0506, adcAverage: 7, coordinateAverage: 8,
      offsetInterval: 0x090a, debouncePreDown: 11, debouncePostDown: 12, debouncePreUp: 13, debouncePostUp: 14,
      errorCorrectionEnable: 1, reserved1: 5, offsetCorrectionEnable: true, reserved2: 0, tipInverted: 1,
      reserved3: 1, interruptRate: 200 },
    [0x32, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 7, 8, 0x0a, 0x09, 11, 12, 13, 14, 0xdb, 200, 0]],
  ['setTouchParameters',
    { adcAverage: 1, coordinateAverage: 2, slopeDown: -5, slopeLiftoff: 0x0304, slopeMinimum: 5,
      pressureSingle: 0x0607, pressureMultiple: 0x0809, gain: 10, errorCorrectionEnable: true, reserved: 0x15,
      scaleX: 0x0b0c, offsetX: -2, scaleY: 0x0d0e, offsetY: 0x7fff },
    [0x3c, 1, 2, 0xfb, 0xff, 0x04, 0x03, 5, 0x07, 0x06, 0x09, 0x08, 10, 0x2b, 0x0c, 0x0b, 0xfe, 0xff, 0x0e, 0x0d,
      0xff, 0x7f]],
  ['setOutputConfiguration',
    { outputReport: 0x12345678, outputMode: 'TRANSMIT_ON_HOST_COMMAND', compression: 'COMPRESSED_HIRES',
      packetsPerSecond: 0x10203, saveAsDefault: 5, loadFactorySettings: NaN },
    [0x5b, 0x78, 0x56, 0x34, 0x12, 2, 3, 0x03, 0x02, 0x01]],
  ['setOutputConfiguration',
    { outputReport: -1, outputMode: 'REAL_TIME', compression: 'UNCOMPRESSED_LORES', packetsPerSecond: 200,
      saveAsDefault: 0, loadFactorySettings: -3 },
    [0x5b, 0xff, 0xff, 0xff, 0xff, 0, 0, 200, 0, 0x80]],
  ['setOutputConfiguration',
    { outputReport: 5, outputMode: 'TRANSMIT_ON_CONFIRM', compression: 'UNCOMPRESSED_HIRES', packetsPerSecond: 100,
      saveAsDefault: 5, loadFactorySettings: 1 },
    [0x5b, 5, 0, 0, 0, 1, 2, 100, 0, 0x81]],
  ['setPeripheralConfiguration', { magCardOutput: 0x10d, saveAsDefault: 0, loadFactorySettings: 0 },
    [0x5c, 0x0d, ...Array(14).fill(0), 0]],
  ['setPeripheralConfiguration', { magCardOutput: 4, saveAsDefault: 0.5, loadFactorySettings: 0 },
    [0x5c, 0x04, ...Array(14).fill(0), 0x01]],
  ['setCalibrationData', calibration,
    [0x83, 2, 1, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0xff, 0xff, 0x08, 0x07, 240, 0, 64, 0,
      ...le32(0x11223344), ...le32(-2), ...le32(5), ...le32(7), ...le32(1024), ...le32(0), ...le32(-1024),
      ...le32(-1)]],
];

test('each setter sends its record\'s exact bytes and returns undefined', withPad((device) => {
  for (const [method, argument, bytes] of setterCases) {
    virtualPad().logClear(PAD);
    assert.equal(device[method](argument), undefined, method);
    assert.deepEqual(sets(), [bytes], `${method} ${JSON.stringify(argument).slice(0, 60)}`);
  }
}));

test('setErrorCorrectionTable sends the 2048 low bytes between run modes COMMAND and PEN', withPad((device) => {
  const data = tableBytes(11);
  // Elements beyond a byte go out as their low 8 bits.
  const argument = data.map((value, i) => (i % 3 === 0 ? value + 256 * (i % 5) : i % 3 === 1 ? value - 256 : value));
  assert.equal(device.setErrorCorrectionTable(argument), undefined);
  const sent = sets();
  const table = sent.findIndex((bytes) => bytes[0] === 0x1a);
  assert.ok(table >= 0, 'the table was sent');
  assert.deepEqual(sent[table], [0x1a, ...data]);
  assert.deepEqual(sent.filter((bytes) => bytes[0] === 0x0a).map((bytes) => bytes[1]), [0, 2]);
  assert.ok(sent.findIndex((bytes) => bytes[0] === 0x0a && bytes[1] === 0) < table, 'COMMAND before the table');
  assert.ok(sent.findIndex((bytes) => bytes[0] === 0x0a && bytes[1] === 2) > table, 'PEN after the table');
  // The pad keeps it: the getter reads the same table back.
  assert.deepEqual(device.getErrorCorrectionTable(), data);
}));

// ---- round trips --------------------------------------------------------------

const roundTrips = [
  ['setDisplaySettings', 'getDisplaySettings',
    { brightness: 7, contrast: 300, red: 1, green: 2, blue: 3, setCommand: 4 },
    { brightness: 7, contrast: 44, red: 1, green: 2, blue: 3, setCommand: 4 }],
  ['setDeviceConfiguration', 'getConfiguration', { deviceMode: 1, deviceId: 42 }, { deviceMode: true, deviceId: 42 }],
  ['setFrequencyAmplitude', 'getFrequencyAmplitude', { frequency: 1, penAmplitude: 2, touchAmplitudeValue: 3 },
    { frequency: 1, penAmplitude: 2, touchAmplitude: 3 }],
  ['setGeneralParameters', 'getGeneralParameters',
    { xyOutputEnable: false, adcOutputEnable: true, mapCoordinates: false, channelLockEnable: true,
      channelLockNumber: 7, reserved: 0, cornerLowerLeft: 0, cornerUpperLeft: 1, cornerLowerRight: 2,
      cornerUpperRight: 3, samples: 65535, filterFrequency: 250 },
    { xyOutputEnable: false, adcOutputEnable: true, mapCoordinates: false, channelLockEnable: true,
      channelLockNumber: 7, reserved: 0, cornerLowerLeft: 0, cornerUpperLeft: 1, cornerLowerRight: 2,
      cornerUpperRight: 3, samples: 65535, filterFrequency: 250 }],
  ['setPenParameters', 'getPenParameters',
    { proximity: 400, autoPenThreshold: 300, autoTouchThreshold: 200, adcAverage: 8, coordinateAverage: 4,
      offsetInterval: 500, debouncePreDown: 1, debouncePostDown: 2, debouncePreUp: 3, debouncePostUp: 7,
      errorCorrectionEnable: 0, reserved1: 0, offsetCorrectionEnable: true, reserved2: 0, tipInverted: 0,
      reserved3: 0, interruptRate: 200 },
    { proximity: 400, autoPenThreshold: 300, autoTouchThreshold: 200, adcAverage: 8, coordinateAverage: 4,
      offsetInterval: 500, debouncePreDown: 1, debouncePostDown: 2, debouncePreUp: 3, debouncePostUp: 7,
      errorCorrectionEnable: false, reserved1: 0, offsetCorrectionEnable: true, reserved2: 0, tipInverted: false,
      reserved3: false, interruptRate: 200 }],
  ['setTouchParameters', 'getTouchParameters',
    { adcAverage: 3, coordinateAverage: 4, slopeDown: -5, slopeLiftoff: 6, slopeMinimum: 7, pressureSingle: 8,
      pressureMultiple: 9, gain: 10, errorCorrectionEnable: false, reserved: 0x7f, scaleX: 11, offsetX: -12,
      scaleY: 13, offsetY: -32768 },
    { adcAverage: 3, coordinateAverage: 4, slopeDown: -5, slopeLiftoff: 6, slopeMinimum: 7, pressureSingle: 8,
      pressureMultiple: 9, gain: 10, errorCorrectionEnable: false, reserved: 0x7f, scaleX: 11, offsetX: -12,
      scaleY: 13, offsetY: -32768 }],
  // The flag byte is a request to the pad, not a setting: it reads back 0.
  ['setOutputConfiguration', 'getOutputConfiguration',
    { outputReport: -2, outputMode: 'TRANSMIT_ON_HOST_COMMAND', compression: 'COMPRESSED_LORES',
      packetsPerSecond: 150, saveAsDefault: 1, loadFactorySettings: 0 },
    { outputReport: -2, outputMode: 'TRANSMIT_ON_HOST_COMMAND', compression: 'COMPRESSED_LORES',
      packetsPerSecond: 150, saveAsDefault: 0, loadFactorySettings: 0 }],
  ['setPeripheralConfiguration', 'getPeripheralConfiguration',
    { magCardOutput: 0x0c, saveAsDefault: 0, loadFactorySettings: 0 },
    { magCardOutput: 0x0c, saveAsDefault: 0, loadFactorySettings: 0 }],
  ['setCalibrationData', 'getCalibrationData', calibration,
    { ...calibration, localYOffset: 7 }],
];

test('what a setter writes its getter reads back', withPad((device) => {
  for (const [setter, getter, argument, expected] of roundTrips) {
    device[setter](argument);
    assertExactObject(device[getter](), expected, `${setter} then ${getter}`);
  }
}));

test('loading the factory settings through setOutputConfiguration restores the pad\'s own', withPad((device) => {
  device.setOutputConfiguration({ outputReport: 9, outputMode: 'REAL_TIME', compression: 'COMPRESSED_LORES',
    packetsPerSecond: 10, saveAsDefault: 0, loadFactorySettings: 0 });
  device.setOutputConfiguration({ outputReport: 1, outputMode: 'REAL_TIME', compression: 'UNCOMPRESSED_LORES',
    packetsPerSecond: 1, saveAsDefault: 0, loadFactorySettings: 1 });
  assertExactObject(device.getOutputConfiguration(), {
    outputReport: 5, outputMode: 'REAL_TIME', compression: 'UNCOMPRESSED_HIRES', packetsPerSecond: 200,
    saveAsDefault: 0, loadFactorySettings: 0,
  }, 'factory output configuration');
}));

// ---- wrong arguments ----------------------------------------------------------

const display = { brightness: 1, contrast: 2, red: 3, green: 4, blue: 5, setCommand: 6 };
const general = setterCases[3][1];
const pen = setterCases[5][1];
const touch = setterCases[6][1];
const output = setterCases[7][1];
const peripheral = setterCases[10][1];
const without = (object, key) => Object.fromEntries(Object.entries(object).filter(([name]) => name !== key));
const throwing = (object, key) => Object.defineProperty({ ...without(object, key) }, key, {
  enumerable: true, get() { throw new Error(`read of ${key}`); },
});

const objectMessages = {
  setDisplaySettings: 'Argument 1 must be an object containing display settings.',
  setDeviceConfiguration: 'Argument 1 must be an object containing device configuration settings.',
  setFrequencyAmplitude: 'Argument 1 must be an object containing frequency amplitude settings.',
  setGeneralParameters: 'Argument 1 must be an object containing a firmware page.',
  setAsicRegister: 'Argument 1 must be an object containing asic register properties.',
  setPenParameters: 'Argument 1 must be an object containing pen parameters.',
  setTouchParameters: 'Argument 1 must be an object containing touch parameters.',
  setOutputConfiguration: 'Argument 1 must be an object containing output configuration parameters.',
  setPeripheralConfiguration: 'Argument 1 must be an object containing peripheral configuration parameters.',
  setCalibrationData: 'Argument 1 must be an object containing calibration data.',
};

const OUTPUT_MODE = 'Index outputMode must be a string: REAL_TIME, TRANSMIT_ON_CONFIRM, TRANSMIT_ON_HOST_COMMAND.';
const COMPRESSION = 'Index compression must be a string: UNCOMPRESSED_LORES, COMPRESSED_LORES, ' +
  'UNCOMPRESSED_HIRES, COMPRESSED_HIRES.';
const TABLE_TYPE = 'Argument 1 must be an array containing 2048 numeric elements.';
const TABLE_LENGTH = 'Argument 1 must be an array of 2048 numeric elements.';

const argumentCases = [
  ...Object.entries(objectMessages).flatMap(([method, message]) => [
    [method, [], message], [method, [7], message], [method, ['text'], message], [method, [null], message],
    [method, [undefined], message],
  ]),
  ['setDisplaySettings', [without(display, 'setCommand')], 'Index setCommand must be set and numeric.'],
  ['setDisplaySettings', [{ ...display, brightness: '1' }], 'Index brightness must be set and numeric.'],
  // The first failing property decides.
  ['setDisplaySettings', [{ ...display, contrast: null, blue: 'x' }], 'Index contrast must be set and numeric.'],
  ['setDisplaySettings', [throwing(display, 'red')], 'Index red must be set and numeric.'],
  ['setDisplaySettings', [{}], 'Index brightness must be set and numeric.'],
  ['setDeviceConfiguration', [{ deviceMode: true, deviceId: 1 }], 'Index deviceMode must be set and numeric.'],
  ['setDeviceConfiguration', [{ deviceMode: 1 }], 'Index deviceId must be set and numeric.'],
  ['setFrequencyAmplitude', [{ frequency: 1, penAmplitude: 2, touchAmplitude: 3 }],
    'Index touchAmplitudeValue must be set and numeric.'],
  ['setGeneralParameters', [{ ...general, xyOutputEnable: 1 }], 'Index xyOutputEnable must be set and numeric.'],
  ['setGeneralParameters', [{ ...general, channelLockEnable: 0 }], 'Index channelLockEnable must be set and numeric.'],
  ['setGeneralParameters', [without(general, 'filterFrequency')], 'Index filterFrequency must be set and numeric.'],
  ['setAsicRegister', [{ registerId: 1 }], 'Index registerValue must be set and numeric.'],
  ['setPenParameters', [{ ...pen, offsetCorrectionEnable: 1 }],
    'Index offsetCorrectionEnable must be set and be a boolean.'],
  ['setPenParameters', [{ ...pen, errorCorrectionEnable: true }],
    'Index errorCorrectionEnable must be set and numeric.'],
  ['setPenParameters', [without(pen, 'interruptRate')], 'Index interruptRate must be set and numeric.'],
  ['setTouchParameters', [{ ...touch, errorCorrectionEnable: 1 }],
    'Index errorCorrectionEnable must be set and a boolean.'],
  ['setTouchParameters', [{ ...touch, offsetY: [] }], 'Index offsetY must be set and numeric.'],
  ['setCalibrationData', [{ ...calibration, isCalibrated: 1 }], 'Index isCalibrated must be set and a boolean.'],
  ['setCalibrationData', [{ ...calibration, hostYOffset: '1' }], 'Index hostYOffset must be set and numeric.'],
  ['setCalibrationData', [{ ...calibration, localXMultiplierScaled: 1n }],
    'Index localXMultiplierScaled must be set and numeric.'],
  ['setOutputConfiguration', [{ ...output, outputMode: 'real_time' }], OUTPUT_MODE],
  ['setOutputConfiguration', [{ ...output, outputMode: 'REAL_TIME ' }], OUTPUT_MODE],
  ['setOutputConfiguration', [{ ...output, outputMode: 'REAL_TIME\0' }], OUTPUT_MODE],
  // The whole string is compared: U+0152 is not 'R' although its low byte is.
  ['setOutputConfiguration', [{ ...output, outputMode: '\u0152EAL_TIME' }], OUTPUT_MODE],
  ['setOutputConfiguration', [{ ...output, compression: 'COMPRESSED_HIRE\u0153' }], COMPRESSION],
  ['setOutputConfiguration', [{ ...output, compression: 'COMPRESSED_HIRES\0' }], COMPRESSION],
  ['setOutputConfiguration', [{ ...output, outputMode: 0 }], OUTPUT_MODE],
  ['setOutputConfiguration', [{ ...output, compression: 3 }], COMPRESSION],
  ['setOutputConfiguration', [{ ...output, compression: 'compressed_hires' }], COMPRESSION],
  ['setOutputConfiguration', [{ ...output, outputReport: '1' }], 'Index outputReport must be a number.'],
  ['setOutputConfiguration', [without(output, 'packetsPerSecond')], 'Index packetsPerSecond must be a number.'],
  ['setOutputConfiguration', [{ ...output, saveAsDefault: true }], 'Index saveAsDefault must be a boolean.'],
  ['setOutputConfiguration', [without(output, 'loadFactorySettings')],
    'Index loadFactorySettings must be a boolean.'],
  ['setOutputConfiguration', [throwing(output, 'outputMode')], 'Index outputMode must be set.'],
  // Every property is read before any is checked.
  ['setOutputConfiguration', [throwing({ ...output, outputReport: 'bad' }, 'loadFactorySettings')],
    'Index loadFactorySettings must be set.'],
  ['setPeripheralConfiguration', [without(peripheral, 'magCardOutput')], 'Index magCardOutput must be a number.'],
  ['setPeripheralConfiguration', [throwing({ ...peripheral, magCardOutput: 'bad' }, 'saveAsDefault')],
    'Index saveAsDefault must be set.'],
  ['setPeripheralConfiguration', [{ ...peripheral, loadFactorySettings: 'x' }],
    'Index loadFactorySettings must be a boolean.'],
  ['setErrorCorrectionTable', [], TABLE_TYPE],
  ['setErrorCorrectionTable', [{ length: 2048 }], TABLE_TYPE],
  ['setErrorCorrectionTable', [new Uint8Array(2048)], TABLE_TYPE],
  ['setErrorCorrectionTable', [Array(2047).fill(0)], TABLE_LENGTH],
  ['setErrorCorrectionTable', [Array(2049).fill(0)], TABLE_LENGTH],
  ['setErrorCorrectionTable', [[...Array(2047).fill(0), '1']], TABLE_LENGTH],
  ['setErrorCorrectionTable', [Array(2048)], TABLE_LENGTH],
];

test('wrong arguments throw their exact message and send nothing', withPad((device) => {
  for (const [method, args, message] of argumentCases) {
    assert.throws(() => device[method](...args), { message }, `${method}(${args.map(String).join(', ')})`);
  }
  assert.deepEqual(sets(), [], 'no report was sent');
}));

// ---- library failures ---------------------------------------------------------

const EIO = 5;
const EPIPE = 32;

const failureCases = [
  ['getDisplaySettings', [], 'get', 0x66, EIO, 'Problem getting HID report 102 (5): Input/output error\n'],
  ['getConfiguration', [], 'get', 0x0f, EIO, 'Problem getting HID report 15 (5): Input/output error\n'],
  ['getAsicRegister', [], 'get', 0x2b, EPIPE, 'Problem getting HID report 43 (32): Broken pipe\n'],
  ['getOutputConfiguration', [], 'get', 0x5b, EIO, 'Problem getting HID report 91 (5): Input/output error\n'],
  ['getCalibrationData', [], 'get', 0x83, EIO, 'Problem getting HID report 131 (5): Input/output error\n'],
  ['setPenParameters', [pen], 'set', 0x32, EIO, 'Problem sending HID report 50 (5): Input/output error\n'],
  ['setAsicRegister', [{ registerId: 1, registerValue: 2 }], 'set', 0x2c, EPIPE,
    'Problem sending HID report 44 (32): Broken pipe\n'],
  ['setPeripheralConfiguration', [peripheral], 'set', 0x5c, EIO,
    'Problem sending HID report 92 (5): Input/output error\n'],
];

test('a failed read or write throws the library\'s last-error text', withPad((device) => {
  for (const [method, args, direction, reportId, errno, message] of failureCases) {
    virtualPad().fault(PAD, direction, reportId, errno);
    assert.throws(() => device[method](...args), { message }, method);
    virtualPad().faultClear(PAD);
  }
  // The pad refuses the table outside command mode; with the run-mode change
  // itself failing the table write is refused and the pad's refusal thrown.
  virtualPad().fault(PAD, 'set', 0x0a, EIO);
  assert.throws(() => device.setErrorCorrectionTable(tableBytes(1)),
    { message: 'Problem sending HID report 26 (32): Broken pipe\n' });
}));

test('after close() the methods throw the driver\'s error and send nothing', async () => {
  const manager = new addon.DeviceManager();
  const [device] = manager.getAttachedDevices();
  try {
    device.open();
    device.close();
    virtualPad().logClear(PAD);
    assert.throws(() => device.getDisplaySettings(),
      { message: 'Problem getting HID report 102 (9): Bad file descriptor\n' });
    assert.throws(() => device.setDisplaySettings(display),
      { message: 'Problem sending HID report 102 (9): Bad file descriptor\n' });
    assert.deepEqual(virtualPad().log(PAD), []);
  } finally {
    device.close();
    manager.destroy();
  }
});

test('a Device that wraps no pad refuses every settings method', () => {
  const NO_PAD = 'This Device wraps no pad: use the Device objects that DeviceManager.getAttachedDevices() returns.';
  const device = new addon.Device();
  const methods = [...new Set([...getterCases.map(([method]) => method), ...Object.keys(objectMessages),
    'setErrorCorrectionTable'])];
  assert.equal(methods.length, 22);
  for (const method of methods) assert.throws(() => device[method](display), { message: NO_PAD }, method);
});
