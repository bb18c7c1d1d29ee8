'use strict';
// Who gets past the bridge's handshake, through real connections: the token
// of --token-file, what a page of a refused origin hears, and which pages
// are served the browser client.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const WebSocket = require('ws');
const { addon, root, virtualPad, waitFor } = require('./helpers.js');
const { Bridge } = require(path.join(root, 'lib', 'bridge', 'server.js'));
const { parseArguments, ConfigError } = require(path.join(root, 'lib', 'bridge', 'config.js'));
const { DEMO_POLICY } = require(path.join(root, 'lib', 'bridge', 'static-files.js'));

const PAGE = 'https://till.example';
const TOKEN = 'c2VjcmV0LXRva2VuLWZvci10aGUtdGlsbA';

const dirs = [];
test.after(() => { for (const dir of dirs) fs.rmSync(dir, { recursive: true, force: true }); });
const temporaryDir = (prefix) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  dirs.push(dir);
  return dir;
};

function tokenFile(text, mode = 0o600) {
  const dir = temporaryDir('bridge-token-');
  const file = path.join(dir, 'token');
  fs.writeFileSync(file, text, { mode });
  fs.chmodSync(file, mode);
  return file;
}

async function withBridge(body, options = {}) {
  const lines = [];
  const bridge = new Bridge({ sdk: addon, port: 0, hosts: ['127.0.0.1'], allowOrigins: [PAGE],
    log: (line) => lines.push(line), ...options });
  await bridge.start();
  try {
    await body({ bridge, lines });
  } finally {
    await bridge.close();
  }
}

// A connection that sends `messages` once open and keeps what it hears
// until the bridge closes it, or `ms` passes.
function session(port, { origin = PAGE, send = [], ms = 3000 } = {}) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}`, { origin });
    const heard = [];
    const timer = setTimeout(() => { ws.terminate(); resolve({ heard, code: null }); }, ms);
    ws.on('open', () => { for (const message of send) ws.send(JSON.stringify(message)); });
    ws.on('message', (data) => heard.push(JSON.parse(data.toString())));
    ws.on('close', (code, reason) => { clearTimeout(timer); resolve({ heard, code, reason: reason.toString() }); });
    ws.on('error', reject);
  });
}

const hello = (fields = {}) => ({ id: 1, type: 'hello', protocol: 1, ...fields });
const answerTo = (heard, id) => heard.find((m) => m.id === id);

test('with --token-file a page gets in only with the token; refusals close the connection and are logged without it',
  async () => {
    const file = tokenFile(`  ${TOKEN}\n`);
    await withBridge(async ({ bridge, lines }) => {
      const cases = [
        ['no token', hello(), 'TOKEN_REQUIRED', 'This bridge needs its token in "hello".', 'no token in "hello"'],
        ['a wrong token', hello({ token: `${TOKEN}x` }), 'TOKEN_REFUSED', "That is not this bridge's token.",
          'a wrong token'],
        ['an empty token', hello({ token: '' }), 'TOKEN_REFUSED', "That is not this bridge's token.", 'a wrong token'],
      ];
      for (const [what, message, code, text, logged] of cases) {
        lines.length = 0;
        const { heard, code: closeCode, reason } = await session(bridge.port, { send: [message] });
        assert.deepEqual(heard, [{ type: 'error', id: 1, error: { code, message: text } }], what);
        // The page may not try again on this connection.
        assert.deepEqual([closeCode, reason], [4001, code], what);
        assert.ok(lines.includes(`refused a page from "${PAGE}": ${logged}`), `${what}: ${lines.join('\n')}`);
      }
      const { heard } = await session(bridge.port, { send: [hello({ token: TOKEN }), { id: 2, type: 'list' }], ms: 500 });
      assert.deepEqual(answerTo(heard, 1).result.protocol, 1);
      assert.equal(answerTo(heard, 2).result[0].path, virtualPad().list()[0].devnode);
      assert.ok(!lines.join('\n').includes(TOKEN.slice(0, 8)), 'no line holds the token');
    }, { tokenFile: file });
    // Without a token file a token is not asked for, and one sent is ignored.
    await withBridge(async ({ bridge }) => {
      const { heard } = await session(bridge.port, { send: [hello({ token: 'anything' })], ms: 300 });
      assert.equal(answerTo(heard, 1).type, 'result');
    });
  });

test('a token file that cannot serve stops the bridge from starting; one others can read is warned about', async () => {
  const cases = [
    [path.join(os.tmpdir(), 'no-such-dir', 'token'), /^Cannot read the token file .*token: ENOENT$/],
    [tokenFile('short\n'), /^The token in .* is shorter than 16 characters\.$/],
    [tokenFile('\n\n'), /is shorter than 16 characters/],
  ];
  for (const [file, message] of cases) {
    const bridge = new Bridge({ sdk: addon, port: 0, hosts: ['127.0.0.1'], allowOrigins: [PAGE], tokenFile: file });
    await assert.rejects(bridge.start(), (error) => error instanceof ConfigError && message.test(error.message));
    await bridge.close();
  }
  const readable = tokenFile(TOKEN, 0o644);
  await withBridge(async ({ lines }) => {
    assert.ok(lines.includes(`the token file ${readable} can be read by other users: chmod 600 it`), lines.join('\n'));
  }, { tokenFile: readable });
  // The option and the configuration file's key; the program says why it stops.
  const dir = temporaryDir('bridge-config-');
  const config = path.join(dir, 'tovarine-bridge', 'config.json');
  fs.mkdirSync(path.dirname(config));
  fs.writeFileSync(config, JSON.stringify({ tokenFile: '/etc/token' }));
  assert.equal(parseArguments([], { XDG_CONFIG_HOME: dir }).tokenFile, '/etc/token');
  assert.equal(parseArguments(['--token-file', '/run/t'], { XDG_CONFIG_HOME: dir }).tokenFile, '/run/t');
  fs.writeFileSync(config, JSON.stringify({ tokenFile: 7 }));
  assert.throws(() => parseArguments([], { XDG_CONFIG_HOME: dir }), /"tokenFile" must be the name of a file/);
  let failure;
  try {
    execFileSync(process.execPath, [path.join(root, 'bin', 'tovarine-bridge.js'), '--port', '0',
      '--token-file', cases[1][0]], { env: { ...process.env, XDG_CONFIG_HOME: '/nonexistent' }, stdio: 'pipe' });
  } catch (error) {
    failure = error;
  }
  assert.equal(failure.status, 1);
  assert.match(failure.stderr.toString(), /^tovarine-bridge: The token in .* is shorter than 16 characters\.\n$/);
});

test('a page of a refused origin hears ORIGIN_NOT_ALLOWED and nothing else, whatever it sends', async () => {
  await withBridge(async ({ bridge, lines }) => {
    const { heard, code, reason } = await session(bridge.port, {
      origin: 'https://other.example', send: [hello(), { id: 2, type: 'list' }],
    });
    assert.deepEqual(heard, [{ type: 'error', id: null,
      error: { code: 'ORIGIN_NOT_ALLOWED', message: "The bridge does not allow this page's origin." } }]);
    assert.deepEqual([code, reason], [4003, 'ORIGIN_NOT_ALLOWED']);
    assert.deepEqual(lines.filter((l) => l.startsWith('refused')),
      ['refused a connection: the origin "https://other.example" is not allowed']);
    assert.equal(bridge.connections.size, 0);
  });
});

test('a refused page that does not answer the close is cut off, and closing the bridge cuts it off at once', async () => {
  await withBridge(async ({ bridge }) => {
    // A raw socket that completes the handshake and then stays silent.
    const net = require('net');
    const socket = net.connect(bridge.port, '127.0.0.1');
    socket.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1:${bridge.port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
      'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: https://other.example\r\n\r\n');
    const ended = new Promise((resolve) => socket.on('close', resolve));
    socket.on('error', () => {});
    socket.on('data', () => {});
    const started = Date.now();
    await ended;
    const took = Date.now() - started;
    assert.ok(took >= 1500 && took < 10000, `cut off after ${took} ms`);
    const second = net.connect(bridge.port, '127.0.0.1');
    second.on('error', () => {});
    second.on('data', () => {});
    const secondEnded = new Promise((resolve) => second.on('close', resolve));
    second.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1:${bridge.port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
      'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: https://other.example\r\n\r\n');
    await waitFor(() => bridge.servers[0].wss.clients.size === 1, 'the refused page to be upgraded');
    const closing = Date.now();
    await bridge.close();
    await secondEnded;
    assert.ok(Date.now() - closing < 1000, 'closing the bridge does not wait for a refused page');
  });
});

function get(port, url, { method = 'GET', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: url, method, headers }, (res) => {
      let body = '';
      res.on('data', (chunk) => { body += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('the browser client is served to allowed origins (with CORS), the demo only with --demo', async () => {
  const client = fs.readFileSync(path.join(root, 'lib', 'bridge', 'client', 'tovarine-bridge-client.js'), 'utf8');
  const served = (answer) => answer.status === 200 && answer.body === client &&
    answer.headers['content-type'] === 'text/javascript; charset=utf-8';
  await withBridge(async ({ bridge }) => {
    const allowed = await get(bridge.port, '/tovarine-bridge-client.js', { headers: { Origin: PAGE } });
    assert.ok(served(allowed));
    assert.equal(allowed.headers['access-control-allow-origin'], PAGE);
    assert.equal(allowed.headers.vary, 'Origin');
    const head = await get(bridge.port, '/tovarine-bridge-client.js', { method: 'HEAD', headers: { Origin: PAGE } });
    assert.deepEqual([head.status, head.body, Number(head.headers['content-length'])], [200, '', Buffer.byteLength(client)]);
    const cases = [
      ['another origin', '/tovarine-bridge-client.js', { Origin: 'https://other.example' }, 403,
        'tovarine-bridge: the client is served to allowed origins only\n'],
      ['no origin', '/tovarine-bridge-client.js', {}, 403, 'tovarine-bridge: the client is served to allowed origins only\n'],
      ['the demo without --demo', '/', { Origin: PAGE }, 404, 'tovarine-bridge: nothing here\n'],
      ['another file', '/../server.js', { Origin: PAGE }, 404, 'tovarine-bridge: nothing here\n'],
      ['a name that resolves here', '/tovarine-bridge-client.js', { Origin: PAGE, Host: 'pads.example' }, 404,
        'tovarine-bridge: nothing here\n'],
    ];
    for (const [what, url, headers, status, body] of cases) {
      const answer = await get(bridge.port, url, { headers });
      assert.deepEqual([answer.status, answer.body, answer.headers['access-control-allow-origin']],
        [status, body, undefined], what);
    }
    assert.equal((await get(bridge.port, '/tovarine-bridge-client.js', { method: 'POST', headers: { Origin: PAGE } })).status,
      404);
  });
  await withBridge(async ({ bridge }) => {
    // The demo's own import names no origin.
    assert.ok(served(await get(bridge.port, '/tovarine-bridge-client.js')));
    const page = await get(bridge.port, '/');
    assert.equal(page.status, 200);
    assert.equal(page.headers['content-security-policy'], DEMO_POLICY);
    assert.match(page.body, /<script type="module" src="demo.js"><\/script>/);
  }, { demo: true });
});
