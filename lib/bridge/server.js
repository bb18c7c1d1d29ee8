// The web bridge: a WebSocket server on loopback through which pages whose
// origin the administrator allowed use the pads on this machine.
//
// Ownership: a page (one WebSocket connection) owns the pads it opened until
// it closes them or goes away; meanwhile every other page gets "pad in use".
// An open claims its pad before its first wait, so that of two opens at
// once (from two pages, or twice from one) exactly one goes on.
// When a connection ends, its capture is cancelled (which puts the pad's
// regions back) and its pads are closed, in that order.
//
// Fairness: each page's requests go through its RequestFlow (limits.js),
// every listing is shared by the requests that wait for it, and signature
// images are made off this thread (images.js).
//
// Nothing a page sends is used as a file name, a command or a log format:
// a pad is found by comparing the page's path with the listed paths, the
// served files are a fixed table, and the log quotes what a page said.
'use strict';
const http = require('http');
const { WebSocketServer } = require('ws');
const { parseRequest, ProtocolError, PROTOCOL_VERSION, MAX_FRAME_BYTES } = require('./protocol.js');
const { isLoopback } = require('./config.js');
const { RequestFlow } = require('./limits.js');
const { SignatureImages } = require('./images.js');
const { captureSignature } = require('../signature/capture.js');
const { refuseOrigin, readTokenFile, closeAfterAnswer } = require('./admission.js');
const { serveStatic } = require('./static-files.js');

const PACKAGE_VERSION = require('../../package.json').version;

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
  // tokenFile: where the token every page must send in "hello" is, or none.
  // limits: overrides of limits.js's LIMITS for each connection.
  constructor({ sdk, port, hosts, allowOrigins, allowRemote = false, demo = false, tokenFile, log = () => {},
    limits = {} }) {
    this.sdk = sdk;
    this.port = port;
    this.hosts = hosts;
    this.allowRemote = allowRemote;
    this.allowOrigins = new Set(allowOrigins);
    this.demo = demo;
    this.tokenFile = tokenFile;
    this.tokenCheck = null;
    this.log = log;
    this.servers = [];
    this.connections = new Set();
    this.owners = new Map();  // path -> connection
    this.manager = null;
    this.limits = limits;
    this.images = new SignatureImages();
    this.runningListing = null;
    this.nextListing = null;
  }

  async start() {
    if (this.tokenFile) this.tokenCheck = readTokenFile(this.tokenFile, this.log);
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
        if (!this.allowOrigins.has(req.headers.origin)) {
          this.log(`refused a connection: the origin ${JSON.stringify(req.headers.origin)} is not allowed`);
          refuseOrigin(wss, req, socket, head);
          return;
        }
        wss.handleUpgrade(req, socket, head, (ws) => this.connected(ws, socket, req.headers.origin));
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

  // Why an upgrade request is refused with a 403, or null. A page of an
  // origin that is not allowed is refused after the handshake instead.
  refusal(req) {
    if (!this.allowRemote && !isLoopback(req.socket.remoteAddress.replace(/^::ffff:/, ''))) {
      return 'only this machine may connect';
    }
    if (!this.allowRemote && !loopbackHost(req.headers.host)) return 'the Host header is not this machine';
    const origin = req.headers.origin;
    if (origin === undefined) return 'the request has no Origin';
    return null;
  }

  serveHttp(req, res) {
    if (!loopbackHost(req.headers.host)) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('tovarine-bridge: nothing here\n');
      return;
    }
    serveStatic(req, res, { demo: this.demo, allowOrigins: this.allowOrigins });
  }

  connected(ws, socket, origin) {
    const connection = { ws, origin, greeted: false, pads: new Map(), alive: true };
    connection.flow = new RequestFlow({
      ws, socket, limits: this.limits,
      run: (text) => this.handle(connection, text).catch((error) => this.log(`internal error: ${error.stack}`)),
      overflow: (unsent) => {
        this.log(`closed the connection of a page from ${JSON.stringify(origin)}: ${unsent} bytes to it are unread`);
        connection.flow.end();
        ws.terminate();
      },
    });
    this.connections.add(connection);
    this.log(`page connected from ${JSON.stringify(origin)}`);
    ws.on('message', (data, isBinary) => connection.flow.push(isBinary ? null : data.toString('utf8')));
    ws.on('close', () => {
      connection.alive = false;
      connection.flow.end();
      this.connections.delete(connection);
      this.release(connection).catch((error) => this.log(`releasing pads failed: ${error.message}`));
      this.log(`page from ${JSON.stringify(origin)} went away`);
    });
    ws.on('error', () => {});
  }

  send(connection, message) {
    if (connection.alive && connection.ws.readyState === connection.ws.OPEN) {
      connection.ws.send(JSON.stringify(message));
      connection.flow.sent();
    }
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

  async on_hello(connection, { protocol, token }) {
    if (protocol !== PROTOCOL_VERSION) {
      throw new ProtocolError('PROTOCOL_VERSION', `This bridge speaks protocol ${PROTOCOL_VERSION}, not ${protocol}.`);
    }
    const refusal = this.tokenCheck && this.tokenCheck.refusal(token);
    if (refusal) {
      this.log(`refused a page from ${JSON.stringify(connection.origin)}: ${refusal.reason}`);
      closeAfterAnswer(connection.ws, refusal);
      throw new ProtocolError(refusal.code, refusal.message);
    }
    connection.greeted = true;
    return { protocol: PROTOCOL_VERSION, bridge: PACKAGE_VERSION };
  }

  async on_list(connection) {
    const devices = await this.listDevices();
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
    // Claimed before any wait: an open that comes while this one waits, from
    // this page or another, is refused above. A path that is no pad is let go.
    this.owners.set(padPath, connection);
    let pad = null;
    try {
      const device = (await this.listDevices()).find((d) => d.path === padPath);
      if (!device) throw new ProtocolError('NO_SUCH_PAD', 'No pad has that path; ask "list" for the pads.');
      pad = { device, capture: null };
      // Listening before the open's wait: a report read while the open settles
      // reaches the page rather than no one.
      pad.onInput = (event) => this.send(connection, { type: 'input', path: padPath, event });
      device.addInputListener(pad.onInput);
      await device.open();
    } catch (error) {
      if (pad) pad.device.removeInputListener(pad.onInput);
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
    let signature;
    try {
      signature = (await running).toJSON();
    } finally {
      pad.capture = null;
      // A pad unplugged during the capture is closed by its reader; let it go.
      if (!(await pad.device.isOpen())) await this.closePad(connection, padPath, pad);
    }
    // The pad is free again while its images are made.
    const { svg, png } = await this.images.render(signature, pngWidth || 600);
    return { signature, svg, png: png.toString('base64') };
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
      // The page's own claim is an open still on its way.
      const owner = this.owners.get(padPath);
      if (owner && owner !== connection) throw new ProtocolError('PAD_IN_USE', 'pad in use');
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

  // Every page's "list" and "open" share the listings: one runs at a time,
  // and the requests that come meanwhile wait for the next one, which serves
  // them all. However many pages ask, at most two listings are under way.
  listDevices() {
    if (this.nextListing) return this.nextListing;
    if (!this.runningListing) return this.startListing();
    this.nextListing = this.runningListing.then(() => this.startListing());
    return this.nextListing;
  }

  startListing() {
    this.nextListing = null;
    const listing = (async () => this.manager.getAttachedDevices())();
    const ended = listing.then(() => {}, () => {});
    this.runningListing = ended;
    ended.then(() => { if (this.runningListing === ended) this.runningListing = null; });
    return listing;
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
    await this.images.close();
    for (const connection of [...this.connections]) {
      await this.release(connection);
      connection.ws.terminate();
    }
    // Pages being told their origin is not allowed.
    for (const { wss } of this.servers) for (const ws of wss.clients) ws.terminate();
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
