// The bridge's demo page: pick a pad, capture a signature with the ink drawn
// live as the customer signs, and download it as PNG and SVG.
import { TovarineBridge, pngBlob } from './tovarine-bridge-client.js';

const $ = (id) => document.getElementById(id);
const status = (text) => { $('status').textContent = text; };
const canvas = $('ink');
const ink = canvas.getContext('2d');

function note(text) {
  const item = document.createElement('li');
  item.textContent = text;
  $('events').prepend(item);
}

let bridge;
let openPath = null;

async function refreshPads() {
  const pads = await bridge.list();
  const select = $('pads');
  const chosen = select.value;
  select.replaceChildren(...pads.map((pad) => {
    const option = document.createElement('option');
    option.value = pad.path;
    option.textContent = `${pad.model} (${pad.path})${pad.inUse ? ' — in use' : ''}`;
    return option;
  }));
  if (pads.some((pad) => pad.path === chosen)) select.value = chosen;
  $('capture').disabled = pads.length === 0;
  document.body.dataset.pads = String(pads.length);
  status(pads.length ? `${pads.length} pad(s) found.` : 'No pad: plug one in.');
}

// Pad coordinates to canvas pixels for the capture's ink area.
function painter(area) {
  const scale = Math.min(canvas.width / area.width, canvas.height / area.height);
  let last = null;
  ink.clearRect(0, 0, canvas.width, canvas.height);
  ink.lineWidth = 3;
  ink.lineCap = 'round';
  ink.lineJoin = 'round';
  ink.strokeStyle = '#000';
  document.body.dataset.area = JSON.stringify(area);
  return (point) => {
    const x = (point.x - area.x) * scale;
    const y = (point.y - area.y) * scale;
    ink.beginPath();
    if (last && last.stroke === point.stroke) ink.moveTo(last.x, last.y); else ink.moveTo(x, y);
    ink.lineTo(x, y);
    ink.stroke();
    last = { x, y, stroke: point.stroke };
    document.body.dataset.points = String(Number(document.body.dataset.points || 0) + 1);
  };
}

async function capture() {
  const path = $('pads').value;
  $('capture').disabled = true;
  $('cancel').disabled = false;
  document.body.dataset.points = '0';
  let draw = () => {};
  try {
    if (openPath !== path) {
      if (openPath) await bridge.close(openPath);
      await bridge.open(path);
      openPath = path;
    }
    status('Please sign on the pad, then press OK.');
    const result = await bridge.captureSignature(path, {
      prompt: 'Please sign below',
      onReady: ({ area }) => { draw = painter(area); },
      onPoint: (point) => draw(point),
    });
    $('png').href = URL.createObjectURL(pngBlob(result));
    $('svg').href = URL.createObjectURL(new Blob([result.svg], { type: 'image/svg+xml' }));
    $('png').hidden = false;
    $('svg').hidden = false;
    document.body.dataset.captured = 'yes';
    status(`Signed: ${result.signature.strokes.length} strokes.`);
  } catch (error) {
    status(`No signature: ${error.message}`);
  } finally {
    $('capture').disabled = false;
    $('cancel').disabled = true;
  }
}

// What the page says, and offers, when it cannot connect.
const HELP = {
  BRIDGE_UNAVAILABLE: 'The pad service is not running on this computer: start tovarine-bridge, then connect.',
  PERMISSION_REQUIRED: 'Your browser has not allowed this page to reach the pad service on this computer: ' +
    'connect, and allow it when the browser asks (or in the site settings).',
  ORIGIN_NOT_ALLOWED: 'The pad service does not allow this page: add its origin with --allow-origin.',
  TOKEN_REQUIRED: 'The pad service needs its token: enter it, then connect.',
  TOKEN_REFUSED: 'That is not the pad service\'s token: enter it again.',
};

function offerConnect(code) {
  $('connect-form').hidden = false;
  $('token-field').hidden = !code.startsWith('TOKEN_');
  document.body.dataset.failed = code;
}

async function connect() {
  const url = `ws://${location.host}`;
  const token = $('token').value;
  status('Connecting to the bridge…');
  try {
    bridge = await TovarineBridge.connect(url, token ? { token } : {});
  } catch (error) {
    status(HELP[error.code] || `Cannot reach the bridge: ${error.message}`);
    offerConnect(error.code || 'BRIDGE_UNAVAILABLE');
    return;
  }
  $('connect-form').hidden = true;
  delete document.body.dataset.failed;
  bridge.addEventListener('hotplug', async ({ detail }) => {
    note(`${detail.event.type} ${detail.event.path}`);
    document.body.dataset.hotplug = `${detail.event.type} ${detail.event.path}`;
    if (detail.event.type === 'DETACHED' && detail.event.path === openPath) openPath = null;
    await refreshPads();
  });
  bridge.addEventListener('close', () => {
    status('The bridge went away.');
    offerConnect('BRIDGE_UNAVAILABLE');
  });
  await refreshPads();
  document.body.dataset.ready = 'yes';
}

async function main() {
  $('capture').addEventListener('click', capture);
  $('cancel').addEventListener('click', () => bridge.cancelCapture($('pads').value).catch(() => {}));
  // Connecting from the click lets the browser ask for its permission.
  $('connect-form').addEventListener('submit', (event) => {
    event.preventDefault();
    connect();
  });
  if (await TovarineBridge.permissionState(`ws://${location.host}`) === 'prompt') {
    status('This page needs your permission to reach the pad service on this computer: connect to be asked.');
    offerConnect('PERMISSION_REQUIRED');
    return;
  }
  await connect();
}

main().catch((error) => status(`Cannot reach the bridge: ${error.message}`));
