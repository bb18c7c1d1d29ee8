'use strict';
// The command and firmware methods against the virtual pad: the exact bytes
// each command sends, a whole firmware download from a file, argument
// messages and the library's failures.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { addon, virtualPad, openPad } = require('./helpers.js');

const PAD = 0;
const EIO = 5;

function withPad(body) {
  return async () => {
    const pad = openPad();
    try {
      virtualPad().faultClear(PAD);
      virtualPad().busy(PAD, 0, 0);
      virtualPad().logClear(PAD);
      await body(pad.device);
    } finally {
      virtualPad().faultClear(PAD);
      virtualPad().busy(PAD, 0, 0);
      pad.done();
    }
  };
}

// Every feature set the pad received since the last clear, optionally of one report only.
function sets(reportId) {
  return virtualPad().log(PAD)
    .filter((entry) => entry.direction === 'set' && (reportId === undefined || entry.reportId === reportId))
    .map((entry) => [...entry.bytes]);
}

// A page's checksum worked out here: the top address byte minus the three
// others and every data byte, modulo 256.
function checksum(address, data) {
  const a = [address & 0xff, (address >>> 8) & 0xff, (address >>> 16) & 0xff, (address >>> 24) & 0xff];
  return (a[3] - a[0] - a[1] - a[2] - data.reduce((sum, byte) => sum + byte, 0)) & 0xff;
}

function pageReport(address, data, sum) {
  return [0x19, address & 0xff, (address >>> 8) & 0xff, (address >>> 16) & 0xff, (address >>> 24) & 0xff, ...data,
    sum];
}

const zeros = Array(128).fill(0);

// ---- the modes --------------------------------------------------------------

const modeCases = [
  ...[['COMMAND', 0], ['TOUCH', 1], ['PEN', 2], ['AUTOTOUCH', 4], ['TOUCHSINGLE', 8], ['TOUCHSTREAM', 10],
    ['PENSINGLE', 16], ['PENSTREAM', 18], ['PENCONTINUOUS', 20]]
    .map(([name, value]) => ['setRunMode', name, 0x0a, value, 'run_mode.mode']),
  ...[['TOUCH', 0], ['PEN', 1], ['AUTOTOUCH', 2], ['COMMAND', 3]]
    .map(([name, value]) => ['setStartupMode', name, 0x1c, value, 'startup_mode.mode']),
  ...[['POWERDOWN', 1], ['STANDBY', 2], ['NORMAL', 0]]
    .map(([name, value]) => ['setPowerState', name, 0x02, value, 'power_state.power_state']),
];

test('each mode name sends its value in byte 1 and the pad takes it', withPad((device) => {
  for (const [method, name, reportId, value, field] of modeCases) {
    virtualPad().logClear(PAD);
    assert.equal(device[method](name), undefined);
    assert.deepEqual(sets(), [[reportId, value]], `${method}("${name}")`);
    assert.equal(Number(virtualPad().fieldGet(PAD, field)), value, `${field} after ${method}("${name}")`);
  }
  device.setRunMode('PEN');
}));

test('asicReset and calibrate send their single command byte', withPad((device) => {
  const cases = [
    [() => device.asicReset(true), 0x2a, [[0x2a, 0x01]]],
    [() => device.asicReset(false), 0x2a, [[0x2a, 0x00]]],
    // Arguments of a method that takes none are ignored.
    [() => device.calibrate('ignored', 7), 0x82, [[0x82, 0x00]]],
  ];
  for (const [call, reportId, expected] of cases) {
    virtualPad().logClear(PAD);
    assert.equal(call(), undefined);
    assert.deepEqual(sets(reportId), expected, call.toString());
  }
  // The calibration has started on the pad: it shows its first target.
  assert.equal(virtualPad().fieldGet(PAD, 'calibrate.calibration_mode'), '1');
}));

// ---- serial number -----------------------------------------------------------

const serialReport = (bytes) => [0x1b, ...bytes, ...Array(32 - bytes.length).fill(0), 0x5a, 0xa5];
const codes = (text) => [...text].map((c) => c.charCodeAt(0));

const serialCases = [
  ['ABCDE', serialReport(codes('ABCDE')), 'ABCDE'],
  ['0123456789abcdefghijklmnopqrstuvwxyzABCD', serialReport(codes('0123456789abcdefghijklmnopqrstu')),
    '0123456789abcdefghijklmnopqrstu'],
  // One byte per character, U+0000 to U+00FF being bytes 0x00 to 0xFF.
  ['x\u00e9y\u00ff\u0080', serialReport([0x78, 0xe9, 0x79, 0xff, 0x80]), null],
  ['', serialReport([]), ''],
];

// The pad returns to PEN afterwards, or to COMMAND when it was idle.
test('setSerialNumber writes at most 31 characters in COMMAND mode, then restores the mode', withPad((device) => {
  for (const [idle, after] of [[0, 2], [1, 0]]) {
    virtualPad().field(PAD, 'status.is_idle', idle);
    for (const [text, report, stored] of serialCases) {
      virtualPad().logClear(PAD);
      assert.equal(device.setSerialNumber(text), undefined);
      const sent = sets();
      const serial = sent.findIndex((bytes) => bytes[0] === 0x1b);
      assert.deepEqual(sent[serial], report, `serial number "${text}"`);
      assert.deepEqual(sent.slice(serial - 1, serial), [[0x0a, 0]], 'COMMAND just before');
      assert.deepEqual(sent.slice(serial + 1), [[0x0a, after]], `idle ${idle}: mode ${after} just after`);
      if (stored !== null) assert.equal(virtualPad().fieldGet(PAD, 'serial_number.serial_number'), stored);
    }
  }
  virtualPad().field(PAD, 'status.is_idle', 0);
  device.setRunMode('PEN');
}));

// ---- firmware ----------------------------------------------------------------

test('a firmware image from a file goes out page by page, then the completion status', withPad((device) => {
  const file = path.join(os.tmpdir(), `firmware-${process.pid}.bin`);
  const pages = 6;
  const image = Buffer.alloc(pages * 128);
  for (let i = 0; i < image.length; i += 1) image[i] = (i * 31 + (i >> 7) * 17 + 5) & 0xff;
  fs.writeFileSync(file, image);
  try {
    const base = 0x4000;
    const content = fs.readFileSync(file);
    const expected = [];
    for (let offset = 0; offset < content.length; offset += 128) {
      const address = base + offset;
      const data = [...content.subarray(offset, offset + 128)];
      const sum = checksum(address, data);
      assert.equal(device.setFirmwarePage({ address, checksum: sum, data }), undefined, `page at ${address}`);
      expected.push(pageReport(address, data, sum));
    }
    assert.equal(device.setFirmwareComplete(), undefined);
    expected.push([0x1d, 0, 0]);
    assert.deepEqual(sets(), expected);
    assert.ok(virtualPad().log(PAD).every((entry) => entry.error === 0), 'the pad took every report');
    const last = (pages - 1) * 128;
    assert.equal(Number(virtualPad().fieldGet(PAD, 'firmware_page.address')), base + last);
    assert.equal(virtualPad().fieldGet(PAD, 'firmware_page.data').toLowerCase(),
      image.subarray(last).toString('hex'));
  } finally {
    fs.rmSync(file, { force: true });
  }
}));

test('page checksums are checked before sending; the pad judges what is sent', withPad((device) => {
  const cases = [
    // Accepted here; the pad refuses a page off its 128-byte boundaries.
    [0x00012345, zeros, 0x97, 'Problem sending HID report 25 (32): Broken pipe\n', true],
    [0x00012345, zeros, 0x69, "Firmware checksum didn't match.", false],
    // Beyond the pad's flash, so the pad refuses it too.
    [0x01000000, zeros, 1, 'Problem sending HID report 25 (32): Broken pipe\n', true],
    [0x01000000, zeros, 0, "Firmware checksum didn't match.", false],
    [0x80, [255, ...Array(127).fill(0)], checksum(0x80, [255, ...Array(127).fill(0)]), null, true],
    // Elements are cut to their low 8 bits before the sum.
    [0x100, [257, -1, ...Array(126).fill(0)], checksum(0x100, [1, 255, ...Array(126).fill(0)]), null, true],
  ];
  for (const [address, data, sum, message, sent] of cases) {
    virtualPad().logClear(PAD);
    const call = () => device.setFirmwarePage({ address, checksum: sum, data });
    if (message === null) assert.equal(call(), undefined);
    else assert.throws(call, { message }, `page at ${address} with checksum ${sum}`);
    const bytes = data.map((value) => value & 0xff);
    assert.deepEqual(sets(), sent ? [pageReport(address, bytes, sum)] : [], `bytes of ${address}/${sum}`);
  }
  // The address is its 32-bit integer value: -128 is 0xFFFFFF80.
  assert.equal(checksum(0xffffff80, zeros), 0x81);
  virtualPad().logClear(PAD);
  assert.throws(() => device.setFirmwarePage({ address: -128, checksum: 0x81, data: zeros }),
    { message: 'Problem sending HID report 25 (32): Broken pipe\n' });
  assert.deepEqual(sets(), [pageReport(0xffffff80, zeros, 0x81)]);
  // The two pages the pad took follow each other: they complete a download.
  device.setFirmwarePage({ address: 0, checksum: 0, data: zeros });
  device.setFirmwareComplete();
}));

test('completing a download with a gap is refused by the pad, not the binding', withPad((device) => {
  const page = (address) => ({ address, checksum: checksum(address, zeros), data: zeros });
  device.setFirmwarePage(page(0x1000));
  device.setFirmwarePage(page(0x1100));
  assert.throws(() => device.setFirmwareComplete(), { message: 'Problem sending HID report 29 (32): Broken pipe\n' });
  assert.deepEqual(sets(0x1d), [[0x1d, 0, 0]]);
  // The missing page completes it.
  device.setFirmwarePage(page(0x1080));
  device.setFirmwareComplete();
}));

// ---- wrong arguments ----------------------------------------------------------

const RUN_MODE = 'Argument 1 must be a string: COMMAND, TOUCH, PEN, AUTOTOUCH, TOUCHSINGLE, TOUCHSTREAM, ' +
  'PENSINGLE, PENSTREAM, PENCONTINUOUS';
const STARTUP_MODE = 'Argument 1 must be a string: TOUCH, PEN, AUTOTOUCH, COMMAND.';
const POWER_STATE = 'Argument 1 must be a string: NORMAL, POWERDOWN, STANDBY.';
const PAGE = 'Argument 1 must be an object containing a firmware page.';
const ADDRESS = 'Index address must be set and numeric.';
const CHECKSUM = 'Index checksum must be set and numeric.';
const DATA = 'Index data must be an array of 128 numeric elements.';
const SERIAL_CHARACTER = (character, position) => 'Argument 1 must be a string of characters U+0000 to U+00FF, ' +
  `one byte each: ${character} at position ${position} is not.`;

const argumentCases = [
  ['setRunMode', [], RUN_MODE], ['setRunMode', ['pen'], RUN_MODE], ['setRunMode', [2], RUN_MODE],
  ['setRunMode', ['PEN '], RUN_MODE], ['setRunMode', ['PEN\0'], RUN_MODE], ['setRunMode', [''], RUN_MODE],
  ['setRunMode', [{ toString: () => 'PEN' }], RUN_MODE],
  // The whole string is compared: U+0150 is not 'P' although its low byte is.
  ['setRunMode', ['\u0150EN'], RUN_MODE], ['setRunMode', ['PEN\u0100'], RUN_MODE],
  ['setRunMode', ['\ud800PEN'], RUN_MODE], ['setRunMode', ['COMMAND\0PEN'], RUN_MODE],
  ['setRunMode', ['PEN'.repeat(1000000)], RUN_MODE],
  ['setStartupMode', ['\u0150EN'], STARTUP_MODE], ['setStartupMode', ['PEN\0'], STARTUP_MODE],
  ['setPowerState', ['\u014eORMAL'], POWER_STATE], ['setPowerState', ['STANDBY\0'], POWER_STATE],
  ['setStartupMode', [], STARTUP_MODE], ['setStartupMode', ['command'], STARTUP_MODE],
  ['setStartupMode', ['PENSTREAM'], STARTUP_MODE], ['setStartupMode', [3], STARTUP_MODE],
  ['setPowerState', [1], POWER_STATE], ['setPowerState', [], POWER_STATE], ['setPowerState', ['Normal'], POWER_STATE],
  ['asicReset', [1], 'Argument 1 must be a boolean.'], ['asicReset', [], 'Argument 1 must be a boolean.'],
  ['asicReset', ['true'], 'Argument 1 must be a boolean.'],
  ['setSerialNumber', [], 'Argument 1 must be a string.'], ['setSerialNumber', [12345], 'Argument 1 must be a string.'],
  // The pad stores one byte per character: a character above U+00FF has none.
  ['setSerialNumber', ['SN-\u20ac42'], SERIAL_CHARACTER('U+20AC', 3)],
  ['setSerialNumber', ['\u0141'], SERIAL_CHARACTER('U+0141', 0)],
  ['setSerialNumber', ['ab\ud83d\ude00'], SERIAL_CHARACTER('U+1F600', 2)],
  ['setSerialNumber', ['ab\udc00'], SERIAL_CHARACTER('U+DC00', 2)],
  ['setFirmwarePage', [], PAGE], ['setFirmwarePage', [5], PAGE], ['setFirmwarePage', ['page'], PAGE],
  ['setFirmwarePage', [null], PAGE],
  ['setFirmwarePage', [{ checksum: 0, data: zeros }], ADDRESS],
  ['setFirmwarePage', [{ address: '0', checksum: 0, data: zeros }], ADDRESS],
  ['setFirmwarePage', [{ address: 0, data: zeros }], CHECKSUM],
  ['setFirmwarePage', [{ address: 0, checksum: 0 }], DATA],
  ['setFirmwarePage', [{ address: 0, checksum: 0, data: zeros.slice(1) }], DATA],
  ['setFirmwarePage', [{ address: 0, checksum: 0, data: [...zeros, 0] }], DATA],
  ['setFirmwarePage', [{ address: 0, checksum: 0, data: ['0', ...zeros.slice(1)] }], DATA],
  ['setFirmwarePage', [{ address: 0, checksum: 0, data: new Uint8Array(128) }], DATA],
  // The first failing key decides.
  ['setFirmwarePage', [{ address: 'x', checksum: 'y', data: [] }], ADDRESS],
  ['setFirmwarePage', [{ address: 0, checksum: 1, data: zeros }], "Firmware checksum didn't match."],
];

test('wrong arguments throw their exact message and send nothing', withPad((device) => {
  for (const [method, args, message] of argumentCases) {
    assert.throws(() => device[method](...args), { message }, `${method}(${args.map(String).join(', ')})`);
  }
  assert.deepEqual(sets(), [], 'no report was sent');
}));

// ---- library failures ---------------------------------------------------------

test('a failed command throws the library\'s last-error text', withPad((device) => {
  const cases = [
    [() => device.setStartupMode('PEN'), 0x1c, 'Problem sending HID report 28 (5): Input/output error\n'],
    [() => device.setPowerState('STANDBY'), 0x02, 'Problem sending HID report 2 (5): Input/output error\n'],
    [() => device.asicReset(true), 0x2a, 'Problem sending HID report 42 (5): Input/output error\n'],
    [() => device.calibrate(), 0x82, 'Problem sending HID report 130 (5): Input/output error\n'],
    [() => device.setSerialNumber('S1'), 0x1b, 'Problem sending HID report 27 (5): Input/output error\n'],
    [() => device.setFirmwarePage({ address: 0, checksum: 0, data: zeros }), 0x19,
      'Problem sending HID report 25 (5): Input/output error\n'],
    [() => device.setFirmwareComplete(), 0x1d, 'Problem sending HID report 29 (5): Input/output error\n'],
  ];
  for (const [call, reportId, message] of cases) {
    virtualPad().fault(PAD, 'set', reportId, EIO);
    assert.throws(call, { message }, call.toString());
    virtualPad().faultClear(PAD);
  }
  // A pad that stays busy fails the run-mode change with the interlock's text.
  virtualPad().busy(PAD, 0, -1);
  virtualPad().logClear(PAD);
  assert.throws(() => device.setRunMode('PEN'), {
    message: "Problem waiting for firmware interlock: device didn't respond in time, sleep: 500, " +
      'requested interlock: 1, Returned status: 1',
  });
  assert.deepEqual(sets(), [], 'nothing sent while the pad is busy');
}));

test('a Device that wraps no pad refuses every command', () => {
  const NO_PAD = 'This Device wraps no pad: use the Device objects that DeviceManager.getAttachedDevices() returns.';
  const device = new addon.Device();
  const calls = [
    ['calibrate', []], ['setRunMode', ['PEN']], ['setStartupMode', ['PEN']], ['setPowerState', ['NORMAL']],
    ['asicReset', [true]], ['setSerialNumber', ['x']],
    ['setFirmwarePage', [{ address: 0, checksum: 0, data: zeros }]], ['setFirmwareComplete', []],
  ];
  for (const [method, args] of calls) assert.throws(() => device[method](...args), { message: NO_PAD }, method);
});
