#!/usr/bin/env node
// Web bridge under a hostile page: (1) one page floods "list" as fast as the
// bridge takes it while another page lists every 20 ms: the other page's
// waits (median, 99th percentile, max), the flooder's answers per second and
// the bridge's resident memory; (2) a page writes REQUESTS requests and
// never reads: the bridge's growth, then the time to answer them all once
// the page reads.
//
//   tovarine-virtual-pad --pads 1 -- node bench/js/bridge-flood.js [SECONDS] [REQUESTS]
//
// The bridge runs in its own process (bin/tovarine-bridge.js), as for a user.
'use strict';
const path = require('path');

const root = path.join(__dirname, '..', '..');
const seconds = Number(process.argv[2] || 5);
const requests = Number(process.argv[3] || 400000);
if (!process.env.TOVARINE_VIRTUAL_PAD_SOCKET) {
  console.error('run under the virtual pad: tovarine-virtual-pad --pads 1 -- node bench/js/bridge-flood.js');
  process.exit(2);
}
const { connect, textFrame, rawPage, startBridgeProcess } = require(path.join(root, 'tests', 'js', 'bridge-pages.js'));

const now = () => Number(process.hrtime.bigint()) / 1e6;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
const frames = (type, count) =>
  Buffer.concat(Array.from({ length: count }, (_, i) => textFrame(JSON.stringify({ id: i + 2, type }))));

async function flood(bridge) {
  const flooder = await rawPage(bridge.port);
  const other = await connect(bridge.port);
  const before = bridge.rss();
  const batch = frames('list', 500);
  let flooding = true;
  const send = () => {
    if (!flooding) return;
    if (flooder.socket.write(batch)) setImmediate(send);
    else flooder.socket.once('drain', send);
  };
  send();
  const waits = [];
  let peak = before;
  const start = now();
  while (now() < start + seconds * 1000) {
    const asked = now();
    await other.request('list', {}, 120000);
    waits.push(now() - asked);
    peak = Math.max(peak, bridge.rss());
    await pause(20);
  }
  flooding = false;
  const rate = (flooder.count - 1) / ((now() - start) / 1000);
  flooder.socket.destroy();
  other.ws.terminate();
  const sorted = [...waits].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`flood of "list", ${seconds} s: the other page's "list" median ${at(0.5).toFixed(1)} ms, ` +
    `p99 ${at(0.99).toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms (${waits.length} asked); flooder answered ` +
    `${rate.toFixed(0)}/s; bridge RSS ${mib(before)} -> peak ${mib(peak)}`);
}

async function nonReading(bridge) {
  const page = await rawPage(bridge.port);
  page.socket.pause();
  const before = bridge.rss();
  page.socket.write(frames('list', requests));
  let peak = before;
  for (let i = 0; i < 20; i++) {
    await pause(250);
    peak = Math.max(peak, bridge.rss());
  }
  const start = now();
  page.socket.resume();
  while (page.count < requests + 1) await pause(10);
  console.log(`page not reading, ${requests} "list" requests: bridge RSS ${mib(before)} -> peak ${mib(peak)} ` +
    `over 5 s; all answered ${((now() - start) / 1000).toFixed(1)} s after the page read`);
  page.socket.destroy();
}

async function main() {
  const bridge = await startBridgeProcess();
  try {
    await flood(bridge);
    await nonReading(bridge);
  } finally {
    await bridge.stop();
  }
  process.exit(0);
}

main().catch((error) => { console.error(error); process.exit(1); });
