// captureSignature(): a whole signature session on the pad's own display
// model. The pad draws the prompt, an ink area whose ink it echoes itself as
// the pen moves, and three buttons (OK, Clear, Cancel) that its firmware
// watches; the host only collects the pen samples and waits for a button.
//
// Works with the synchronous Device and with the promise one alike: every
// device call is awaited, and awaiting a plain value costs nothing.
//
// Lifetime: everything the capture changes on the pad (the regions it uses,
// the region the clearing of the display borrows, the active screen) is read
// first and written back when it ends, whatever the outcome. An unplugged pad
// cannot be restored; the capture then only drops its own listener and timers.
'use strict';
const { Signature } = require('./signature.js');
const { promptFont, withPromptFont } = require('./prompt-font.js');

const DEFAULTS = {
  prompt: 'Please sign below',
  captions: { ok: 'OK', clear: 'Clear', cancel: 'Cancel' },
  timeout: 0,
};
const BUTTON_HEIGHT = 12;
const GAP = 1;
const UNPLUG_POLL_MS = 200;
const BLACK = { red: 0, green: 0, blue: 0, alpha: 255 };
const WHITE = { red: 255, green: 255, blue: 255, alpha: 255 };

class SignatureCaptureError extends Error {
  constructor(message, code, options) {
    super(message, options);
    this.name = 'SignatureCaptureError';
    this.code = code;
  }
}

const MESSAGES = {
  CANCELLED: 'The signature was cancelled on the pad.',
  TIMEOUT: 'No signature was given in time.',
  ABORTED: 'The signature capture was aborted.',
  UNPLUGGED: 'The pad was unplugged during the signature capture.',
};

function optionError(message) {
  return new TypeError(`captureSignature: ${message}`);
}

// Captions go to the pad as single bytes: at most its caption length, and
// only characters up to U+00FF. Checked before the pad is touched.
function checkCaption(text, what, maxLength) {
  if (typeof text !== 'string' || text.length === 0) throw optionError(`${what} must be a non-empty string`);
  const wide = [...text].find((c) => c.codePointAt(0) > 0xff);
  if (wide !== undefined) {
    throw optionError(`${what} "${text}" has the character U+${wide.codePointAt(0).toString(16).toUpperCase()
      .padStart(4, '0')}, which a button caption cannot show (only U+0000 to U+00FF)`);
  }
  if (text.length > maxLength) throw optionError(`${what} "${text}" is longer than the pad's ${maxLength} characters`);
  return text;
}

function checkOptions(options) {
  if (options === null || typeof options !== 'object') throw optionError('options must be an object');
  const { prompt = DEFAULTS.prompt, captions = {}, inkArea, timeout = DEFAULTS.timeout, signal } = options;
  if (typeof prompt !== 'string') throw optionError('prompt must be a string');
  if (options.font !== undefined && (options.font === null || typeof options.font !== 'object')) {
    throw optionError('font must be an object with a file or a family, and a size');
  }
  if (captions === null || typeof captions !== 'object') throw optionError('captions must be an object');
  if (typeof timeout !== 'number' || !(timeout >= 0) || timeout > 2 ** 31 - 1) {
    throw optionError('timeout must be a number of milliseconds (0 for none)');
  }
  if (signal !== undefined && (signal === null || typeof signal.aborted !== 'boolean' ||
      typeof signal.addEventListener !== 'function')) {
    throw optionError('signal must be an AbortSignal');
  }
  if (inkArea !== undefined) {
    for (const key of ['x1', 'y1', 'x2', 'y2']) {
      if (!inkArea || !Number.isInteger(inkArea[key])) throw optionError(`inkArea.${key} must be an integer`);
    }
  }
  for (const hook of ['onPoint', 'onReady']) {
    if (options[hook] !== undefined && typeof options[hook] !== 'function') throw optionError(`${hook} must be a function`);
  }
  return { prompt, captions: { ...DEFAULTS.captions, ...captions }, inkArea, timeout, signal,
    onPoint: options.onPoint, onReady: options.onReady, font: promptFont(prompt, options.font) };
}

// The screen plan in display pixels: prompt line on top, ink area in the
// middle, the three buttons side by side along the bottom edge.
function layout(width, height, promptHeight, inkArea) {
  const buttonTop = height - BUTTON_HEIGHT;
  const buttonWidth = Math.floor((width - 2 * GAP) / 3);
  const button = (i) => ({ x1: i * (buttonWidth + GAP), x2: i * (buttonWidth + GAP) + buttonWidth - 1,
    y1: buttonTop, y2: height - 1 });
  const ink = inkArea || { x1: 0, y1: promptHeight + 1, x2: width - 1, y2: buttonTop - GAP };
  if (ink.x1 < 0 || ink.y1 < 0 || ink.x2 >= width || ink.y2 >= height || ink.x1 >= ink.x2 || ink.y1 >= ink.y2) {
    throw optionError(`inkArea must lie on the ${width} x ${height} display with x1 < x2 and y1 < y2`);
  }
  return { ink, ok: button(0), clear: button(1), cancel: button(2) };
}

const regionBase = (number, rect) => ({
  regionNumber: number, acceptTouch: false, decode: false, visible: true, inUse: true, hasFrame: true,
  reserved1: 0, reserved2: 0, x1: rect.x1, x2: rect.x2, y1: rect.y1, y2: rect.y2,
  colorForeground: BLACK, colorBackground: WHITE,
});

const containerRegion = (number, rect) => ({
  ...regionBase(number, rect), type: 'CONTAINER',
  inkEnable: true, containerReserved1: 0, containerReserved2: 0, containerReserved3: 0,
});

const buttonRegion = (number, rect, caption) => ({
  ...regionBase(number, rect), type: 'BUTTON',
  parent: 0, enable: true, highlightOnSelect: true, clearOnSelect: false, buttonReserved: 0, caption,
});

// A region as getRegions() gave it, in the form setRegion() takes back
// (inkEnable comes back as a number but is given as a boolean).
function restorable(region) {
  if (region.type === 'CONTAINER') return { ...region, inkEnable: Boolean(region.inkEnable) };
  return region;
}

const sameRegion = (a, b) => JSON.stringify(a) === JSON.stringify(b);

async function captureSignature(device, options = {}) {
  if (!device || typeof device.addInputListener !== 'function') {
    throw optionError('the first argument must be an open Device');
  }
  const settings = checkOptions(options);
  if (settings.signal && settings.signal.aborted) {
    throw new SignatureCaptureError(MESSAGES.ABORTED, 'ABORTED', { cause: settings.signal.reason });
  }
  if (!device.isOpen()) throw optionError('the Device must be open');

  const display = await device.getDisplayInfo();
  const range = await device.getCoordinateRange();
  const captionLength = Math.min(display.maxCaptionLength, 100);
  const captions = {
    ok: checkCaption(settings.captions.ok, 'captions.ok', captionLength),
    clear: checkCaption(settings.captions.clear, 'captions.clear', captionLength),
    cancel: checkCaption(settings.captions.cancel, 'captions.cancel', captionLength),
  };
  // Four regions of our own, and the last one, which clearing the display borrows.
  if (display.regionCount < 5) {
    throw new SignatureCaptureError(`The pad has ${display.regionCount} regions; a signature capture needs 5.`,
      'UNSUPPORTED');
  }
  const promptHeight = settings.prompt
    ? await withPromptFont(device, settings.font, () => device.getTextHeight(settings.prompt)) : 0;
  const plan = layout(display.width, display.height, promptHeight, settings.inkArea);
  const numbers = { ink: 1, ok: 2, clear: 3, cancel: 4 };
  const inkRegion = containerRegion(numbers.ink, plan.ink);

  // What we put back at the end.
  const savedRegions = await device.getRegions();
  let savedScreen = -1;
  const capabilities = await device.getCapabilities();
  if (capabilities.supportsScreensResources) {
    try { savedScreen = await device.getActiveScreen(); } catch { savedScreen = -1; }
  }

  // Pad coordinates <-> display pixels.
  const spanX = range.xMax - range.xMin + 1;
  const spanY = range.yMax - range.yMin + 1;
  const toDisplay = (x, y) => [((x - range.xMin) * display.width) / spanX, ((y - range.yMin) * display.height) / spanY];
  const inInk = (x, y) => {
    const [dx, dy] = toDisplay(x, y);
    return dx >= plan.ink.x1 && dx < plan.ink.x2 + 1 && dy >= plan.ink.y1 && dy < plan.ink.y2 + 1;
  };
  const area = {
    x: range.xMin + (plan.ink.x1 * spanX) / display.width,
    y: range.yMin + (plan.ink.y1 * spanY) / display.height,
    width: ((plan.ink.x2 - plan.ink.x1 + 1) * spanX) / display.width,
    height: ((plan.ink.y2 - plan.ink.y1 + 1) * spanY) / display.height,
  };

  let strokes = [];
  let current = null;
  let origin = null;
  let startedAt = null;
  let settle;
  const outcome = new Promise((resolve) => { settle = resolve; });
  let pending = Promise.resolve();   // button actions, one after another
  const shown = new Set();           // our buttons on the pad: a press of another is not of ours
  let early = [];                    // points for onPoint that came before onReady was called

  const endStroke = () => {
    if (current && current.length) strokes.push(current);
    current = null;
  };
  const onInput = (event, info) => {
    const now = info && typeof info.hostTime === 'number' ? info.hostTime : performance.now();
    switch (event.type) {
      case 'Coordinate':
      case 'ExtendedCoordinate': {
        if (!event.sampleInfo.down || !inInk(event.x, event.y)) { endStroke(); return; }
        if (origin === null) { origin = now; startedAt = new Date().toISOString(); }
        const point = { x: event.x, y: event.y, t: now - origin };
        if (!current) current = [];
        current.push(point);
        if (!settings.onPoint) return;
        const sample = { ...point, stroke: strokes.length };
        if (early) early.push(sample);
        else settings.onPoint(sample);
        return;
      }
      case 'ButtonPress': {
        const number = event.region && event.region.regionNumber;
        if (!shown.has(number)) return;
        if (number === numbers.ok && (strokes.length || (current && current.length))) {
          endStroke();
          settle({ ok: true });
        } else if (number === numbers.cancel) {
          settle({ code: 'CANCELLED' });
        } else if (number === numbers.clear) {
          // Writing the ink area again blanks it on the pad.
          strokes = [];
          current = null;
          origin = null;
          startedAt = null;
          if (early) early = [];
          pending = pending.then(() => device.setRegion(inkRegion))
            .catch((error) => settle({ code: 'FAILED', error }));
        }
        return;
      }
      default:
    }
  };

  const timers = [];
  const onAbort = () => settle({ code: 'ABORTED', cause: settings.signal.reason });
  const cleanups = [];
  let result;
  try {
    await device.clearScreen();
    if (settings.prompt) await withPromptFont(device, settings.font, () => device.drawText(settings.prompt, 1, 0));
    await device.setRegion(inkRegion);
    // The customer may sign as soon as the pad shows the ink area, and press
    // a button as soon as it is shown, while the others are still written.
    device.addInputListener(onInput, { hostTime: true });
    cleanups.push(() => device.removeInputListener(onInput));
    for (const button of ['ok', 'clear', 'cancel']) {
      await device.setRegion(buttonRegion(numbers[button], plan[button], captions[button]));
      shown.add(numbers[button]);
    }

    if (settings.onReady) {
      settings.onReady({ area: { ...area }, display: { width: display.width, height: display.height },
        inkArea: { ...plan.ink } });
    }
    const points = early;
    early = null;
    if (settings.onPoint) points.forEach((point) => settings.onPoint(point));
    if (settings.timeout > 0) timers.push(setTimeout(() => settle({ code: 'TIMEOUT' }), settings.timeout));
    timers.push(setInterval(() => { if (!device.isOpen()) settle({ code: 'UNPLUGGED' }); }, UNPLUG_POLL_MS));
    if (settings.signal) {
      settings.signal.addEventListener('abort', onAbort, { once: true });
      cleanups.push(() => settings.signal.removeEventListener('abort', onAbort));
    }
    result = await outcome;
  } catch (error) {
    result = { code: device.isOpen() ? 'FAILED' : 'UNPLUGGED', error };
  } finally {
    timers.forEach(clearTimeout);
    cleanups.forEach((cleanup) => cleanup());
  }
  await pending.catch(() => {});

  if (device.isOpen()) {
    await restore(device, savedRegions, savedScreen, result);
  } else if (result.code !== 'UNPLUGGED' && result.code !== 'FAILED') {
    result = { code: 'UNPLUGGED' };
  }

  if (result.ok) {
    return new Signature({ strokes, area, display: { width: display.width, height: display.height }, startedAt });
  }
  if (result.code === 'FAILED') throw result.error;
  throw new SignatureCaptureError(MESSAGES[result.code], result.code,
    result.cause !== undefined ? { cause: result.cause } : undefined);
}

// Clears what the capture drew, then writes back every region that differs
// from what the pad had before, and the active screen.
async function restore(device, savedRegions, savedScreen, result) {
  try {
    await device.clearScreen();
    const now = await device.getRegions();
    for (let i = 0; i < savedRegions.length; i++) {
      const saved = savedRegions[i];
      if (saved.type === 'UNKNOWN' || (now[i] && sameRegion(now[i], saved))) continue;
      // An unused slot may carry no number of its own; it is written back at its place.
      const regionNumber = saved.regionNumber >= 1 && saved.regionNumber <= savedRegions.length
        ? saved.regionNumber : i + 1;
      await device.setRegion(restorable({ ...saved, regionNumber }));
    }
    if (savedScreen >= 0) await device.setActiveScreen(savedScreen);
  } catch (error) {
    // A failure to restore is the capture's failure, unless it already has one.
    if (!result.error && result.code !== 'UNPLUGGED') {
      result.ok = false;
      result.code = device.isOpen() ? 'FAILED' : 'UNPLUGGED';
      result.error = error;
    }
  }
}

module.exports = { captureSignature, SignatureCaptureError, layout };
