#!/usr/bin/env node
// Report injector for the input benchmarks, run as a child process so that
// its CPU time is not counted against the process whose input path is
// measured. Its parent sends { count, rate, pads } over the IPC channel; it
// injects `count` coordinate reports into each of the first `pads` pads
// (default 1) over the virtual pad's control socket
// and answers { sent, dropped }: `sent[i]` is the CLOCK_MONOTONIC time in ms
// (the clock of process.hrtime) at which report i was sent. Report i carries
// i in x (low 16 bits) and y (next 8 bits).
//
// `rate` 0 floods: up to `floodWindow` requests are in flight on the connection
// (answers come back in order), so the emulator runs at its ceiling rather
// than at one socket round trip per report. A report the pad's full queue
// dropped is not sent again (that would reorder it): it is answered in
// `dropped`, and a reader that keeps up sees none. Otherwise the reports go
// out on a fixed schedule (busy-waiting the last millisecond for precision),
// one at a time, and a dropped report counts as lost.
'use strict';
const net = require('net');

const socketPath = process.env.TOVARINE_VIRTUAL_PAD_SOCKET;
const now = () => Number(process.hrtime.bigint()) / 1e6;

// Report i to every one of the first `pads` pads, one request line each.
function requestLines(index, pads) {
  const b = Buffer.from([1, 1, index & 0xff, (index >> 8) & 0xff, (index >> 16) & 0xff, 0]);
  let lines = '';
  for (let pad = 0; pad < pads; pad++) lines += `input ${pad} ${b.toString('hex')}\n`;
  return lines;
}

const floodWindow = 32;

function inject({ count, rate, pads = 1 }) {
  return new Promise((resolve, reject) => {
    const sent = new Float64Array(count);
    const socket = net.createConnection(socketPath);
    socket.setNoDelay(true);
    socket.setEncoding('utf8');
    let buffered = '';
    let index = 0;     // the next report to send
    let answered = 0;  // answers read so far
    let dropped = 0;
    let done = false;
    const start = now() + 50;
    const finish = () => {
      done = true;
      socket.destroy();
      resolve({ sent, dropped });
    };
    const sendFlood = () => {
      let lines = '';
      while (index < count && index - answered / pads < floodWindow) {
        sent[index] = now();
        lines += requestLines(index, pads);
        index += 1;
      }
      if (lines) socket.write(lines);
    };
    const sendPaced = () => {
      if (index >= count) return;
      const due = start + (index * 1000) / rate;
      const wait = due - now();
      if (wait > 1) {
        setTimeout(sendPaced, wait - 1);
        return;
      }
      while (now() < due) { /* the last stretch, exactly */ }
      sent[index] = now();
      socket.write(requestLines(index, pads));
      index += 1;
    };
    const next = rate ? sendPaced : sendFlood;
    socket.on('connect', next);
    socket.on('error', reject);
    socket.on('data', (chunk) => {
      buffered += chunk;
      let end;
      while (!done && (end = buffered.indexOf('\n')) >= 0) {
        const line = buffered.slice(0, end);
        buffered = buffered.slice(end + 1);
        if (!line.startsWith('ok')) {
          done = true;
          socket.destroy();
          reject(new Error(`virtual pad: ${line}`));
          return;
        }
        if (line === 'ok dropped') dropped += 1;
        answered += 1;
        if (answered === count * pads) finish();
      }
      if (!done && answered % pads === 0) next();
    });
  });
}

// The emulator's ceiling: one `stroke` request makes the virtual pad queue
// `count` + 1 extended-coordinate reports (pen down on every point, then
// pen up) as fast as it can, in its own process; what the reader does not
// take in time the full queue drops. Answers how many were queued.
function stroke({ stroke: count, pad = 0 }) {
  return new Promise((resolve, reject) => {
    const points = [];
    for (let i = 0; i < count; i++) points.push(`${i & 0xffff},${(i >> 16) & 0xffff}`);
    const socket = net.createConnection(socketPath);
    socket.setEncoding('utf8');
    let buffered = '';
    socket.on('connect', () => socket.write(`stroke ${pad} 0 ${points.join(' ')}\n`));
    socket.on('error', reject);
    socket.on('data', (chunk) => {
      buffered += chunk;
      const end = buffered.indexOf('\n');
      if (end < 0) return;
      const line = buffered.slice(0, end);
      socket.destroy();
      if (!line.startsWith('ok')) reject(new Error(`virtual pad: ${line}`));
      else resolve({ sent: [], dropped: count + 1 - Number(line.split(' ')[1]) });
    });
  });
}

process.on('message', (job) => {
  (job.stroke ? stroke(job) : inject(job)).then(
    ({ sent, dropped }) => process.send({ sent: Array.from(sent), dropped }),
    (error) => process.send({ error: error.message }));
});
process.on('disconnect', () => process.exit(0));
