// Pages for the bridge's tests: a `ws` page that keeps every message and
// waits for the answer to each request, a page on a bare socket whose test
// decides when (and whether) it reads, and the bridge as its own process.
'use strict';
const assert = require('node:assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const WebSocket = require('ws');
const { root, waitFor } = require('./helpers.js');

const PAGE = 'https://till.example';

// A page: a connection with its messages kept, and request() that waits
// for the answer to its id.
function connect(port, { origin = PAGE, host = '127.0.0.1', headers = {}, hello = true } = {}) {
  return new Promise((resolve, reject) => {
    const options = { headers };
    if (origin !== null) options.origin = origin;
    const ws = new WebSocket(`ws://${host.includes(':') ? `[${host}]` : host}:${port}`, options);
    const page = { ws, messages: [], nextId: 1 };
    page.send = (type, fields = {}) => {
      const id = page.nextId++;
      ws.send(JSON.stringify({ id, type, ...fields }));
      return id;
    };
    page.answer = (id, ms) => waitFor(() => page.messages.find((m) => (m.type === 'result' || m.type === 'error') &&
      m.id === id), `the answer to request ${id}`, ms);
    page.request = (type, fields = {}, ms = undefined) => page.answer(page.send(type, fields), ms);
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

// One client text frame; masked, as the protocol wants, with a zero key.
function textFrame(text) {
  const payload = Buffer.from(text);
  assert.ok(payload.length < 126, 'a short frame');
  return Buffer.concat([Buffer.from([0x81, 0x80 | payload.length, 0, 0, 0, 0]), payload]);
}

// A page on a bare socket, greeted. `frames` counts the bridge's messages
// and keeps the last `keep` of them; it goes on counting only while the
// socket is read (socket.pause() makes a page that stops reading).
function rawPage(port, { keep = 4 } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const page = { socket, count: 0, last: [], closed: false };
    let pending = Buffer.alloc(0);
    let upgraded = false;
    socket.on('error', reject);
    socket.on('close', () => { page.closed = true; });
    socket.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
      `Sec-WebSocket-Key: ${crypto.randomBytes(16).toString('base64')}\r\nSec-WebSocket-Version: 13\r\n` +
      `Origin: ${PAGE}\r\n\r\n${textFrame(JSON.stringify({ id: 1, type: 'hello', protocol: 1 })).toString('latin1')}`,
    'latin1');
    socket.on('data', (chunk) => {
      pending = pending.length ? Buffer.concat([pending, chunk]) : chunk;
      if (!upgraded) {
        const end = pending.indexOf('\r\n\r\n');
        if (end < 0) return;
        if (!pending.subarray(0, 13).toString().startsWith('HTTP/1.1 101')) {
          reject(new Error(`not upgraded: ${pending.toString().split('\r\n')[0]}`));
          return;
        }
        upgraded = true;
        pending = pending.subarray(end + 4);
      }
      // Frames from the bridge: unmasked, each one whole message.
      while (pending.length >= 2) {
        let length = pending[1] & 0x7f;
        let start = 2;
        if (length === 126) { if (pending.length < 4) break; length = pending.readUInt16BE(2); start = 4; }
        if (length === 127) { if (pending.length < 10) break; length = Number(pending.readBigUInt64BE(2)); start = 10; }
        if (pending.length < start + length) break;
        page.count++;
        page.last.push(pending.subarray(start, start + length).toString());
        if (page.last.length > keep) page.last.shift();
        pending = pending.subarray(start + length);
      }
      if (page.count === 1) resolve(page);
    });
  });
}

// bin/tovarine-bridge.js as the service runs it (the promise API), serving
// PAGE on 127.0.0.1; `stop()` ends it with SIGTERM.
function startBridgeProcess() {
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-config-'));
  const child = spawn(process.execPath, [path.join(root, 'bin', 'tovarine-bridge.js'), '--port', '0',
    '--host', '127.0.0.1', '--allow-origin', PAGE], {
    env: { ...process.env, XDG_CONFIG_HOME: config },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  // Resolves with whether it ended by itself within 10 s; if not, it is killed.
  const stop = async () => {
    let byItself = true;
    if (child.exitCode === null && child.signalCode === null) {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      const timer = setTimeout(() => { byItself = false; child.kill('SIGKILL'); }, 10000);
      await ended;
      clearTimeout(timer);
    }
    fs.rmSync(config, { recursive: true, force: true });
    return byItself;
  };
  // Resident memory in bytes.
  const rss = () => Number(/VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${child.pid}/status`, 'utf8'))[1]) * 1024;
  return new Promise((resolve, reject) => {
    child.stdout.once('data', (line) => resolve({ child, port: JSON.parse(line).port, stderr: () => stderr, stop, rss }));
    child.once('exit', (code) => reject(new Error(`the bridge ended (${code}): ${stderr}`)));
  });
}

module.exports = { PAGE, connect, textFrame, rawPage, startBridgeProcess };
