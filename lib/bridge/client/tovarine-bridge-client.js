// Browser client of the tovarine-bridge: an ES module with no dependencies.
//
//   import { TovarineBridge } from 'tovarine-ostrevane/bridge-client';
//   if (await TovarineBridge.permissionState() === 'prompt') {
//     button.onclick = () => start();          // the browser asks the user
//   } else start();
//   async function start() {
//     const bridge = await TovarineBridge.connect('ws://127.0.0.1:8787');
//     const [pad] = await bridge.list();
//     await bridge.open(pad.path);
//     const { svg, png } = await bridge.captureSignature(pad.path, { onPoint: (p) => draw(p) });
//   }
//
// connect() fails with a BridgeError whose code says why: BRIDGE_UNAVAILABLE
// (nothing answers), PERMISSION_REQUIRED (the browser has not let this page
// reach this computer), ORIGIN_NOT_ALLOWED (the bridge refuses this page's
// origin), TOKEN_REQUIRED or TOKEN_REFUSED (the bridge wants its token).
//
// Events (addEventListener): 'hotplug' and 'input' (CustomEvent, the
// bridge's message in `detail`), and 'close' when the connection ends.

export const PROTOCOL_VERSION = 1;
export const DEFAULT_URL = 'ws://127.0.0.1:8787';
// The bridge's close code for a page whose origin it does not allow.
const CLOSE_ORIGIN_NOT_ALLOWED = 4003;

export class BridgeError extends Error {
  constructor(code, message) {
    super(message);
    this.name = 'BridgeError';
    this.code = code;
  }
}

const originNotAllowed = () => new BridgeError('ORIGIN_NOT_ALLOWED',
  "The bridge runs but does not allow this page's origin: add it to the bridge's allowlist (--allow-origin).");

const LOOPBACK_NAME = /^(?:localhost|.+\.localhost|127(?:\.\d{1,3}){3}|\[::1\])$/i;

// The Local Network Access permission a connection from this page to url
// needs: 'loopback-network' for this computer, 'local-network' for another
// one. None when the page is on this computer itself: browsers do not ask then.
function permissionName(url) {
  if (typeof location === 'undefined' || LOOPBACK_NAME.test(location.hostname)) return null;
  return LOOPBACK_NAME.test(new URL(url).hostname) ? 'loopback-network' : 'local-network';
}

// Chromium asks for the permission for WebSockets from version 147 on. Other
// browsers may know the permission ('prompt') without asking it for sockets.
function asksForSockets() {
  const brands = (typeof navigator !== 'undefined' && navigator.userAgentData && navigator.userAgentData.brands) || [];
  return brands.some(({ brand, version }) => brand === 'Chromium' && Number(version) >= 147);
}

// Why a socket that never opened did not: the permission's state tells a
// browser's block from a bridge that does not run. timedOut: the socket was
// still waiting, as it does while the browser shows its prompt.
async function notConnected(url, timedOut) {
  const state = await TovarineBridge.permissionState(url);
  if (state === 'denied' || (state === 'prompt' && (timedOut || asksForSockets()))) {
    // Browsers ask only secure contexts; others are refused outright.
    const remedy = typeof isSecureContext !== 'undefined' && !isSecureContext
      ? 'serve the page over https so that the browser can ask the user'
      : "connect from a click so that the browser can ask, or allow it in the site's settings";
    return new BridgeError('PERMISSION_REQUIRED', `The browser has not allowed this page to reach ${url} ` +
      `(its ${permissionName(url)} permission is "${state}"): ${remedy}.`);
  }
  return new BridgeError('BRIDGE_UNAVAILABLE', timedOut
    ? `${url} did not answer in time.`
    : `No bridge answers at ${url}: is tovarine-bridge running?`);
}

export class TovarineBridge extends EventTarget {
  // The browser's permission for this page to reach url: 'granted', 'prompt'
  // or 'denied'; null where the browser does not gate it (a page on this
  // computer, or a browser without Local Network Access). On 'prompt', call
  // connect() from a click: the browser then asks the user.
  static async permissionState(url = DEFAULT_URL) {
    const name = permissionName(url);
    if (!name || typeof navigator === 'undefined' || !navigator.permissions) return null;
    try {
      return (await navigator.permissions.query({ name })).state;
    } catch {
      return null;  // a browser that does not know the permission
    }
  }

  // token: the bridge's token when it was started with --token-file (the page
  // gets it from its own server). timeout: ms to wait for the socket to open;
  // by default as long as the browser's permission prompt stays up.
  static async connect(url = DEFAULT_URL, { token, timeout } = {}) {
    const bridge = new TovarineBridge(new WebSocket(url));
    let timer;
    const late = new Promise((resolve) => {
      if (timeout !== undefined) timer = setTimeout(() => resolve('late'), timeout);
    });
    const opened = await Promise.race([bridge.opened.then(() => 'open', () => 'failed'), late]);
    clearTimeout(timer);
    if (opened !== 'open') {
      bridge.socket.close();
      throw await notConnected(url, opened === 'late');
    }
    const hello = { protocol: PROTOCOL_VERSION };
    if (token !== undefined) hello.token = token;
    try {
      bridge.info = await bridge.request('hello', hello);
    } catch (error) {
      bridge.socket.close();
      throw error;
    }
    return bridge;
  }

  constructor(socket) {
    super();
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();   // id -> {resolve, reject, onPoint, onReady}
    this.refusal = null;        // the bridge's refusal of this page, once heard
    this.opened = new Promise((resolve, reject) => {
      socket.addEventListener('open', () => resolve(), { once: true });
      socket.addEventListener('error', () => reject(new BridgeError('BRIDGE_UNAVAILABLE', `cannot connect to ${socket.url}`)),
        { once: true });
    });
    this.opened.catch(() => {});
    socket.addEventListener('message', (event) => this.receive(event.data));
    socket.addEventListener('close', (event) => {
      if (event.code === CLOSE_ORIGIN_NOT_ALLOWED && !this.refusal) this.refusal = originNotAllowed();
      const error = this.refusal || new BridgeError('CONNECTION', 'the bridge went away');
      for (const { reject } of this.pending.values()) reject(error);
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
        if (message.type === 'error' && message.id === null && message.error && message.error.code === 'ORIGIN_NOT_ALLOWED') {
          this.refusal = originNotAllowed();
          return;
        }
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
      if (this.refusal) {
        reject(this.refusal);
        return;
      }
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
