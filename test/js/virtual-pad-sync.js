// The virtual pad's client with its requests carried by one worker thread
// instead of one helper process each. Every process spawn under the
// testbed's preload uses up one of its 50 descriptor slots for good, which
// ends a test file after some 45 requests; the worker spawns nothing, and it
// is faster. The answers are parsed by the client's own class.
'use strict';
const path = require('path');
const { Worker, MessageChannel, receiveMessageOnPort } = require('worker_threads');

const { VirtualPad } = require(path.join(__dirname, '..', '..', 'tools', 'virtual-pad', 'client.js'));

const workerSource = `
const net = require('net');
const { workerData } = require('worker_threads');
const { port, signal } = workerData;
const flag = new Int32Array(signal);
port.on('message', ({ socketPath, line }) => {
  const socket = net.createConnection(socketPath);
  let data = '';
  let done = false;
  const answer = (message) => {
    if (done) return;
    done = true;
    port.postMessage(message);
    Atomics.store(flag, 0, 1);
    Atomics.notify(flag, 0);
    socket.destroy();
  };
  socket.setEncoding('utf8');
  socket.on('connect', () => socket.write(line + '\\n'));
  socket.on('data', (chunk) => {
    data += chunk;
    const end = data.indexOf('\\n');
    if (end >= 0) answer({ reply: data.slice(0, end) });
  });
  socket.on('error', (error) => answer({ error: error.message }));
  socket.on('close', () => answer({ error: 'connection closed without an answer' }));
});
`;

let channel = null;

function startWorker() {
  const { port1, port2 } = new MessageChannel();
  const signal = new SharedArrayBuffer(4);
  const worker = new Worker(workerSource, { eval: true, workerData: { port: port2, signal }, transferList: [port2] });
  worker.unref();
  port1.unref();
  return { port: port1, flag: new Int32Array(signal) };
}

function exchange(socketPath, line) {
  if (!channel) channel = startWorker();
  Atomics.store(channel.flag, 0, 0);
  channel.port.postMessage({ socketPath, line });
  for (;;) {
    if (Atomics.wait(channel.flag, 0, 0, 30000) === 'timed-out') throw new Error(`virtual pad: no answer to ${line}`);
    const message = receiveMessageOnPort(channel.port);
    if (message) {
      if (message.message.error) throw new Error(`virtual pad: ${message.message.error}`);
      return message.message.reply;
    }
  }
}

class SyncVirtualPad extends VirtualPad {
  command(line) {
    const reply = exchange(this.socketPath, line);
    if (reply === 'ok') return '';
    if (reply.startsWith('ok ')) return reply.slice(3);
    throw new Error('virtual pad: ' + (reply.startsWith('error ') ? reply.slice(6) : reply));
  }
}

module.exports = { connect: (socketPath) => new SyncVirtualPad(socketPath) };
