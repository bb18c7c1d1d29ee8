#!/usr/bin/env node
// Report injector for the input benchmarks, run as a child process so that
// its CPU time is not counted against the process whose input path is
// measured. Its parent sends { count, rate } over the IPC channel; it injects
// `count` coordinate reports into pad 0 over the virtual pad's control socket
// and answers { sent, dropped }: `sent[i]` is the CLOCK_MONOTONIC time in ms
// (the clock of process.hrtime) at which report i was sent. Report i carries
// i in x (low 16 bits) and y (next 8 bits).
//
// `rate` 0 floods: one request in flight, a report the full queue dropped is
// sent again, so the pad runs at the emulator's ceiling and nothing is lost.
// Otherwise the reports go out on a fixed schedule (busy-waiting the last
// millisecond for precision) and a dropped report counts as lost.
'use strict';
const net = require('net');

const socketPath = process.env.TOVARINE_VIRTUAL_PAD_SOCKET;
const now = () => Number(process.hrtime.bigint()) / 1e6;

function requestLine(index) {
  const b = Buffer.from([1, 1, index & 0xff, (index >> 8) & 0xff, (index >> 16) & 0xff, 0]);
  return `input 0 ${b.toString('hex')}\n`;
}

function inject({ count, rate }) {
  return new Promise((resolve, reject) => {
    const sent = new Float64Array(count);
    const socket = net.createConnection(socketPath);
    socket.setNoDelay(true);
    socket.setEncoding('utf8');
    let buffered = '';
    let index = 0;
    let dropped = 0;
    const start = now() + 50;
    const next = () => {
      if (index >= count) {
        socket.destroy();
        resolve({ sent, dropped });
        return;
      }
      const due = rate ? start + (index * 1000) / rate : 0;
      const wait = due - now();
      if (wait > 1) {
        setTimeout(next, wait - 1);
        return;
      }
      while (rate && now() < due) { /* the last stretch, exactly */ }
      sent[index] = now();
      socket.write(requestLine(index));
    };
    socket.on('connect', next);
    socket.on('error', reject);
    socket.on('data', (chunk) => {
      buffered += chunk;
      let end;
      while ((end = buffered.indexOf('\n')) >= 0) {
        const line = buffered.slice(0, end);
        buffered = buffered.slice(end + 1);
        if (line === 'ok dropped') {
          if (rate) { dropped += 1; index += 1; }
        } else if (line.startsWith('ok')) {
          index += 1;
        } else {
          reject(new Error(`virtual pad: ${line}`));
          return;
        }
        next();
      }
    });
  });
}

process.on('message', (job) => {
  inject(job).then(
    ({ sent, dropped }) => process.send({ sent: Array.from(sent), dropped }),
    (error) => process.send({ error: error.message }));
});
process.on('disconnect', () => process.exit(0));
