'use strict';
// Client of the virtual pad's control socket (see README.md). Synchronous:
// each call sends one request line and blocks until the answer line, so tests
// and scripts can use it between any two steps without awaiting. No
// dependencies.
//
// Node has no synchronous unix-socket API, so one worker thread does the
// socket exchanges and the caller blocks on a shared flag until the answer
// arrives. (A helper process per request would not do: under the testbed's
// preload every process spawn uses up one of its 50 descriptor slots for
// good.)

const { Worker, MessageChannel, receiveMessageOnPort } = require('worker_threads');

const SOCKET_VARIABLE = 'TOVARINE_VIRTUAL_PAD_SOCKET';

// The worker keeps one connection per socket path and sends every request
// over it: the server answers the lines of a connection in order, and a
// connection per request would cost the launcher a thread and a descriptor
// each time. A connection that has ended is replaced at the next request.
const workerSource = `
const net = require('net');
const { workerData } = require('worker_threads');
const { port, signal } = workerData;
const flag = new Int32Array(signal);
const connections = new Map();

const answer = (c, message) => {
  port.postMessage({ id: c.waiting, ...message });
  Atomics.store(flag, 0, 1);
  Atomics.notify(flag, 0);
};

function connection(socketPath) {
  const existing = connections.get(socketPath);
  if (existing) return existing;
  const socket = net.createConnection(socketPath);
  // data: what arrived after the last answer; searched: how much of it holds
  // no line end, so a long answer is searched once; waiting: the id of the
  // request waiting for its answer, or 0.
  const c = { socket, data: '', searched: 0, waiting: 0 };
  const end = (error) => {
    if (connections.get(socketPath) === c) connections.delete(socketPath);
    if (c.waiting) answer(c, { error });
    c.waiting = 0;
    socket.destroy();
  };
  c.end = end;
  socket.setEncoding('utf8');
  socket.on('data', (chunk) => {
    c.data += chunk;
    const at = c.data.indexOf('\\n', c.searched);
    if (at < 0) {
      c.searched = c.data.length;
      return;
    }
    const reply = c.data.slice(0, at);
    c.data = c.data.slice(at + 1);
    c.searched = 0;
    if (c.waiting) answer(c, { reply });
    c.waiting = 0;
  });
  socket.on('error', (error) => end(error.message));
  socket.on('close', () => end('connection closed without an answer'));
  connections.set(socketPath, c);
  return c;
}

port.on('message', ({ id, socketPath, line }) => {
  if (line === undefined) {
    // The caller stopped waiting for request id: its answer would come
    // first on this connection and be taken for the next one's.
    const c = connections.get(socketPath);
    if (c && c.waiting === id) c.end();
    return;
  }
  const c = connection(socketPath);
  c.waiting = id;
  c.socket.write(line + '\\n');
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

let lastId = 0;

function exchange(socketPath, line) {
  if (!channel) channel = startWorker();
  const id = ++lastId;
  Atomics.store(channel.flag, 0, 0);
  channel.port.postMessage({ id, socketPath, line });
  for (;;) {
    if (Atomics.wait(channel.flag, 0, 0, 30000) === 'timed-out') {
      channel.port.postMessage({ id, socketPath });
      throw new Error(`virtual pad: no answer to ${line}`);
    }
    // Answers to requests given up on are dropped.
    for (let message; (message = receiveMessageOnPort(channel.port));) {
      if (message.message.id !== id) continue;
      if (message.message.error) throw new Error(`virtual pad: ${message.message.error}`);
      return message.message.reply;
    }
  }
}

function hex(bytes) {
  return Buffer.from(bytes).toString('hex');
}

function number(value) {
  return typeof value === 'number' ? String(value) : String(value);
}

class VirtualPad {
  constructor(socketPath) {
    this.socketPath = socketPath || process.env[SOCKET_VARIABLE];
    if (!this.socketPath) throw new Error(SOCKET_VARIABLE + ' is not set');
  }

  // Sends one request; returns the payload after "ok", throws on "error ...".
  command(line) {
    const reply = exchange(this.socketPath, line);
    if (reply === 'ok') return '';
    if (reply.startsWith('ok ')) return reply.slice(3);
    throw new Error('virtual pad: ' + (reply.startsWith('error ') ? reply.slice(6) : reply));
  }

  list() {
    const payload = this.command('list');
    if (!payload) return [];
    return payload.split(' ').map((entry) => {
      const [index, devnode, plugged, vendor, product, bus] = entry.split(',');
      return {
        index: Number(index), devnode, plugged: plugged === '1',
        vendorId: parseInt(vendor, 16), productId: parseInt(product, 16), bus,
      };
    });
  }

  plug(pad) { this.command(`plug ${pad}`); }
  unplug(pad) { this.command(`unplug ${pad}`); }
  // Returns true when queued, false when dropped (pad unplugged or queue full).
  inject(pad, bytes) { return this.command(`input ${pad} ${hex(bytes)}`) === 'queued'; }
  // points: [{x, y, region}], rate: reports per second (0: at once). Returns reports queued.
  stroke(pad, points, rate = 0) {
    const list = points.map((p) => `${p.x},${p.y},${p.region || 0}`).join(' ');
    return Number(this.command(`stroke ${pad} ${rate} ${list}`));
  }
  busy(pad, bit, polls) { this.command(`busy ${pad} ${bit} ${polls}`); }
  initializing(pad, polls, milliseconds = 0) { this.command(`initializing ${pad} ${polls} ${milliseconds}`); }
  // direction: 'get', 'set' or 'both'; error: an errno number.
  fault(pad, direction, reportId, error) { this.command(`fault ${pad} ${direction} ${number(reportId)} ${error}`); }
  faultClear(pad) { this.command(`fault-clear ${pad}`); }
  image(pad, reportId, bytes) { this.command(`image ${pad} ${number(reportId)} ${hex(bytes)}`); }
  imageClear(pad, reportId) { this.command(`image-clear ${pad} ${number(reportId)}`); }
  field(pad, name, value) { this.command(`field ${pad} ${name} ${value}`); }
  fieldGet(pad, name) { return this.command(`field-get ${pad} ${name}`); }
  // [{direction: 'get'|'set'|'output', reportId, bytes: Buffer, error}]
  log(pad) {
    const payload = this.command(`log ${pad}`);
    if (!payload) return [];
    return payload.split(' ').map((item) => {
      const [direction, id, bytes, error] = item.split(':');
      return { direction, reportId: parseInt(id, 16), bytes: Buffer.from(bytes, 'hex'), error: Number(error || 0) };
    });
  }
  logClear(pad) { this.command(`log-clear ${pad}`); }
  // The display as a file: PNG when the name ends in .png, else BMP.
  snapshot(pad, file) { this.command(`snapshot ${pad} ${file}`); }
  // Touches a region (its number, or a button's caption) as the pen would:
  // the reports of a button press. Returns how many were queued.
  press(pad, region) { return Number(this.command(`press ${pad} ${region}`)); }
  // Starts playing a scenario file; scenarioWait() waits for every scenario
  // started and throws with the first one's failure.
  scenario(file) { this.command(`scenario ${file}`); }
  scenarioWait() { this.command('scenario-wait'); }
  close() {}
}

function connect(socketPath) {
  return new VirtualPad(socketPath);
}

module.exports = { connect, VirtualPad, SOCKET_VARIABLE };
