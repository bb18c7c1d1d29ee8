'use strict';
// The identity and status methods: each result built from pad state set by
// field name, the enumeration names, and the library's failure text.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('crypto');
const { addon, virtualPad } = require('./helpers.js');

const { DeviceManager, Device } = addon;

const NO_PAD = 'This Device wraps no pad: use the Device objects that DeviceManager.getAttachedDevices() returns.';

// Sets the pad's fields by name for the body and puts the old values back
// afterwards, so that each test starts from the model's defaults. (An empty
// text cannot be sent as a field value: such a field is left to its test.)
async function withFields(fields, body) {
  const pad = virtualPad();
  const saved = Object.keys(fields).map((name) => [name, pad.fieldGet(0, name)]);
  try {
    for (const [name, value] of Object.entries(fields)) pad.field(0, name, value);
    return await body();
  } finally {
    for (const [name, value] of saved) if (value !== '') pad.field(0, name, value);
  }
}

// An open device for the body; closed and the manager destroyed afterwards.
function withOpenDevice(body) {
  return async () => {
    const manager = new DeviceManager();
    const [device] = manager.getAttachedDevices();
    device.open();
    try {
      await body(device);
    } finally {
      virtualPad().faultClear(0);
      device.close();
      manager.destroy();
    }
  };
}

// Asserts both the values and the order in which the properties were set.
function assertObject(actual, expected, what) {
  assert.deepEqual(Object.keys(actual), Object.keys(expected), `${what}: property order`);
  assert.deepEqual(actual, expected, what);
}

test('getCapabilities() converts every field of the report, in order', withOpenDevice(async (device) => {
  const fields = {
    'capabilities.supported_reports': 0x0014,
    'capabilities.coordinate_modes': 0x0a,
    'capabilities.display_id': 2,
    'capabilities.brightness_levels': 5,
    'capabilities.contrast_levels': 6,
    'capabilities.color_depth': 4,
    'capabilities.display_width': 320,
    'capabilities.display_height': 128,
    'capabilities.digitizer_width': 3200,
    'capabilities.digitizer_height': 1280,
    'capabilities.coordinate_xmin': 11,
    'capabilities.coordinate_xmax': 65535,
    'capabilities.coordinate_ymin': 13,
    'capabilities.coordinate_ymax': 1279,
    'capabilities.calibration_x_min': 21,
    'capabilities.calibration_x_max': 3100,
    'capabilities.calibration_y_min': 23,
    'capabilities.calibration_y_max': 1200,
    'capabilities.reserved_4': 0xffffffff,
    'capabilities.reserved_5': 0x80000001,
    'capabilities.mag_reader_id': 3,
    'capabilities.reserved_6': 200,
    'capabilities.reserved_7': 0xfffe,
    'capabilities.supports_screens_resources': 0,
    'capabilities.reserved_9': 250,
    'capabilities.reserved_10': 0xffff,
    'capabilities.reserved_11': 1,
    'capabilities.reserved_12': 0x12345678,
    'capabilities.reserved_13': 0xfedcba98,
    'capabilities.reserved_14': 7,
  };
  await withFields(fields, () => {
    assertObject(device.getCapabilities(), {
      displayId: '240X64_1X5_GRAYSCALE',
      magReaderId: 'KEYBOARD_PREAMBLE',
      supportedReports: ['PEN', 'KEYBOARD'],
      coordinateModes: ['BUFFERING', 'THROTTLING'],
      brightnessLevels: 5,
      contrastLevels: 6,
      colorDepth: 4,
      displayWidth: 320,
      displayHeight: 128,
      digitizerWidth: 3200,
      digitizerHeight: 1280,
      coordinateXMin: 11,
      coordinateXMax: 65535,
      coordinateYMin: 13,
      coordinateYMax: 1279,
      calibrationXMin: 21,
      calibrationXMax: 3100,
      calibrationYMin: 23,
      calibrationYMax: 1200,
      reserved4: 4294967295,
      reserved5: 2147483649,
      reserved6: 200,
      reserved7: 65534,
      supportsScreensResources: false,
      reserved9: 250,
      // The 16-bit wire value FF FF, sign-extended by the library, read unsigned.
      reserved10: 4294967295,
      reserved11: 1,
      reserved12: 0x12345678,
      reserved13: 0xfedcba98,
      reserved14: 7,
    }, 'capabilities');
  });
}));

// [field, wire value, method, property (null: the result itself), expected]
const NAME_CASES = [
  ['capabilities.display_id', 0, 'getCapabilities', 'displayId', 'NONE'],
  ['capabilities.display_id', 1, 'getCapabilities', 'displayId', '240X64_1X5_BLACKWHITE'],
  ['capabilities.display_id', 2, 'getCapabilities', 'displayId', '240X64_1X5_GRAYSCALE'],
  ['capabilities.display_id', 7, 'getCapabilities', 'displayId', 'UNKNOWN'],
  ['capabilities.mag_reader_id', 0, 'getCapabilities', 'magReaderId', 'NONE'],
  ['capabilities.mag_reader_id', 1, 'getCapabilities', 'magReaderId', 'HID'],
  ['capabilities.mag_reader_id', 2, 'getCapabilities', 'magReaderId', 'KEYBOARD_BASIC'],
  ['capabilities.mag_reader_id', 3, 'getCapabilities', 'magReaderId', 'KEYBOARD_PREAMBLE'],
  ['capabilities.mag_reader_id', 0x80, 'getCapabilities', 'magReaderId', 'UNKNOWN'],
  ['capabilities.supported_reports', 0, 'getCapabilities', 'supportedReports', []],
  ['capabilities.supported_reports', 0x0014, 'getCapabilities', 'supportedReports', ['PEN', 'KEYBOARD']],
  ['capabilities.supported_reports', 0xffff, 'getCapabilities', 'supportedReports',
    ['HID', 'MOUSE', 'PEN', 'TOUCH', 'KEYBOARD']],
  ['capabilities.supported_reports', 0xffe0, 'getCapabilities', 'supportedReports', []],
  ['capabilities.coordinate_modes', 0, 'getCapabilities', 'coordinateModes', []],
  ['capabilities.coordinate_modes', 0x05, 'getCapabilities', 'coordinateModes', ['STREAMING', 'COMPRESSION']],
  ['capabilities.coordinate_modes', 0xff, 'getCapabilities', 'coordinateModes',
    ['STREAMING', 'BUFFERING', 'COMPRESSION', 'THROTTLING']],
  ['capabilities.supports_screens_resources', 1, 'getCapabilities', 'supportsScreensResources', true],
  ['capabilities.supports_screens_resources', 0x80, 'getCapabilities', 'supportsScreensResources', true],
  ['operating_modes.supported_modes', 0, 'getOperatingModes', 'supportedModes', []],
  ['operating_modes.supported_modes', 1, 'getOperatingModes', 'supportedModes', ['PEN']],
  ['operating_modes.supported_modes', 2, 'getOperatingModes', 'supportedModes', ['AUTOTOUCH']],
  ['operating_modes.supported_modes', 3, 'getOperatingModes', 'supportedModes', ['PEN']],
  ['operating_modes.supported_modes', 0xfc, 'getOperatingModes', 'supportedModes', []],
  ['operating_modes.acquisition_mode', 0, 'getOperatingModes', 'acquisitionMode', 'TOUCH'],
  ['operating_modes.acquisition_mode', 1, 'getOperatingModes', 'acquisitionMode', 'PEN'],
  ['operating_modes.acquisition_mode', 2, 'getOperatingModes', 'acquisitionMode', 'AUTOTOUCH'],
  ['operating_modes.acquisition_mode', 3, 'getOperatingModes', 'acquisitionMode', 'COMMAND'],
  ['operating_modes.acquisition_mode', 4, 'getOperatingModes', 'acquisitionMode', 'UNKNOWN'],
  ...['SINGLE', 'SINGLELIFTOFF', 'STREAM', 'STREAMLIFTOFF', 'CONTINUOUS', 'UNKNOWN'].flatMap((name, value) => [
    ['operating_modes.pen_mode', value, 'getOperatingModes', 'penMode', name],
    ['operating_modes.touch_mode', value, 'getOperatingModes', 'touchMode', name],
  ]),
  ['calibrate.point', 0, 'getCalibrationState', 'point', 'CENTER'],
  ['calibrate.point', 2, 'getCalibrationState', 'point', 'UPPERLEFT'],
  ['calibrate.point', 4, 'getCalibrationState', 'point', 'LOWERLEFT'],
  ['calibrate.point', 6, 'getCalibrationState', 'point', 'LOWERRIGHT'],
  ['calibrate.point', 8, 'getCalibrationState', 'point', 'UPPERRIGHT'],
  ['calibrate.point', 3, 'getCalibrationState', 'point', 'UNKNOWN'],
  ['calibrate.point', 9, 'getCalibrationState', 'point', 'UNKNOWN'],
  ['power_state.power_state', 0, 'getPowerState', null, 'NORMAL'],
  ['power_state.power_state', 1, 'getPowerState', null, 'POWERDOWN'],
  ['power_state.power_state', 2, 'getPowerState', null, 'STANDBY'],
  ['power_state.power_state', 3, 'getPowerState', null, 'UNKNOWN'],
  ['power_state.power_state', 255, 'getPowerState', null, 'UNKNOWN'],
];

test('enumeration values and bit sets become their names', withOpenDevice(async (device) => {
  for (const [field, value, method, property, expected] of NAME_CASES) {
    await withFields({ [field]: value }, () => {
      const result = device[method]();
      assert.deepEqual(property === null ? result : result[property], expected, `${field} = ${value}`);
    });
  }
}));

test('getDisplayInfo() reads the report afresh', withOpenDevice(async (device) => {
  const fields = {
    'display_info.width': 320, 'display_info.height': 200, 'display_info.color_depth': 8,
    'display_info.text_width': 53, 'display_info.text_height': 25, 'display_info.region_count': 250,
    'display_info.max_caption_length': 255,
  };
  await withFields(fields, () => {
    assertObject(device.getDisplayInfo(), {
      width: 320, height: 200, colorDepth: 8, textWidth: 53, textHeight: 25, regionCount: 250,
      maxCaptionLength: 255,
    }, 'display info');
  });
}));

test('getVersionInfo() decodes binary-coded decimal, the signature as one value', withOpenDevice(async (device) => {
  const fields = {
    'version.kernel_major': 0x01, 'version.kernel_minor': 0x23, 'version.kernel_release': 0x45,
    'version.firmware_major': 0x02, 'version.firmware_minor': 0x10, 'version.firmware_release': 0x05,
    'version.asic_signature': 0x1234,
  };
  await withFields(fields, () => {
    assertObject(device.getVersionInfo(), {
      firmwareMajor: 2, firmwareMinor: 10, firmwareRelease: 5,
      kernelMajor: 1, kernelMinor: 23, kernelRelease: 45,
      asicSignature: 2914,
    }, 'version');
  });
  // Nibbles above 9 are not refused: 0xFF gives 15 * 10 + 15.
  await withFields({ 'version.firmware_major': 0xff, 'version.asic_signature': 0xffff }, () => {
    const version = device.getVersionInfo();
    assert.equal(version.firmwareMajor, 165);
    assert.equal(version.asicSignature, 0xfff * 10 + 15);
  });
}));

test('getSerialNumber() is the text up to its NUL, decoded as UTF-8', withOpenDevice(async (device) => {
  const cases = [
    ['VP-0042', 'VP-0042'],
    ['Pad \u00e9 12', 'Pad \u00e9 12'],
    ['0123456789abcdef0123456789ABCDEF', '0123456789abcdef0123456789ABCDE'],
  ];
  for (const [text, expected] of cases) {
    await withFields({ 'serial_number.serial_number': text }, () => {
      assert.equal(device.getSerialNumber(), expected, text);
    });
  }
  // Unprogrammed memory reads as 0xFF: an empty serial number.
  const pad = virtualPad();
  pad.image(0, 0x1b, Buffer.from([0x1b, ...new Array(34).fill(0xff)]));
  try {
    assert.equal(device.getSerialNumber(), '');
  } finally {
    pad.imageClear(0, 0x1b);
  }
}));

test('getCoordinateRange() and getContactCountMaximum()', withOpenDevice(async (device) => {
  const fields = {
    'coordinate_range.x_min': 3, 'coordinate_range.x_max': 65535, 'coordinate_range.y_min': 7,
    'coordinate_range.y_max': 40000, 'contact_count_maximum.contact_count_max': 200,
  };
  await withFields(fields, () => {
    assertObject(device.getCoordinateRange(), { xMin: 3, xMax: 65535, yMin: 7, yMax: 40000 }, 'range');
    assert.equal(device.getContactCountMaximum(), 200);
  });
}));

test('getOperatingModes() lists its properties in order', withOpenDevice(async (device) => {
  const fields = {
    'operating_modes.supported_modes': 2, 'operating_modes.acquisition_mode': 3,
    'operating_modes.touch_mode': 1, 'operating_modes.pen_mode': 4,
  };
  await withFields(fields, () => {
    assertObject(device.getOperatingModes(), {
      supportedModes: ['AUTOTOUCH'], reserved: 0, acquisitionMode: 'COMMAND', penMode: 'CONTINUOUS',
      touchMode: 'SINGLELIFTOFF',
    }, 'operating modes');
  });
}));

test('getDeviceStatus() shows the flags, the error and its text, not the interlock', withOpenDevice(async (device) => {
  const fields = {
    'status.is_initializing': 0, 'status.is_idle': 1, 'status.calibration_required': 1,
    'status.is_calibrating': 0, 'status.reserved1': 250, 'status.reserved2': 65535, 'status.last_error': 513,
    'status.errorInfo': 'Sensor fault 3',
  };
  await withFields(fields, () => {
    assertObject(device.getDeviceStatus(), {
      isInitializing: false, isIdle: true, calibrationRequired: true, isCalibrating: false,
      reserved1: 250, reserved2: 65535, lastError: 513, errorInfo: 'Sensor fault 3',
    }, 'status');
  });
  // A full 64-byte text has no NUL: all 64 bytes, nothing after them.
  const full = 'E'.repeat(63) + 'Z';
  await withFields({ 'status.errorInfo': full, 'status.is_calibrating': 1 }, () => {
    const status = device.getDeviceStatus();
    assert.equal(status.errorInfo, full);
    assert.equal(status.isCalibrating, true);
  });
  // The pad's clear-error command empties the text again.
  device.clearLastError();
  assert.equal(device.getDeviceStatus().errorInfo, '');
}));

test('getCalibrationState() and getPowerState()', withOpenDevice(async (device) => {
  await withFields({ 'calibrate.calibration_mode': 1, 'calibrate.point': 6, 'power_state.power_state': 2 }, () => {
    assertObject(device.getCalibrationState(), { calibrationMode: true, point: 'LOWERRIGHT' }, 'calibration');
    assert.equal(device.getPowerState(), 'STANDBY');
  });
}));

test('getUuid() and getUuidString() are the MD5 of the table, read afresh each time', withOpenDevice(async (device) => {
  const pad = virtualPad();
  const table = Buffer.alloc(2048);
  for (let i = 0; i < table.length; ++i) table[i] = (i * 31 + 7) & 0xff;
  await withFields({ 'error_correction_table.data': table.toString('hex') }, () => {
    const digest = crypto.createHash('md5').update(table).digest();
    pad.logClear(0);
    const bytes = device.getUuid();
    const text = device.getUuidString();
    assert.ok(Array.isArray(bytes));
    assert.deepEqual(bytes, [...digest]);
    const hex = digest.toString('hex');
    assert.equal(text, `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`);
    assert.match(text, /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    const tableReads = pad.log(0).filter((entry) => entry.direction === 'get' && entry.reportId === 0x1a);
    assert.equal(tableReads.length, 2, 'one table read per call');
    // A new table on the pad gives a new UUID at once: nothing is cached.
    table[0] ^= 0xff;
    pad.field(0, 'error_correction_table.data', table.toString('hex'));
    assert.deepEqual(device.getUuid(), [...crypto.createHash('md5').update(table).digest()]);
  });
}));

const TRANSFER_ERROR = (id) => `Problem getting HID report ${id} (5): Input/output error\n`;

// [method, report that fails, report whose failure is the last one on a closed
// pad: the calibration read polls the status again after its own read]
const READS = [
  ['getCapabilities', 0x0b, 0x0b], ['getDisplayInfo', 0x64, 0x64], ['getVersionInfo', 0x16, 0x16],
  ['getSerialNumber', 0x1b, 0x1b], ['getCoordinateRange', 0x17, 0x17], ['getContactCountMaximum', 0x10, 0x10],
  ['getOperatingModes', 0x28, 0x28], ['getDeviceStatus', 0x0d, 0x0d], ['getCalibrationState', 0x82, 0x0d],
  ['getPowerState', 0x15, 0x15], ['getUuid', 0x1a, 0x1a], ['getUuidString', 0x1a, 0x1a],
];

test('a failed read throws the library\'s last-error text', withOpenDevice((device) => {
  const pad = virtualPad();
  for (const [method, reportId] of READS) {
    pad.fault(0, 'get', reportId, 5);
    try {
      assert.throws(() => device[method](), { message: TRANSFER_ERROR(reportId) }, method);
    } finally {
      pad.faultClear(0);
    }
    // The same method succeeds once the pad answers again.
    assert.doesNotThrow(() => device[method](), method);
  }
}));

test('the UUID methods throw the interlock time-out when the table stays busy', withOpenDevice((device) => {
  const pad = virtualPad();
  pad.busy(0, 0, -1);
  try {
    for (const method of ['getUuid', 'getUuidString']) {
      assert.throws(() => device[method](), {
        message: 'Problem waiting for firmware interlock: device didn\'t respond in time, sleep: 100, '
          + 'requested interlock: 1, Returned status: 1',
      }, method);
    }
  } finally {
    pad.busy(0, 0, 0);
  }
}));

test('on a closed pad every read throws the driver\'s text', () => {
  const manager = new DeviceManager();
  const [device] = manager.getAttachedDevices();
  try {
    for (const [method, , lastRead] of READS) {
      assert.throws(() => device[method](), { message: `Report id ${lastRead} isn't supported by this device.\n` },
        method);
    }
  } finally {
    manager.destroy();
  }
});

test('arguments are ignored', withOpenDevice((device) => {
  assert.deepEqual(device.getCoordinateRange('x', 5, {}), device.getCoordinateRange());
  assert.equal(device.getPowerState(null), device.getPowerState());
  assert.deepEqual(device.getUuid(1), device.getUuid());
}));

test('a Device that wraps no pad throws from every identity method', () => {
  const device = new Device();
  for (const [method] of READS) assert.throws(() => device[method](), { message: NO_PAD }, method);
});

