'use strict';
// Client of the virtual pad's control socket (see README.md). Synchronous:
// each call sends one request line and blocks until the answer line, so tests
// can use it between any two steps without awaiting. No dependencies.
//
// Node has no synchronous unix-socket API, so each request runs a tiny helper
// process (this same file, with --request) that does the socket exchange and
// prints the answer; child_process.execFileSync waits for it.

const childProcess = require('child_process');
const net = require('net');

const SOCKET_VARIABLE = 'TOVARINE_VIRTUAL_PAD_SOCKET';

function exchange(socketPath, line) {
  const out = childProcess.execFileSync(process.execPath, [__filename, '--request', socketPath, line], {
    encoding: 'utf8',
    maxBuffer: 256 * 1024 * 1024,
  });
  return out.replace(/\n$/, '');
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
  snapshot(pad, file) { this.command(`snapshot ${pad} ${file}`); }
  close() {}
}

function connect(socketPath) {
  return new VirtualPad(socketPath);
}

module.exports = { connect, VirtualPad, SOCKET_VARIABLE };

// Helper mode: one request, answer on stdout.
if (require.main === module && process.argv[2] === '--request') {
  const [socketPath, line] = process.argv.slice(3);
  const socket = net.createConnection(socketPath);
  let data = '';
  socket.setEncoding('utf8');
  socket.on('connect', () => socket.write(line + '\n'));
  socket.on('data', (chunk) => {
    data += chunk;
    const end = data.indexOf('\n');
    if (end >= 0) {
      process.stdout.write(data.slice(0, end + 1));
      socket.destroy();
    }
  });
  socket.on('error', (error) => {
    process.stderr.write(`virtual pad: ${error.message}\n`);
    process.exitCode = 1;
  });
}
