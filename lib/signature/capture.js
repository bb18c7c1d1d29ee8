// captureSignature(): a whole signature session on the pad's own display
// model. The pad draws the prompt, an ink area whose ink it echoes itself as
// the pen moves, and three buttons (OK, Clear, Cancel) that its firmware
// watches; the host only collects the pen samples and waits for a button.
//
// Works with the synchronous Device and with the promise one alike: every
// device call is awaited, and awaiting a plain value costs nothing.
//
// Lifetime: everything the capture changes on the pad (the regions it uses,
// the region the clearing of the display borrows) is read first and written
// back when it ends, whatever the outcome; the active screen stays the one
// the pad showed. An unplugged pad cannot be restored; the capture then only
// drops its own listener and timers. One capture at a time runs on a pad.
'use strict';
const os = require('os');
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
  BUSY: 'A signature capture is already running on this pad.',
};

function optionError(message) {
  return Object.assign(new TypeError(`captureSignature: ${message}`), { code: 'ERR_TOVARINE_INVALID_ARGUMENT' });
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
      typeof signal.addEventListener !== 'function' || typeof signal.removeEventListener !== 'function')) {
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

// The pads with a capture running, by path (or by the Device object where it
// has none): a second capture on one of them would save the first one's
// layout as the pad's own and put it back at its end.
const capturing = new Set();
const padKey = (device) => (typeof device.path === 'string' && device.path ? device.path : device);

// How an abort ends the capture: AbortSignal.timeout() aborts with a
// TimeoutError, which is the capture's own TIMEOUT.
const abortResult = (reason) => ({
  code: reason && reason.name === 'TimeoutError' ? 'TIMEOUT' : 'ABORTED', cause: reason,
});

function captureError({ code, cause }) {
  return new SignatureCaptureError(MESSAGES[code], code, cause !== undefined ? { cause } : undefined);
}

// A failed call means an unplug when the pad is gone already, or when it
// failed with ENODEV before the reader had closed the pad.
const messageErrno = (error) => {
  const match = /\((\d+)\): /.exec(error && typeof error.message === 'string' ? error.message : '');
  return match ? Number(match[1]) : undefined;
};
function isUnplug(device, error) {
  if (!device.isOpen()) return true;
  if (!error) return false;
  const errno = Number.isInteger(error.errno) ? Math.abs(error.errno) : messageErrno(error);
  return error.code === 'ERR_TOVARINE_UNPLUGGED' || errno === os.constants.errno.ENODEV;
}

// Thrown inside the set-up once the capture has ended (an abort, a button):
// the steps still to come are skipped.
const STOPPED = Symbol('the capture ended during its set-up');

async function captureSignature(device, options = {}) {
  if (!device || typeof device.addInputListener !== 'function') {
    throw optionError('the first argument must be an open Device');
  }
  const settings = checkOptions(options);
  if (settings.signal && settings.signal.aborted) throw captureError(abortResult(settings.signal.reason));
  if (!device.isOpen()) throw optionError('the Device must be open');
  const key = padKey(device);
  if (capturing.has(key)) throw new SignatureCaptureError(MESSAGES.BUSY, 'BUSY');
  capturing.add(key);

  let finished = null;
  let settleOutcome;
  const outcome = new Promise((resolve) => { settleOutcome = resolve; });
  const settle = (result) => {
    if (finished) return;
    finished = result;
    settleOutcome(result);
  };
  // Listened to from the start: an abort during the set-up ends the capture
  // as soon as the pad call under way returns.
  const onAbort = () => settle(abortResult(settings.signal.reason));
  if (settings.signal) settings.signal.addEventListener('abort', onAbort, { once: true });
  try {
    return await run(device, settings, { outcome, settle, ended: () => finished });
  } finally {
    if (settings.signal) settings.signal.removeEventListener('abort', onAbort);
    capturing.delete(key);
  }
}

async function run(device, settings, { outcome, settle, ended }) {
  // Each step of the set-up, skipped once the capture has ended.
  const step = async (call) => {
    if (ended()) throw STOPPED;
    const value = await call();
    if (ended()) throw STOPPED;
    return value;
  };
  let savedRegions = null;   // set once the pad's regions are read
  let screens = false;       // whether the pad has screens, which its clearing activates again
  let touched = false;       // whether the capture has changed anything on the pad yet
  const timers = [];
  const cleanups = [];
  let display;
  let area;
  let strokes = [];
  let startedAt = null;
  let pending = Promise.resolve();   // button actions, one after another
  let result;
  try {
    display = await step(() => device.getDisplayInfo());
    const range = await step(() => device.getCoordinateRange());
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
      ? await step(() => withPromptFont(device, settings.font, () => device.getTextHeight(settings.prompt))) : 0;
    const plan = layout(display.width, display.height, promptHeight, settings.inkArea);
    const numbers = { ink: 1, ok: 2, clear: 3, cancel: 4 };
    const inkRegion = containerRegion(numbers.ink, plan.ink);

    // What we put back at the end. The active screen needs no saving: on a
    // pad with screens clearing the display activates the screen it shows
    // again, and nothing else the capture does changes it.
    savedRegions = await step(() => device.getRegions());
    screens = Boolean((await step(() => device.getCapabilities())).supportsScreensResources);

    // Pad coordinates <-> display pixels.
    const spanX = range.xMax - range.xMin + 1;
    const spanY = range.yMax - range.yMin + 1;
    const toDisplay = (x, y) => [((x - range.xMin) * display.width) / spanX, ((y - range.yMin) * display.height) / spanY];
    const inInk = (x, y) => {
      const [dx, dy] = toDisplay(x, y);
      return dx >= plan.ink.x1 && dx < plan.ink.x2 + 1 && dy >= plan.ink.y1 && dy < plan.ink.y2 + 1;
    };
    area = {
      x: range.xMin + (plan.ink.x1 * spanX) / display.width,
      y: range.yMin + (plan.ink.y1 * spanY) / display.height,
      width: ((plan.ink.x2 - plan.ink.x1 + 1) * spanX) / display.width,
      height: ((plan.ink.y2 - plan.ink.y1 + 1) * spanY) / display.height,
    };

    let current = null;
    let origin = null;
    const shown = new Set();           // our buttons on the pad: a press of another is not of ours
    let early = [];                    // points for onPoint that came before onReady was called

    // An exception in onPoint ends the capture: it rejects with that
    // exception, once, and the pad is put back as in every other ending.
    const deliver = (sample) => {
      try {
        settings.onPoint(sample);
      } catch (error) {
        settle({ code: 'FAILED', error });
      }
    };
    const endStroke = () => {
      if (current && current.length) strokes.push(current);
      current = null;
    };
    const onInput = (event, info) => {
      if (ended()) return;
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
          else deliver(sample);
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
              .catch((error) => settle(isUnplug(device, error) ? { code: 'UNPLUGGED' } : { code: 'FAILED', error }));
          }
          return;
        }
        default:
      }
    };

    if (ended()) throw STOPPED;
    touched = true;   // from here on the pad shows what the capture did to it
    await step(() => device.clearScreen());
    if (settings.prompt) {
      await step(() => withPromptFont(device, settings.font, () => device.drawText(settings.prompt, 1, 0)));
    }
    await step(() => device.setRegion(inkRegion));
    // The customer may sign as soon as the pad shows the ink area, and press
    // a button as soon as it is shown, while the others are still written.
    device.addInputListener(onInput, { hostTime: true });
    cleanups.push(() => device.removeInputListener(onInput));
    for (const button of ['ok', 'clear', 'cancel']) {
      await step(() => device.setRegion(buttonRegion(numbers[button], plan[button], captions[button])));
      shown.add(numbers[button]);
    }

    if (settings.onReady) {
      settings.onReady({ area: { ...area }, display: { width: display.width, height: display.height },
        inkArea: { ...plan.ink } });
    }
    const points = early;
    early = null;
    if (settings.onPoint) {
      for (const point of points) {
        if (ended()) break;
        deliver(point);
      }
    }
    if (settings.timeout > 0) timers.push(setTimeout(() => settle({ code: 'TIMEOUT' }), settings.timeout));
    timers.push(setInterval(() => { if (!device.isOpen()) settle({ code: 'UNPLUGGED' }); }, UNPLUG_POLL_MS));
    result = await outcome;
  } catch (error) {
    if (error === STOPPED) result = ended();
    else if (isUnplug(device, error)) result = { code: 'UNPLUGGED' };
    else if (touched) result = { code: 'FAILED', error };
    else throw error;   // an option the pad refuses, or a failure before anything was changed
  } finally {
    timers.forEach(clearTimeout);
    cleanups.forEach((cleanup) => cleanup());
  }
  // A Clear's rewrite of the ink area that is still under way.
  await pending.catch(() => {});

  if (device.isOpen()) {
    if (touched) await restore(device, savedRegions, screens, result);
  } else if (result.code !== 'UNPLUGGED' && result.code !== 'FAILED') {
    result = { code: 'UNPLUGGED' };
  }

  if (result.ok) {
    return new Signature({ strokes, area, display: { width: display.width, height: display.height }, startedAt });
  }
  if (result.code === 'FAILED') throw result.error;
  throw captureError(result);
}

// Writes back every region that differs from what the pad had before, and
// clears what the capture drew. On a pad with screens the clearing comes
// last: it activates the screen the pad shows again, which draws the display
// anew with the regions put back. A pad without screens is cleared by
// borrowing its last region, so there the clearing comes first and that
// region is put back with the others.
async function restore(device, savedRegions, screens, result) {
  try {
    if (!screens) await device.clearScreen();
    const now = await device.getRegions();
    for (let i = 0; i < savedRegions.length; i++) {
      const saved = savedRegions[i];
      if (saved.type === 'UNKNOWN' || (now[i] && sameRegion(now[i], saved))) continue;
      // An unused slot may carry no number of its own; it is written back at its place.
      const regionNumber = saved.regionNumber >= 1 && saved.regionNumber <= savedRegions.length
        ? saved.regionNumber : i + 1;
      await device.setRegion(restorable({ ...saved, regionNumber }));
    }
    if (screens) await device.clearScreen();
  } catch (error) {
    // A failure to restore is the capture's failure, unless it already has one.
    if (!result.error && result.code !== 'UNPLUGGED') {
      result.ok = false;
      result.code = isUnplug(device, error) ? 'UNPLUGGED' : 'FAILED';
      result.error = error;
    }
  }
}

module.exports = { captureSignature, SignatureCaptureError, layout };
