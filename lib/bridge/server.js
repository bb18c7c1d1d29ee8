// The web bridge: a WebSocket server on loopback through which pages whose
// origin the administrator allowed use the pads on this machine.
//
// Ownership: a page (one WebSocket connection) owns the pads it opened until
// it closes them or goes away; meanwhile every other page gets "pad in use".
// When a connection ends, its capture is cancelled (which puts the pad's
// regions back) and its pads are closed, in that order.
//
// Nothing a page sends is used as a file name, a command or a log format:
// a pad is found by comparing the page's path with the listed paths, the
// demo files are a fixed table, and the log quotes what a page said.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const { WebSocketServer } = require('ws');
const { parseRequest, ProtocolError, PROTOCOL_VERSION, MAX_FRAME_BYTES } = require('./protocol.js');
const { isLoopback } = require('./config.js');
const { captureSignature } = require('../signature/capture.js');

const PACKAGE_VERSION = require('../../package.json').version;

const DEMO_FILES = {
  '/': ['demo/index.html', 'text/html; charset=utf-8'],
  '/demo.js': ['demo/demo.js', 'text/javascript; charset=utf-8'],
  '/tovarine-bridge-client.js': ['client/tovarine-bridge-client.js', 'text/javascript; charset=utf-8'],
};

// The Host header must name this machine's loopback, so that a page on a
// name that merely resolves here (DNS rebinding) is refused as well.
function loopbackHost(hostHeader) {
  if (typeof hostHeader !== 'string') return false;
  const match = /^(?:\[([^\]]+)\]|([^:]+))(?::\d+)?$/.exec(hostHeader);
  if (!match) return false;
  const host = (match[1] || match[2]).toLowerCase();
  return host === 'localhost' || isLoopback(host);
}

class Bridge {
  // sdk: the package's DeviceManager module (synchronous or promise API).
  // log: one line of text at a time.
  constructor({ sdk, port, hosts, allowOrigins, allowRemote = false, demo = false, log = () => {} }) {
    this.sdk = sdk;
    this.port = port;
    this.hosts = hosts;
    this.allowRemote = allowRemote;
    this.allowOrigins = new Set(allowOrigins);
    this.demo = demo;
    this.log = log;
    this.servers = [];
    this.connections = new Set();
    this.owners = new Map();  // path -> connection
    this.manager = null;
  }

  async start() {
    this.manager = new this.sdk.DeviceManager();
    this.onHotplug = (event) => this.hotplug(event);
    this.manager.addDeviceListener(this.onHotplug);
    for (const host of this.hosts) {
      const server = http.createServer((req, res) => this.serveHttp(req, res));
      const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME_BYTES });
      server.on('upgrade', (req, socket, head) => {
        const refusal = this.refusal(req);
        if (refusal) {
          this.log(`refused a connection: ${refusal}`);
          socket.end(`HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n${refusal}\r\n`);
          return;
        }
        wss.handleUpgrade(req, socket, head, (ws) => this.connected(ws, req.headers.origin));
      });
      await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(this.port, host, () => { server.off('error', reject); resolve(); });
      }).catch((error) => {
        // A machine without IPv6 still serves on 127.0.0.1.
        if (host === '::1' && (error.code === 'EADDRNOTAVAIL' || error.code === 'EAFNOSUPPORT')) {
          this.log('::1 is not available; listening on IPv4 only');
          return;
        }
        throw error;
      });
      if (!server.listening) continue;
      // Port 0 picks a free port once; the other addresses take the same.
      if (this.port === 0) this.port = server.address().port;
      this.servers.push({ server, wss });
    }
    if (this.demo) {
      for (const name of ['127.0.0.1', 'localhost', '[::1]']) this.allowOrigins.add(`http://${name}:${this.port}`);
    }
    if (this.allowOrigins.size === 0) {
      this.log('no page origin is allowed in: give --allow-origin or "allowOrigins" in the configuration file');
    }
    this.log(`listening on ${this.servers.map(({ server }) => {
      const address = server.address();
      return address.family === 'IPv6' ? `[${address.address}]:${address.port}` : `${address.address}:${address.port}`;
    }).join(' and ')}`);
    return this.port;
  }

  // Why an upgrade request is refused, or null.
  refusal(req) {
    if (!this.allowRemote && !isLoopback(req.socket.remoteAddress.replace(/^::ffff:/, ''))) {
      return 'only this machine may connect';
    }
    if (!this.allowRemote && !loopbackHost(req.headers.host)) return 'the Host header is not this machine';
    const origin = req.headers.origin;
    if (origin === undefined) return 'the request has no Origin';
    if (!this.allowOrigins.has(origin)) return `the origin ${JSON.stringify(origin)} is not allowed`;
    return null;
  }

  serveHttp(req, res) {
    const file = this.demo && req.method === 'GET' && DEMO_FILES[req.url.split('?')[0]];
    if (!file || !loopbackHost(req.headers.host)) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('tovarine-bridge: nothing here\n');
      return;
    }
    const [name, type] = file;
    res.writeHead(200, {
      'Content-Type': type,
      'X-Content-Type-Options': 'nosniff',
      'Content-Security-Policy': "default-src 'self'; connect-src 'self' ws://127.0.0.1:* ws://localhost:* " +
        "ws://[::1]:*; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'",
      'Cache-Control': 'no-store',
    });
    res.end(fs.readFileSync(path.join(__dirname, name)));
  }

  connected(ws, origin) {
    const connection = { ws, origin, greeted: false, pads: new Map(), alive: true };
    this.connections.add(connection);
    this.log(`page connected from ${JSON.stringify(origin)}`);
    ws.on('message', (data, isBinary) => {
      const text = isBinary ? null : data.toString('utf8');
      this.handle(connection, text).catch((error) => this.log(`internal error: ${error.stack}`));
    });
    ws.on('close', () => {
      connection.alive = false;
      this.connections.delete(connection);
      this.release(connection).catch((error) => this.log(`releasing pads failed: ${error.message}`));
      this.log(`page from ${JSON.stringify(origin)} went away`);
    });
    ws.on('error', () => {});
  }

  send(connection, message) {
    if (connection.alive && connection.ws.readyState === connection.ws.OPEN) connection.ws.send(JSON.stringify(message));
  }

  sendError(connection, id, code, message) {
    this.send(connection, { type: 'error', id: id === undefined ? null : id, error: { code, message } });
  }

  async handle(connection, text) {
    let request;
    try {
      request = parseRequest(text);
    } catch (error) {
      if (!(error instanceof ProtocolError)) throw error;
      this.sendError(connection, error.id, error.code, error.message);
      return;
    }
    if (!connection.greeted && request.type !== 'hello') {
      this.sendError(connection, request.id, 'HELLO_FIRST', 'Send "hello" with the protocol version first.');
      return;
    }
    try {
      const result = await this[`on_${request.type}`](connection, request);
      this.send(connection, { type: 'result', id: request.id, result: result === undefined ? null : result });
    } catch (error) {
      // The bridge's own codes pass; an SDK failure (ERR_TOVARINE_...) is PAD_ERROR with the SDK's message.
      const code = error.code && /^[A-Z_]+$/.test(error.code) && !error.code.startsWith('ERR_') ? error.code : 'PAD_ERROR';
      this.sendError(connection, request.id, code, error.message);
    }
  }

  // ---- requests ---------------------------------------------------------------

  async on_hello(connection, { protocol }) {
    if (protocol !== PROTOCOL_VERSION) {
      throw new ProtocolError('PROTOCOL_VERSION', `This bridge speaks protocol ${PROTOCOL_VERSION}, not ${protocol}.`);
    }
    connection.greeted = true;
    return { protocol: PROTOCOL_VERSION, bridge: PACKAGE_VERSION };
  }

  async on_list(connection) {
    const devices = await this.manager.getAttachedDevices();
    return devices.map((device) => ({
      path: device.path, model: device.model, manufacturer: device.manufacturer,
      vendorId: device.vendorId, productId: device.productId,
      inUse: this.owners.has(device.path) && this.owners.get(device.path) !== connection,
      yours: connection.pads.has(device.path),
    }));
  }

  async on_open(connection, { path: padPath }) {
    const owner = this.owners.get(padPath);
    if (owner === connection) throw new ProtocolError('ALREADY_OPEN', 'You have this pad open already.');
    if (owner) throw new ProtocolError('PAD_IN_USE', 'pad in use');
    const device = (await this.manager.getAttachedDevices()).find((d) => d.path === padPath);
    if (!device) throw new ProtocolError('NO_SUCH_PAD', 'No pad has that path; ask "list" for the pads.');
    // Claimed before the open's wait, so that a second page racing for it loses.
    this.owners.set(padPath, connection);
    const pad = { device, capture: null };
    // Listening before the open's wait: a report read while the open settles
    // reaches the page rather than no one.
    pad.onInput = (event) => this.send(connection, { type: 'input', path: padPath, event });
    device.addInputListener(pad.onInput);
    try {
      await device.open();
    } catch (error) {
      device.removeInputListener(pad.onInput);
      this.owners.delete(padPath);
      throw error;
    }
    connection.pads.set(padPath, pad);
    if (!connection.alive) await this.release(connection);
    return { path: padPath };
  }

  async on_close(connection, { path: padPath }) {
    await this.closePad(connection, padPath, this.ownedPad(connection, padPath));
  }

  async on_identity(connection, { path: padPath }) {
    const { device } = this.ownedPad(connection, padPath);
    return {
      displayInfo: await device.getDisplayInfo(),
      versionInfo: await device.getVersionInfo(),
      serialNumber: await device.getSerialNumber(),
      coordinateRange: await device.getCoordinateRange(),
    };
  }

  async on_drawText(connection, { path: padPath, text, x, y, alignment, invert }) {
    const { device } = this.ownedPad(connection, padPath, true);
    const args = [text, x, y];
    if (alignment !== undefined || invert !== undefined) args.push(alignment || 'LEFT');
    if (invert !== undefined) args.push(invert);
    await device.drawText(...args);
  }

  async on_clearScreen(connection, { path: padPath }) {
    await this.ownedPad(connection, padPath, true).device.clearScreen();
  }

  async on_captureSignature(connection, { id, path: padPath, prompt, captions, timeout, pngWidth }) {
    const pad = this.ownedPad(connection, padPath, true);
    const controller = new AbortController();
    const options = {
      captions, signal: controller.signal,
      onReady: (layout) => this.send(connection, { type: 'captureStarted', id, path: padPath, ...layout }),
      onPoint: (point) => this.send(connection, { type: 'point', id, path: padPath, ...point }),
    };
    if (prompt !== undefined) options.prompt = prompt;
    if (timeout !== undefined) options.timeout = timeout;
    const running = captureSignature(pad.device, options);
    pad.capture = { controller, done: running.catch(() => {}) };
    try {
      const signature = await running;
      return {
        signature: signature.toJSON(),
        svg: signature.toSVG(),
        png: signature.toPNG({ width: pngWidth || 600 }).toString('base64'),
      };
    } finally {
      pad.capture = null;
      // A pad unplugged during the capture is closed by its reader; let it go.
      if (!(await pad.device.isOpen())) await this.closePad(connection, padPath, pad);
    }
  }

  async on_cancelCapture(connection, { path: padPath }) {
    const pad = this.ownedPad(connection, padPath);
    if (!pad.capture) throw new ProtocolError('NO_CAPTURE', 'No signature capture is running on this pad.');
    pad.capture.controller.abort(new Error('cancelled by the page'));
    await pad.capture.done;
  }

  // ---- pads -------------------------------------------------------------------

  ownedPad(connection, padPath, idle = false) {
    const pad = connection.pads.get(padPath);
    if (!pad) {
      if (this.owners.has(padPath)) throw new ProtocolError('PAD_IN_USE', 'pad in use');
      throw new ProtocolError('NOT_OPEN', 'Open the pad first.');
    }
    if (idle && pad.capture) throw new ProtocolError('BUSY', 'A signature capture is running on this pad.');
    return pad;
  }

  async closePad(connection, padPath, pad) {
    if (pad.capture) {
      pad.capture.controller.abort(new Error('the pad is being closed'));
      await pad.capture.done;
    }
    pad.device.removeInputListener(pad.onInput);
    await pad.device.close();
    connection.pads.delete(padPath);
    if (this.owners.get(padPath) === connection) this.owners.delete(padPath);
  }

  async release(connection) {
    for (const [padPath, pad] of [...connection.pads]) await this.closePad(connection, padPath, pad);
  }

  hotplug(event) {
    for (const connection of this.connections) {
      if (connection.greeted) this.send(connection, { type: 'hotplug', event: { type: event.type, path: event.path } });
    }
    if (event.type === 'DETACHED') {
      const owner = this.owners.get(event.path);
      const pad = owner && owner.pads.get(event.path);
      // The capture notices the unplug itself; a pad without one is closed here.
      if (pad && !pad.capture) this.closePad(owner, event.path, pad).catch(() => {});
    }
  }

  async close() {
    for (const connection of [...this.connections]) {
      await this.release(connection);
      connection.ws.terminate();
    }
    await Promise.all(this.servers.map(({ server, wss }) => new Promise((resolve) => {
      wss.close();
      server.close(() => resolve());
      server.closeAllConnections();
    })));
    this.servers = [];
    if (this.manager) {
      this.manager.removeDeviceListener(this.onHotplug);
      await this.manager.destroy();
      this.manager = null;
    }
  }
}

module.exports = { Bridge, loopbackHost };
