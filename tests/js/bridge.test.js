'use strict';
// The web bridge against the virtual pad, through real WebSocket
// connections: who may connect, what a page may say, pad ownership, and a
// capture streamed to the page.
const test = require('node:test');
const assert = require('node:assert/strict');
const os = require('os');
const path = require('path');
const WebSocket = require('ws');
const { addon, root, virtualPad, waitFor, settle } = require('./helpers.js');
const { Bridge } = require(path.join(root, 'lib', 'bridge', 'server.js'));
const { parseArguments, ConfigError } = require(path.join(root, 'lib', 'bridge', 'config.js'));
const { parseRequest, ProtocolError, REQUESTS } = require(path.join(root, 'lib', 'bridge', 'protocol.js'));

const PAGE = 'https://till.example';
const PAD = 0;

async function withBridge(body, options = {}) {
  const lines = [];
  const bridge = new Bridge({ sdk: addon, port: 0, hosts: ['127.0.0.1', '::1'], allowOrigins: [PAGE],
    log: (line) => lines.push(line), ...options });
  await bridge.start();
  const pages = [];
  try {
    await body({ bridge, lines, page: async (options) => { const p = await connect(bridge.port, options); pages.push(p); return p; } });
  } finally {
    for (const p of pages) p.ws.terminate();
    await bridge.close();
  }
}

// A page: a connection with its messages kept, and request() that waits
// for the answer to its id.
function connect(port, { origin = PAGE, host = '127.0.0.1', headers = {}, hello = true } = {}) {
  return new Promise((resolve, reject) => {
    const options = { headers };
    if (origin !== null) options.origin = origin;
    const ws = new WebSocket(`ws://${host.includes(':') ? `[${host}]` : host}:${port}`, options);
    const page = { ws, messages: [], nextId: 1 };
    page.request = (type, fields = {}) => page.raw(JSON.stringify({ id: page.nextId, type, ...fields }), page.nextId++);
    page.raw = (text, id) => {
      ws.send(text);
      return waitFor(() => page.messages.find((m) => (m.type === 'result' || m.type === 'error') && m.id === id),
        `the answer to ${String(text).slice(0, 60)}`);
    };
    page.events = (type) => page.messages.filter((m) => m.type === type);
    ws.on('message', (data) => page.messages.push(JSON.parse(data.toString())));
    ws.on('open', async () => {
      if (hello) {
        const answer = await page.request('hello', { protocol: 1 });
        assert.equal(answer.type, 'result', JSON.stringify(answer));
      }
      resolve(page);
    });
    ws.on('error', reject);
  });
}

const refused = (port, options) => connect(port, options).then(
  () => assert.fail('the connection was accepted'), (error) => error.message);

// A page of an origin that is not allowed: what it hears before the bridge closes.
function refusedOrigin(port, origin) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}`, { origin });
    const messages = [];
    ws.on('message', (data) => messages.push(JSON.parse(data.toString())));
    ws.on('close', (code, reason) => resolve({ messages, code, reason: reason.toString() }));
    ws.on('error', reject);
  });
}
const ORIGIN_REFUSAL = {
  messages: [{ type: 'error', id: null,
    error: { code: 'ORIGIN_NOT_ALLOWED', message: "The bridge does not allow this page's origin." } }],
  code: 4003, reason: 'ORIGIN_NOT_ALLOWED',
};

test('only allowed origins on this machine get in; nothing without an Origin', async () => {
  await withBridge(async ({ bridge, lines }) => {
    assert.deepEqual(await refusedOrigin(bridge.port, 'https://evil.example'), ORIGIN_REFUSAL);
    assert.match(await refused(bridge.port, { origin: null }), /403/);
    assert.deepEqual(await refusedOrigin(bridge.port, 'https://till.example.evil.example'), ORIGIN_REFUSAL);
    // A name that resolves here (DNS rebinding) is not this machine's name.
    assert.match(await refused(bridge.port, { headers: { Host: `pads.example:${bridge.port}` } }), /403/);
    assert.ok(lines.some((l) => l === 'refused a connection: the origin "https://evil.example" is not allowed'));
    assert.ok(lines.includes('refused a connection: the request has no Origin'));
    // Both loopback addresses serve.
    const page = await connect(bridge.port, { host: '::1' });
    assert.equal((await page.request('list')).type, 'result');
    page.ws.terminate();
  });
  // By default no page is allowed at all.
  await withBridge(async ({ bridge, lines }) => {
    assert.deepEqual(await refusedOrigin(bridge.port, PAGE), ORIGIN_REFUSAL);
    assert.ok(lines.some((l) => l.startsWith('no page origin is allowed in')));
  }, { allowOrigins: [] });
});

test('the bridge listens on loopback only unless told otherwise', async () => {
  assert.throws(() => parseArguments(['--host', '0.0.0.0'], { XDG_CONFIG_HOME: '/nonexistent' }),
    { name: 'Error', message: /0.0.0.0 is not a loopback address; the bridge listens on other addresses only with --allow-remote/ });
  assert.throws(() => parseArguments(['--host', 'localhost.evil'], { XDG_CONFIG_HOME: '/nonexistent' }), ConfigError);
  assert.deepEqual(parseArguments(['--host', '0.0.0.0', '--allow-remote'], { XDG_CONFIG_HOME: '/nonexistent' }).hosts,
    ['0.0.0.0']);
  const defaults = parseArguments([], { XDG_CONFIG_HOME: '/nonexistent' });
  assert.deepEqual([defaults.hosts, defaults.allowOrigins, defaults.port], [['127.0.0.1', '::1'], [], 8787]);
  assert.throws(() => parseArguments(['--allow-origin', 'https://till.example/path'], { XDG_CONFIG_HOME: '/x' }),
    /An origin is scheme:\/\/host\[:port\] with nothing after it/);
  // A machine address other than loopback is not served.
  const external = Object.values(os.networkInterfaces()).flat().find((a) => a && !a.internal && a.family === 'IPv4');
  if (external) {
    await withBridge(async ({ bridge }) => {
      assert.match(await refused(bridge.port, { host: external.address }), /ECONNREFUSED/);
    });
  }
});

test('malformed, oversized and unknown messages get errors, and the bridge goes on serving', async () => {
  await withBridge(async ({ bridge, page }) => {
    const p = await page();
    const cases = [
      ['not JSON', '{"id": 1,', null, 'BAD_MESSAGE', 'The message is not JSON.'],
      ['an array', '[1, 2]', null, 'BAD_MESSAGE', 'The message must be a JSON object.'],
      ['no id', '{"type": "list"}', null, 'BAD_MESSAGE', '"id" must be an integer from 1 to 2147483647.'],
      ['unknown type', '{"id": 7, "type": "setFirmwarePage"}', 7, 'UNKNOWN_TYPE', /^Unknown request type/],
      ['an extra field', '{"id": 8, "type": "list", "path": "/etc/passwd"}', 8, 'BAD_ARGUMENT', '"list" has no field "path".'],
      ['a missing field', '{"id": 9, "type": "open"}', 9, 'BAD_ARGUMENT', '"open" needs "path".'],
      ['a wrong kind', '{"id": 10, "type": "drawText", "path": "/dev/hidraw0", "text": 5, "x": 0, "y": 0}', 10,
        'BAD_ARGUMENT', '"text" must be a string, not number.'],
      ['too large', JSON.stringify({ id: 11, type: 'list', pad: 'x'.repeat(20000) }), null, 'TOO_LARGE',
        'Messages must be at most 16384 bytes.'],
      ['before open', '{"id": 12, "type": "clearScreen", "path": "/dev/hidraw0"}', 12, 'NOT_OPEN', 'Open the pad first.'],
      ['a path that is no pad', '{"id": 13, "type": "open", "path": "/etc/passwd"}', 13, 'NO_SUCH_PAD',
        'No pad has that path; ask "list" for the pads.'],
    ];
    for (const [what, text, id, code, message] of cases) {
      const before = p.messages.length;
      p.ws.send(text);
      await waitFor(() => p.messages.length > before, what);
      const answer = p.messages.at(-1);
      assert.equal(answer.type, 'error', what);
      assert.equal(answer.id, id, what);
      assert.equal(answer.error.code, code, what);
      if (message instanceof RegExp) assert.match(answer.error.message, message, what);
      else assert.equal(answer.error.message, message, what);
    }
    // A frame far above the limit ends that connection only.
    const closed = new Promise((resolve) => p.ws.on('close', (code) => resolve(code)));
    p.ws.send('x'.repeat(100000));
    assert.equal(await closed, 1009);
    const next = await page();
    assert.equal((await next.request('list')).result.length, 1);
    // Requests before hello are refused.
    const early = await page({ hello: false });
    assert.equal((await early.request('list')).error.code, 'HELLO_FIRST');
    assert.equal((await early.request('hello', { protocol: 2 })).error.code, 'PROTOCOL_VERSION');
  });
});

test('the request parser never throws anything but a ProtocolError, whatever it is given', () => {
  // Mutations of valid requests: every field given every kind of value.
  const values = [null, true, 0, -1, 1.5, 2 ** 40, '', 'x'.repeat(3000), '/dev/hidraw0', [], {}, { ok: 'x' },
    { ok: 5 }, { evil: 'x' }, 'LEFT', 'left', NaN];
  let seed = 12345;  // xorshift32: the same cases every run
  const random = (n) => {
    seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5;
    return (seed >>> 0) % n;
  };
  const types = [...Object.keys(REQUESTS), 'nope', '__proto__', 'constructor', 'toString'];
  let accepted = 0;
  for (let i = 0; i < 20000; i++) {
    const message = { id: random(8) === 0 ? values[random(values.length)] : 1 + random(1000), type: types[random(types.length)] };
    const own = REQUESTS[message.type] && Object.prototype.hasOwnProperty.call(REQUESTS, message.type)
      ? REQUESTS[message.type] : [];
    for (const [name] of own) if (random(4) !== 0) message[name] = random(2) ? values[random(values.length)] : 1 + random(100);
    if (random(8) === 0) message.extra = 1;
    let text = JSON.stringify(message);
    if (random(10) === 0) text = text.slice(0, random(text.length));
    try {
      const request = parseRequest(text);
      accepted++;
      assert.ok(Object.keys(REQUESTS).includes(request.type));
    } catch (error) {
      assert.ok(error instanceof ProtocolError, `${text}: ${error.stack}`);
      assert.match(error.code, /^[A-Z_]+$/);
    }
  }
  assert.ok(accepted > 0, 'some mutations are valid requests');
});

test('one page owns a pad at a time; the other hears "pad in use" until it is released', async () => {
  await withBridge(async ({ page }) => {
    const [a, b] = [await page(), await page()];
    const [path] = (await a.request('list')).result.map((pad) => pad.path);
    // Both at once: exactly one wins.
    const answers = await Promise.all([a.request('open', { path }), b.request('open', { path })]);
    assert.deepEqual(answers.map((m) => m.type).sort(), ['error', 'result']);
    const [winner, loser] = answers[0].type === 'result' ? [a, b] : [b, a];
    const lost = answers.find((m) => m.type === 'error');
    assert.deepEqual(lost.error, { code: 'PAD_IN_USE', message: 'pad in use' });
    assert.equal((await loser.request('drawText', { path, text: 'x', x: 0, y: 0 })).error.message, 'pad in use');
    assert.equal((await loser.request('list')).result[0].inUse, true);
    assert.equal((await winner.request('drawText', { path, text: 'Grüß Gott', x: 2, y: 2 })).type, 'result');
    assert.equal((await winner.request('close', { path })).type, 'result');
    assert.equal((await loser.request('open', { path })).type, 'result');
  });
});

test('a capture streams its points to the page and ends with the SVG, PNG and JSON', async () => {
  await withBridge(async ({ page }) => {
    const p = await page();
    const [{ path }] = (await p.request('list')).result;
    await p.request('open', { path });
    const identity = await p.request('identity', { path });
    assert.equal(identity.result.displayInfo.width, 240);
    const id = p.nextId;
    const answer = p.request('captureSignature', { path, prompt: 'Podpis', pngWidth: 300 });
    await waitFor(() => p.events('captureStarted').length, 'the capture to start');
    await settle(50);
    const points = [{ x: 300, y: 250 }, { x: 500, y: 300 }, { x: 700, y: 260 }];
    virtualPad().stroke(PAD, points.map((pt) => ({ ...pt, region: 1 })), 200);
    await waitFor(() => p.events('point').length === points.length, 'the points');
    assert.deepEqual(p.events('point').map(({ x, y, id: of }) => ({ x, y, of })), points.map((pt) => ({ ...pt, of: id })));
    virtualPad().stroke(PAD, [{ x: 400, y: 580, region: 2 }]);
    const { result } = await answer;
    assert.deepEqual(result.signature.strokes[0].map(({ x, y }) => ({ x, y })), points);
    assert.match(result.svg, /^<\?xml[^]*<path d="M300 250 L500 300 L700 260"\/>/);
    assert.equal(Buffer.from(result.png, 'base64').readUInt32BE(16), 300);
  });
});

test('a page that goes away mid-capture frees its pad, with the regions put back', async () => {
  await withBridge(async ({ page }) => {
    const a = await page();
    const [{ path }] = (await a.request('list')).result;
    await a.request('open', { path });
    virtualPad().logClear(PAD);
    a.ws.send(JSON.stringify({ id: 50, type: 'captureSignature', path }));
    await waitFor(() => a.events('captureStarted').length, 'the capture to start');
    a.ws.terminate();
    // The capture's end: a second read of the region list, then its four regions written back.
    const restored = () => {
      const log = virtualPad().log(PAD);
      const reads = log.filter((e) => e.direction === 'get' && e.reportId === 0x6e);
      if (reads.length < 2) return false;
      const after = log.slice(log.lastIndexOf(reads.at(-1)) + 1).filter((e) => e.direction === 'set' && e.reportId === 0x70);
      return after.map((e) => e.bytes[1]).join() === '1,2,3,4';
    };
    await waitFor(restored, 'the regions written back');
    const b = await page();
    await waitFor(async () => (await b.request('open', { path })).type === 'result', 'the pad to be free');
  });
});

test('pages hear pads being unplugged and plugged in', async () => {
  await withBridge(async ({ page }) => {
    const p = await page();
    const [{ path }] = (await p.request('list')).result;
    await p.request('open', { path });
    virtualPad().unplug(PAD);
    await waitFor(() => p.events('hotplug').some((m) => m.event.type === 'DETACHED' && m.event.path === path), 'DETACHED');
    virtualPad().plug(PAD);
    await waitFor(() => p.events('hotplug').some((m) => m.event.type === 'ATTACHED'), 'ATTACHED');
    await waitFor(() => virtualPad().list()[PAD].plugged, 'the replug');
    // The unplugged pad was let go: it opens again.
    const again = (await p.request('list')).result[0].path;
    await waitFor(async () => (await p.request('open', { path: again })).type === 'result', 'the pad to open again');
  });
});

// The bridge as its service runs it (bin/tovarine-bridge.js, on the promise
// API), with its port read from its first line of output.
function startBridgeProcess() {
  const fs = require('fs');
  const { spawn } = require('child_process');
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-config-'));
  const child = spawn(process.execPath, [path.join(root, 'bin', 'tovarine-bridge.js'), '--port', '0',
    '--allow-origin', PAGE], { env: { ...process.env, XDG_CONFIG_HOME: config }, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => {
    fs.rmSync(config, { recursive: true, force: true });
    resolve({ code, signal });
  }));
  return new Promise((resolve, reject) => {
    child.stdout.once('data', (line) => resolve({ child, exited, port: JSON.parse(line).port, stderr: () => stderr }));
    exited.then(({ code }) => reject(new Error(`the bridge ended (${code}): ${stderr}`)));
  });
}

test('a cancelCapture right after captureSignature is answered and puts the pad back; SIGTERM mid-set-up ends the bridge',
  async () => {
    const pad = virtualPad();
    const bridge = await startBridgeProcess();
    const pages = [];
    try {
      const regions = () => [1, 2, 3, 4].map((k) => pad.fieldGet(PAD, `region.${k}`));
      const a = await connect(bridge.port);
      pages.push(a);
      const [{ path: padPath }] = (await a.request('list')).result;
      assert.equal((await a.request('open', { path: padPath })).type, 'result');
      const before = regions();
      // The cancel on the heels of the request, and a little later: within the capture's set-up.
      for (const delay of [0, 1, 3]) {
        const capture = a.request('captureSignature', { path: padPath });
        if (delay) await settle(delay);
        const cancel = await a.request('cancelCapture', { path: padPath });
        assert.deepEqual([cancel.type, cancel.result], ['result', null], `cancel after ${delay} ms: ${JSON.stringify(cancel)}`);
        const ended = await capture;
        assert.equal(ended.type, 'error', `after ${delay} ms`);
        assert.equal(ended.error.code, 'ABORTED', `after ${delay} ms`);
        assert.deepEqual(regions(), before, `cancel after ${delay} ms: the regions as they were`);
      }

      // A page that leaves the moment it asked for a capture lets go of the pad.
      a.ws.send(JSON.stringify({ id: 90, type: 'captureSignature', path: padPath }));
      a.ws.terminate();
      const b = await connect(bridge.port);
      pages.push(b);
      await waitFor(async () => (await b.request('open', { path: padPath })).type === 'result', 'the pad to be free');
      assert.deepEqual(regions(), before, 'the regions as they were after the page left');

      // SIGTERM while a capture is being set up: the bridge puts the pad back and ends.
      pad.logClear(PAD);
      b.ws.send(JSON.stringify({ id: 91, type: 'captureSignature', path: padPath }));
      await waitFor(() => pad.log(PAD).length > 0, 'the capture\'s first transfer');
      bridge.child.kill('SIGTERM');
      const timer = setTimeout(() => bridge.child.kill('SIGKILL'), 10000);
      const { code, signal } = await bridge.exited;
      clearTimeout(timer);
      assert.deepEqual({ code, signal }, { code: 0, signal: null }, `the bridge's end: ${bridge.stderr()}`);
      assert.deepEqual(regions(), before, 'the regions as they were after SIGTERM');
    } finally {
      for (const p of pages) p.ws.terminate();
      bridge.child.kill('SIGKILL');
    }
  });
