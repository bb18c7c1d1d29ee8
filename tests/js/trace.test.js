'use strict';
// The packet-capture trace as a user records it: the variables set, a whole
// session against the virtual pad, and the capture read back record by
// record against what the pad received, then decoded by tshark with the
// project's dissector.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { addon, root, virtualPad, reports, waitFor } = require('./helpers.js');

const READ = 1;
const WRITE = 2;
const EIO = 5;
// A read goes to 01:00:00:00:00:00 from the pad; a write comes from a
// unicast address (01:... is a group address, which no frame may come from).
const PAD_MAC = '020000000000';
const READ_DESTINATION = '010000000000';
const HOST_SOURCE = '020000000001';

// Every record of a capture as {direction, bytes}, after checking the frame
// around each report field by field.
function readCapture(file) {
  const data = fs.readFileSync(file);
  assert.ok(data.length >= 24, 'the capture has its header');
  assert.equal(data.readUInt32LE(0), 0xa1b2c3d4);
  assert.equal(data.readUInt32LE(20), 1, 'link type Ethernet');
  const records = [];
  let at = 24;
  while (at < data.length) {
    const captured = data.readUInt32LE(at + 8);
    assert.equal(data.readUInt32LE(at + 12), captured);
    const frame = data.subarray(at + 16, at + 16 + captured);
    assert.equal(frame.length, captured, 'the last record is whole');
    const n = captured - 42;
    const direction = frame[26] === 1 ? READ : WRITE;
    const [a, b] = direction === READ ? [1, 2] : [2, 1];
    assert.deepEqual([frame[26], frame[30]], [a, b], 'IPv4 addresses give the direction');
    const [destination, source] = direction === READ ? [READ_DESTINATION, PAD_MAC] : [PAD_MAC, HOST_SOURCE];
    assert.deepEqual([hex(frame.subarray(0, 6)), hex(frame.subarray(6, 12))], [destination, source],
      'Ethernet addresses, every source unicast');
    assert.equal(frame.readUInt16BE(12), 0x0800);
    assert.equal(frame.readUInt16BE(16), n + 28, 'IPv4 total length');
    assert.equal(frame[23], 0x11, 'UDP');
    assert.deepEqual([frame.readUInt16BE(34), frame.readUInt16BE(36)], [1000, 1000]);
    assert.equal(frame.readUInt16BE(38), n + 8, 'UDP length');
    records.push({ direction, bytes: Buffer.from(frame.subarray(42)) });
    at += 16 + captured;
  }
  return records;
}

const hex = (bytes) => Buffer.from(bytes).toString('hex');

// What the capture must hold for the reports the pad logged: a get is its
// request and then the answer (empty when it failed), a set is its report,
// followed by an empty read when it failed.
function expectedFor(logged) {
  const records = [];
  for (const entry of logged) {
    records.push({ direction: WRITE, bytes: hex(entry.bytes) });
    if (entry.direction === 'get') records.push({ direction: READ, answerTo: entry, failed: Boolean(entry.error) });
    else if (entry.error) records.push({ direction: READ, bytes: '' });
  }
  return records;
}

function compare(records, expected) {
  assert.equal(records.length, expected.length, 'one record per report exchanged');
  expected.forEach((want, i) => {
    const got = records[i];
    const what = `record ${i}`;
    assert.equal(got.direction, want.direction, `${what}: direction`);
    if (want.answerTo) {
      // The answer of a get: the report asked for, at the length asked, or nothing.
      if (want.failed) assert.equal(got.bytes.length, 0, `${what}: a failed get has an empty answer`);
      else {
        assert.equal(got.bytes.length, want.answerTo.bytes.length, `${what}: answer length`);
        assert.equal(got.bytes[0], want.answerTo.reportId, `${what}: answer's report ID`);
      }
    } else {
      assert.equal(hex(got.bytes), want.bytes, what);
    }
  });
}

const pen = [
  reports.coordinate(0x01, 300, 200),
  reports.extended(0x01, 301, 201, 0),
  reports.coordinate(0x00, 302, 202),
];
const CAPABILITIES = 0x0b;

const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'tovarine-trace-js-'));
const capturePath = path.join(directory, 'session.pcap');

// One session, as the README tells a user to record it.
function recordSession() {
  Object.assign(process.env, {
    TOVARINE_DEBUG: '1',
    TOVARINE_DEBUG_LEVEL: 'WARNING',
    TOVARINE_DEBUG_LOCATION: directory,
    TOVARINE_DEBUG_FILE: 'session.log',
    TOVARINE_TRACE_FILE: 'session.pcap',
  });
  delete process.env.TOVARINE_TRACE;
  const pad = virtualPad();
  pad.faultClear(0);
  pad.logClear(0);
  const manager = new addon.DeviceManager();
  const [device] = manager.getAttachedDevices();
  const events = [];
  device.addInputListener((event) => events.push(event));
  return (async () => {
    device.open();
    device.getCapabilities();
    device.getSerialNumber();
    device.drawText('Hi', 10, 10);
    const beforePen = pad.log(0).length;
    for (const report of pen) assert.ok(pad.inject(0, report));
    await waitFor(() => events.length === pen.length, 'the three pen reports');
    pad.fault(0, 'get', CAPABILITIES, EIO);
    assert.throws(() => device.getCapabilities());
    pad.faultClear(0);
    device.close();
    manager.destroy();
    return { logged: pad.log(0), beforePen };
  })();
}

let session = null;

test('a traced session: every report the pad received, its answers and the input reports, in order', async () => {
  session = await recordSession();
  const { logged, beforePen } = session;
  assert.ok(logged.some((entry) => entry.reportId === 0x67), 'drawText sent display chunks');
  assert.ok(logged.at(-1).error === EIO && logged.at(-1).reportId === CAPABILITIES, 'the failing read is the last');

  const records = readCapture(capturePath);
  const expected = [
    ...expectedFor(logged.slice(0, beforePen)),
    ...pen.map((report) => ({ direction: READ, bytes: hex(report) })),
    ...expectedFor(logged.slice(beforePen)),
  ];
  compare(records, expected);
  assert.equal(records.at(-1).bytes.length, 0, 'the session ends with the failed read');
  session.records = records;
});

// Each packet's fields, as tshark prints them with the project's dissector.
function tshark(file, twoPass, ...fields) {
  const env = { ...process.env };
  delete env.LD_PRELOAD;  // tshark runs outside the virtual pad
  const run = spawnSync('tshark', [...(twoPass ? ['-2'] : []),
    '-X', `lua_script:${path.join(root, 'tools/wireshark/tovarine.lua')}`,
    '-r', file, '-T', 'fields', '-E', 'occurrence=f', ...fields.flatMap((f) => ['-e', f])],
  { env, encoding: 'utf8' });
  assert.notEqual(run.error?.code, 'ENOENT', 'tshark is not installed (bash scripts/setup.sh installs it)');
  assert.ifError(run.error);
  assert.equal(run.status, 0, run.stderr);
  assert.ok(!/Lua: Error/.test(run.stderr), run.stderr);
  return run.stdout.split('\n').filter((line) => line !== '').map((line) => line.split('\t'));
}

// The names a user sees for the reports of this session.
const names = {
  0x01: 'coordinate', 0x02: 'extended coordinate', 0x0b: 'capabilities', 0x0d: 'device status',
  0x16: 'version', 0x1a: 'error correction table', 0x1b: 'serial number', 0x64: 'display info',
  0x67: 'display chunk', 0x6e: 'regions',
};

test('tshark with the dissector names every report and decodes its fields', () => {
  assert.ok(session && session.records, 'the session before recorded a capture');
  const { records, logged } = session;
  // The identity the pad's model holds, independent of the library.
  const displayWidth = virtualPad().fieldGet(0, 'capabilities.display_width');
  const serialNumber = virtualPad().fieldGet(0, 'serial_number.serial_number');
  assert.ok(serialNumber.length > 0);
  const lines = tshark(capturePath, false, 'tovarine.direction', 'tovarine.report_id', 'tovarine.exchange',
    '_ws.col.Info', 'tovarine.capabilities.display_width', 'tovarine.coordinate.x',
    'tovarine.extended_coordinate.region', 'tovarine.serial_number.serial_number');
  assert.equal(lines.length, records.length, 'one packet per record');

  const seenNames = new Set();
  lines.forEach(([direction, reportId, exchange, info, width, x, region, serial], i) => {
    const record = records[i];
    const what = `packet ${i + 1}: ${info}`;
    assert.equal(Number(direction), record.direction, what);
    assert.doesNotMatch(info, /unknown/, what);
    if (record.bytes.length === 0) {
      assert.equal(exchange, 'failed', what);
      assert.equal(reportId, '', what);
      return;
    }
    const id = record.bytes[0];
    assert.equal(Number(reportId), id, what);
    const name = names[id];
    if (!name) return;
    seenNames.add(name);
    const title = { 'get request': `Get ${name}`, set: `Set ${name}`, 'get answer': name, input: name }[exchange];
    assert.equal(info, title, what);
    if (exchange === 'get answer' && id === CAPABILITIES) assert.equal(width, displayWidth, what);
    if (exchange === 'get answer' && id === 0x1b) assert.equal(serial, serialNumber, what);
    if (exchange === 'input' && id === 0x01) assert.equal(Number(x), record.bytes.readUInt16LE(2), what);
    if (exchange === 'input' && id === 0x02) assert.equal(region, '0', what);
  });
  for (const name of ['capabilities', 'display chunk', 'coordinate', 'extended coordinate', 'serial number']) {
    assert.ok(seenNames.has(name), `${name} is in the capture`);
  }

  // The exchanges a user follows: the gets of the session, the chunks as
  // sets, the pen reports as input, and the failure named after its request.
  const exchanges = lines.map(([, reportId, exchange, info]) => ({ reportId, exchange, info }));
  assert.equal(exchanges.filter((e) => e.exchange === 'input').length, pen.length);
  assert.equal(exchanges.filter((e) => e.exchange === 'get request').length,
    logged.filter((entry) => entry.direction === 'get').length);
  assert.deepEqual(exchanges.at(-1), { reportId: '', exchange: 'failed', info: 'Get capabilities failed: no answer' });
  const coordinates = lines.filter(([, , exchange, info]) => exchange === 'input' && info === 'coordinate');
  assert.deepEqual(coordinates.map((line) => Number(line[5])), [300, 302]);
});

// A capture written by the test itself, in the record format, for the cases
// a session seldom shows.
function writeCapture(file, records) {
  const header = Buffer.alloc(24);
  header.writeUInt32LE(0xa1b2c3d4, 0);
  header.writeUInt16LE(2, 4);
  header.writeUInt16LE(4, 6);
  header.writeUInt32LE(65535, 16);
  header.writeUInt32LE(1, 20);
  const parts = [header];
  records.forEach(({ direction, bytes }, i) => {
    const report = Buffer.from(bytes);
    const [a, b] = direction === READ ? [1, 2] : [2, 1];
    const [destination, source] = direction === READ ? [READ_DESTINATION, PAD_MAC] : [PAD_MAC, HOST_SOURCE];
    const record = Buffer.alloc(16 + 42 + report.length);
    record.writeUInt32LE(1700000000 + i, 0);
    record.writeUInt32LE(42 + report.length, 8);
    record.writeUInt32LE(42 + report.length, 12);
    const frame = record.subarray(16);
    Buffer.from(destination, 'hex').copy(frame, 0);
    Buffer.from(source, 'hex').copy(frame, 6);
    frame.writeUInt16BE(0x0800, 12);
    frame[14] = 0x45;
    frame.writeUInt16BE(report.length + 28, 16);
    frame[20] = 0x40;
    frame[22] = 0x80;
    frame[23] = 0x11;
    frame[26] = a;
    frame[30] = b;
    frame.writeUInt16BE(1000, 34);
    frame.writeUInt16BE(1000, 36);
    frame.writeUInt16BE(report.length + 8, 38);
    report.copy(frame, 42);
    parts.push(record);
  });
  fs.writeFileSync(file, Buffer.concat(parts));
}

const zeros = (n) => new Array(n).fill(0);
const buttonRegion = [0x98, 3, 1, ...zeros(26), 0x11, ...zeros(5)];  // region 3, a button, enabled, showing resources

// [what, direction, bytes, exchange, Info, field, value]
const dissectorCases = [
  ['a get of a report also sent: zeros after the ID', WRITE, [0x32, ...zeros(17)], 'get request', 'Get pen parameters'],
  ['an input report between a get and its answer', READ, reports.coordinate(0x01, 7, 8), 'input', 'coordinate',
    'tovarine.coordinate.y', '8'],
  ['the answer', READ, [0x32, 0x2c, 0x01, ...zeros(15)], 'get answer', 'pen parameters',
    'tovarine.pen_parameters.proximity', '300'],
  ['the same report sent', WRITE, [0x32, 0x2d, 0x01, ...zeros(15)], 'set', 'Set pen parameters',
    'tovarine.pen_parameters.proximity', '301'],
  ['a report whose fields depend on its type byte', WRITE, buttonRegion, 'set', 'Set device region',
    'tovarine.device_region.button.use_resource', '1'],
  ['a set', WRITE, [0x0a, 0x01], 'set', 'Set run mode'],
  ['its failure', READ, [], 'failed', 'Set run mode failed', 'tovarine.failed_id', '0x0a'],
  ['a get', WRITE, [0x1b, ...zeros(34)], 'get request', 'Get serial number'],
  ['its failure', READ, [], 'failed', 'Get serial number failed: no answer', 'tovarine.failed_id', '0x1b'],
  ['a card swipe', READ, reports.card(1, [0, 1, 17], 'B4111^X', '4111', ''), 'input', 'card data',
    'tovarine.card_data.track1', 'B4111^X'],
  ['a report the library does not know', READ, [0x05, 1, 2], 'read', 'Report 0x05 (unknown)'],
];

test('the dissector tells requests from sets, pairs failures with their transfer and decodes by type', () => {
  const file = path.join(directory, 'cases.pcap');
  writeCapture(file, dissectorCases.map(([, direction, bytes]) => ({ direction, bytes })));
  const extra = [...new Set(dissectorCases.map((c) => c[5]).filter(Boolean))];
  for (const twoPass of [false, true]) {
    const lines = tshark(file, twoPass, 'tovarine.direction', 'tovarine.exchange', '_ws.col.Info', ...extra);
    assert.equal(lines.length, dissectorCases.length);
    dissectorCases.forEach(([what, direction, , exchange, info, field, value], i) => {
      const [gotDirection, gotExchange, gotInfo, ...values] = lines[i];
      const label = `${what}${twoPass ? ' (two passes)' : ''}`;
      assert.deepEqual([Number(gotDirection), gotExchange, gotInfo], [direction, exchange, info], label);
      if (field) assert.equal(values[extra.indexOf(field)], value, `${label}: ${field}`);
    });
  }
});

// A short traced session under a manager of its own, into `name`.
async function tracedSession(name, extra, body) {
  Object.assign(process.env, {
    TOVARINE_DEBUG: '1',
    TOVARINE_DEBUG_LEVEL: 'WARNING',
    TOVARINE_DEBUG_LOCATION: directory,
    TOVARINE_DEBUG_FILE: `${name}.log`,
    TOVARINE_TRACE_FILE: `${name}.pcap`,
    ...extra,
  });
  const manager = new addon.DeviceManager();
  const [device] = manager.getAttachedDevices();
  const events = [];
  device.addInputListener((event) => events.push(event));
  device.open();
  try {
    await body(device, events);
  } finally {
    device.close();
    manager.destroy();
    for (const key of Object.keys(extra)) delete process.env[key];
  }
}

// An application that recovers from a failure by making a new manager
// keeps the trace and log of the failure: the second manager goes on in
// the same files.
test('a second manager goes on in the trace and log of the first', async () => {
  const pad = virtualPad();
  const session = (device) => {
    device.getCapabilities();
    device.getSerialNumber();
  };
  const info = { TOVARINE_DEBUG_LEVEL: 'INFO' };  // the fingerprint's level
  await tracedSession('two', info, session);
  const first = readCapture(path.join(directory, 'two.pcap'));
  assert.ok(first.length > 0);
  pad.fault(0, 'get', CAPABILITIES, EIO);
  await tracedSession('two', info, (device) => assert.throws(() => device.getCapabilities()));
  pad.faultClear(0);
  await tracedSession('two', info, session);

  const file = path.join(directory, 'two.pcap');
  const records = readCapture(file);  // one header, every record whole
  assert.ok(records.length > 2 * first.length, 'the records of all three managers');
  assert.deepEqual(records.slice(0, first.length), first, 'the first manager\'s records stay as they were');
  assert.ok(records.some((r, i) => i >= first.length && r.direction === READ && r.bytes.length === 0),
    'the second manager\'s failed get is on record');
  const lines = tshark(file, false, 'frame.number');
  assert.equal(lines.length, records.length, 'tshark reads every record');
  const log = fs.readFileSync(path.join(directory, 'two.log'), 'utf8');
  assert.equal(log.match(/Process starting/g).length, 3, 'each manager\'s start is in the one log');
});

// Card numbers must not land in a file that is sent around for support:
// the trace keeps a card report's ID, statuses and length, not its tracks,
// unless TOVARINE_TRACE_CARD_DATA asks for them.
test('a card swipe leaves no track characters in the trace unless asked for', async () => {
  const pad = virtualPad();
  const number = '4111111111111111';
  const swipe = reports.card(1, [0, 0, 0], `%B${number}^DOE/JANE^2512?`, `;${number}=2512?`, '');
  for (const [name, extra, kept] of [['card', {}, false], ['card-asked', { TOVARINE_TRACE_CARD_DATA: '1' }, true]]) {
    await tracedSession(name, extra, async (device, events) => {
      assert.ok(pad.inject(0, swipe));
      await waitFor(() => events.length === 1, 'the card swipe');
      assert.equal(events[0].track1, `%B${number}^DOE/JANE^2512?`, 'the application still gets the tracks');
    });
    const file = path.join(directory, `${name}.pcap`);
    const card = readCapture(file).filter((r) => r.direction === READ && r.bytes[0] === 12);
    assert.equal(card.length, 1, name);
    assert.equal(card[0].bytes.length, swipe.length, `${name}: the report keeps its length`);
    assert.equal(hex(card[0].bytes.subarray(0, 5)), hex(Buffer.from(swipe).subarray(0, 5)),
      `${name}: ID, format and track statuses`);
    assert.equal(fs.readFileSync(file).includes(number), kept, `${name}: the card number in the file`);
    const [[info, track1, track2]] = tshark(file, false, '_ws.col.Info', 'tovarine.card_data.track1',
      'tovarine.card_data.track2').filter(([text]) => text === 'card data');
    assert.equal(info, 'card data');
    assert.deepEqual([track1, track2], kept ? [`%B${number}^DOE/JANE^2512?`, `;${number}=2512?`] : ['', ''], name);
  }
});

test.after(() => fs.rmSync(directory, { recursive: true, force: true }));
