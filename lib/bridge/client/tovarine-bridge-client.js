// Browser client of the tovarine-bridge: an ES module with no dependencies.
//
//   import { TovarineBridge } from './tovarine-bridge-client.js';
//   const bridge = await TovarineBridge.connect('ws://127.0.0.1:8787');
//   const [pad] = await bridge.list();
//   await bridge.open(pad.path);
//   const { svg, png } = await bridge.captureSignature(pad.path, { onPoint: (p) => draw(p) });
//
// Events (addEventListener): 'hotplug' and 'input' (CustomEvent, the
// bridge's message in `detail`), and 'close' when the connection ends.

export const PROTOCOL_VERSION = 1;

export class BridgeError extends Error {
  constructor(code, message) {
    super(message);
    this.name = 'BridgeError';
    this.code = code;
  }
}

export class TovarineBridge extends EventTarget {
  static async connect(url = 'ws://127.0.0.1:8787') {
    const bridge = new TovarineBridge(new WebSocket(url));
    await bridge.opened;
    bridge.info = await bridge.request('hello', { protocol: PROTOCOL_VERSION });
    return bridge;
  }

  constructor(socket) {
    super();
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();   // id -> {resolve, reject, onPoint, onReady}
    this.opened = new Promise((resolve, reject) => {
      socket.addEventListener('open', () => resolve(), { once: true });
      socket.addEventListener('error', () => reject(new BridgeError('CONNECTION', `cannot connect to ${socket.url}`)),
        { once: true });
    });
    socket.addEventListener('message', (event) => this.receive(event.data));
    socket.addEventListener('close', () => {
      for (const { reject } of this.pending.values()) reject(new BridgeError('CONNECTION', 'the bridge went away'));
      this.pending.clear();
      this.dispatchEvent(new Event('close'));
    });
  }

  receive(text) {
    let message;
    try { message = JSON.parse(text); } catch { return; }
    const waiting = message.id !== undefined && message.id !== null ? this.pending.get(message.id) : undefined;
    switch (message.type) {
      case 'result':
      case 'error':
        if (!waiting) return;
        this.pending.delete(message.id);
        if (message.type === 'result') waiting.resolve(message.result);
        else waiting.reject(new BridgeError(message.error.code, message.error.message));
        return;
      case 'point':
        if (waiting && waiting.onPoint) waiting.onPoint(message);
        return;
      case 'captureStarted':
        if (waiting && waiting.onReady) waiting.onReady(message);
        return;
      case 'hotplug':
      case 'input':
        this.dispatchEvent(new CustomEvent(message.type, { detail: message }));
        return;
      default:
    }
  }

  request(type, fields = {}, hooks = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      if (this.socket.readyState !== WebSocket.OPEN) {
        reject(new BridgeError('CONNECTION', 'not connected to the bridge'));
        return;
      }
      this.pending.set(id, { resolve, reject, ...hooks });
      this.socket.send(JSON.stringify({ id, type, ...fields }));
    });
  }

  list() { return this.request('list'); }
  open(path) { return this.request('open', { path }); }
  close(path) { return this.request('close', { path }); }
  identity(path) { return this.request('identity', { path }); }
  clearScreen(path) { return this.request('clearScreen', { path }); }

  drawText(path, text, x, y, { alignment, invert } = {}) {
    const fields = { path, text, x, y };
    if (alignment !== undefined) fields.alignment = alignment;
    if (invert !== undefined) fields.invert = invert;
    return this.request('drawText', fields);
  }

  // Resolves with {signature, svg, png} (png as base64) on OK; rejects with a
  // BridgeError whose code is CANCELLED, TIMEOUT, ABORTED or UNPLUGGED
  // otherwise. onReady({area, display, inkArea}) comes first, then
  // onPoint({x, y, t, stroke}) for every pen sample, in pad coordinates.
  captureSignature(path, { prompt, captions, timeout, pngWidth, onPoint, onReady } = {}) {
    const fields = { path };
    if (prompt !== undefined) fields.prompt = prompt;
    if (captions !== undefined) fields.captions = captions;
    if (timeout !== undefined) fields.timeout = timeout;
    if (pngWidth !== undefined) fields.pngWidth = pngWidth;
    return this.request('captureSignature', fields, { onPoint, onReady });
  }

  cancelCapture(path) { return this.request('cancelCapture', { path }); }

  disconnect() { this.socket.close(); }
}

// The PNG of a capture's result as a Blob, e.g. for a download link.
export function pngBlob(result) {
  const bytes = Uint8Array.from(atob(result.png), (c) => c.charCodeAt(0));
  return new Blob([bytes], { type: 'image/png' });
}
