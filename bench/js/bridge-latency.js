#!/usr/bin/env node
// Web bridge latency: from a pen report entering the virtual pad to its
// point reaching a page over the bridge's WebSocket (median and 99th
// percentile), during a signature capture.
//
//   tovarine-virtual-pad --pads 1 -- node bench/js/bridge-latency.js [POINTS] [RATE]
//
// The bridge runs in its own process, as it does for a user; this process is
// the page and the pen. Each report carries its sequence number in x.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const WebSocket = require('ws');

const root = path.join(__dirname, '..', '..');
const points = Number(process.argv[2] || 1000);
const rate = Number(process.argv[3] || 200);
if (!process.env.TOVARINE_VIRTUAL_PAD_SOCKET) {
  console.error('run under the virtual pad: tovarine-virtual-pad --pads 1 -- node bench/js/bridge-latency.js');
  process.exit(2);
}
const pad = require(path.join(root, 'tools', 'virtual-pad', 'client.js')).connect();
const now = () => Number(process.hrtime.bigint()) / 1e6;
const le16 = (v) => [v & 0xff, (v >> 8) & 0xff];

async function main() {
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-bench-'));
  fs.mkdirSync(path.join(config, 'tovarine-bridge'));
  fs.writeFileSync(path.join(config, 'tovarine-bridge', 'config.json'),
    JSON.stringify({ allowOrigins: ['http://bench.localhost'] }));
  const bridge = spawn(process.execPath, [path.join(root, 'bin', 'tovarine-bridge.js'), '--port', '0'],
    { env: { ...process.env, XDG_CONFIG_HOME: config }, stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve) => bridge.stdout.once('data', (line) => resolve(JSON.parse(line).port)));
  const ws = new WebSocket(`ws://127.0.0.1:${port}`, { origin: 'http://bench.localhost' });
  await new Promise((resolve) => ws.once('open', resolve));
  const answers = new Map();
  const sentAt = new Float64Array(points);
  const latency = [];
  let started = null;
  ws.on('message', (data) => {
    const message = JSON.parse(data);
    if (message.type === 'point') latency.push(now() - sentAt[message.x - 100]);
    else if (message.type === 'captureStarted') started();
    else if (message.id !== undefined) answers.get(message.id)?.(message);
  });
  const request = (id, type, fields = {}) => new Promise((resolve) => {
    answers.set(id, resolve);
    ws.send(JSON.stringify({ id, type, ...fields }));
  });
  await request(1, 'hello', { protocol: 1 });
  const [{ path: padPath }] = (await request(2, 'list')).result;
  await request(3, 'open', { path: padPath });
  const capture = request(4, 'captureSignature', { path: padPath, timeout: 600000 });
  await new Promise((resolve) => { started = resolve; });

  const interval = 1000 / rate;
  const begin = now() + 20;
  for (let i = 0; i < points; i++) {
    while (now() < begin + i * interval) await new Promise((resolve) => setImmediate(resolve));
    sentAt[i] = now();
    // Extended coordinate, pen down, on the ink area (region 1); x is the sequence number.
    pad.inject(0, [2, 1, ...le16(100 + i), ...le16(300), 1]);
  }
  const deadline = now() + 5000;
  while (latency.length < points && now() < deadline) await new Promise((resolve) => setTimeout(resolve, 10));
  pad.inject(0, [2, 0, ...le16(100), ...le16(300), 1]);
  pad.stroke(0, [{ x: 400, y: 590, region: 2 }]);
  await capture;
  ws.close();
  bridge.kill('SIGTERM');
  fs.rmSync(config, { recursive: true, force: true });

  const sorted = [...latency].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`bridge latency, pen report to page, ${rate} reports/s: ${latency.length} of ${points} points, ` +
    `median ${at(0.5).toFixed(3)} ms, p99 ${at(0.99).toFixed(3)} ms, max ${sorted.at(-1).toFixed(3)} ms`);
  process.exit(0);
}

main().catch((error) => { console.error(error); process.exit(1); });
