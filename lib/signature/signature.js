// A captured signature: the pen strokes in the pad's own coordinates, each
// point with its host time, and exports to SVG, PNG, InkML and JSON.
'use strict';
const { encodePng } = require('./png.js');
const { rasterizeStrokes, parseColor } = require('./raster.js');

const FORMAT = 'tovarine-signature';
const VERSION = 1;
// The widest pen of a PNG, in image pixels: each segment costs the rows its
// pen spans, and a pen much wider than a signature's line only paints the
// image over.
const MAX_PNG_STROKE_WIDTH = 64;

function fail(message) {
  throw new TypeError(`Signature: ${message}`);
}

function finiteNumber(value, what) {
  if (typeof value !== 'number' || !Number.isFinite(value)) fail(`${what} must be a finite number`);
  return value;
}

// Coordinates and times: beyond the safe integers a value has no exact
// neighbours, and its rounding for SVG and InkML overflows to "Infinity".
function coordinate(value, what) {
  if (Math.abs(finiteNumber(value, what)) > Number.MAX_SAFE_INTEGER) {
    fail(`${what} must lie between -${Number.MAX_SAFE_INTEGER} and ${Number.MAX_SAFE_INTEGER}`);
  }
  return value;
}

// A date, or a date and time, in the ISO 8601 form that toISOString() gives
// (the zone may be an offset or left out): nothing else may reach the XML.
const ISO_TIME = /^(?:\d{4}|[+-]\d{6})-\d{2}-\d{2}(?:T\d{2}:\d{2}(?::\d{2}(?:\.\d{1,9})?)?(?:Z|[+-]\d{2}:\d{2})?)?$/;

function positiveInteger(value, what) {
  if (!Number.isInteger(value) || value <= 0 || value > 16384) fail(`${what} must be an integer from 1 to 16384`);
  return value;
}

function checkRect(rect, what) {
  if (!rect || typeof rect !== 'object') fail(`${what} must be an object`);
  const out = {
    x: coordinate(rect.x, `${what}.x`),
    y: coordinate(rect.y, `${what}.y`),
    width: coordinate(rect.width, `${what}.width`),
    height: coordinate(rect.height, `${what}.height`),
  };
  if (out.width <= 0 || out.height <= 0) fail(`${what} must have a positive width and height`);
  return out;
}

function checkStrokes(strokes) {
  if (!Array.isArray(strokes)) fail('strokes must be an array of strokes');
  return strokes.map((stroke, i) => {
    if (!Array.isArray(stroke)) fail(`stroke ${i} must be an array of points`);
    return stroke.map((point, j) => {
      if (!point || typeof point !== 'object') fail(`point ${j} of stroke ${i} must be an object`);
      return {
        x: coordinate(point.x, `x of point ${j} of stroke ${i}`),
        y: coordinate(point.y, `y of point ${j} of stroke ${i}`),
        t: coordinate(point.t, `t of point ${j} of stroke ${i}`),
      };
    });
  });
}

const xmlEscape = (text) => String(text).replace(/[<>&"']/g, (c) => `&#${c.charCodeAt(0)};`);
const round = (value) => Math.round(value * 100) / 100;

class Signature {
  // strokes: [[{x, y, t}]] in pad coordinates, t in ms from the first point.
  // area: the rectangle of the pad's coordinate space the signature was made
  // in (the ink area), {x, y, width, height} in pad coordinates.
  // display: {width, height} of the pad's display in pixels.
  // startedAt: the wall-clock time of the first point, an ISO 8601 string.
  constructor({ strokes, area, display, startedAt = null } = {}) {
    this.strokes = checkStrokes(strokes);
    this.area = checkRect(area, 'area');
    if (!display || typeof display !== 'object') fail('display must be an object');
    this.display = {
      width: positiveInteger(display.width, 'display.width'),
      height: positiveInteger(display.height, 'display.height'),
    };
    if (startedAt !== null && (typeof startedAt !== 'string' || !ISO_TIME.test(startedAt) ||
        Number.isNaN(Date.parse(startedAt)))) {
      fail('startedAt must be an ISO 8601 time or null');
    }
    this.startedAt = startedAt;
  }

  get pointCount() {
    return this.strokes.reduce((sum, stroke) => sum + stroke.length, 0);
  }

  // The time from the first to the last point, in ms.
  get duration() {
    const last = this.strokes.findLast((stroke) => stroke.length);
    return last ? last[last.length - 1].t : 0;
  }

  // Pad coordinates per display pixel along each axis.
  get resolution() {
    return {
      x: this.area.width / this.display.width,
      y: this.area.height / this.display.height,
    };
  }

  // An image size for the area: the requested one, or one side derived from
  // the other so the signature keeps its proportions.
  imageSize({ width, height } = {}) {
    const aspect = this.area.width / this.area.height;
    if (width === undefined && height === undefined) width = 600;
    if (width === undefined) width = Math.max(1, Math.round(positiveInteger(height, 'height') * aspect));
    if (height === undefined) height = Math.max(1, Math.round(positiveInteger(width, 'width') / aspect));
    return { width: positiveInteger(width, 'width'), height: positiveInteger(height, 'height') };
  }

  // An SVG document in the pad's coordinates (the viewBox is the area);
  // `strokeWidth` is in pad coordinates.
  toSVG({ width, height, strokeWidth, color = '#000000', background = null } = {}) {
    const size = this.imageSize({ width, height });
    const { x, y, width: w, height: h } = this.area;
    const penWidth = strokeWidth === undefined ? Math.max(w / size.width, h / size.height) * 3
      : coordinate(strokeWidth, 'strokeWidth');
    if (penWidth < 0) fail('strokeWidth must not be negative');
    parseColor(color, 'color');
    const paths = this.strokes.filter((stroke) => stroke.length).map((stroke) => {
      const d = stroke.map((p, i) => `${i === 0 ? 'M' : 'L'}${round(p.x)} ${round(p.y)}`).join(' ');
      // A single point is drawn as a dot by the round cap of a zero-length line.
      return `    <path d="${stroke.length === 1 ? `${d} l0 0` : d}"/>`;
    });
    const lines = [
      '<?xml version="1.0" encoding="UTF-8"?>',
      `<svg xmlns="http://www.w3.org/2000/svg" width="${size.width}" height="${size.height}" ` +
        `viewBox="${x} ${y} ${w} ${h}" preserveAspectRatio="xMidYMid meet">`,
    ];
    if (background !== null) {
      parseColor(background, 'background');
      lines.push(`  <rect x="${x}" y="${y}" width="${w}" height="${h}" fill="${xmlEscape(background)}"/>`);
    }
    lines.push(`  <g fill="none" stroke="${xmlEscape(color)}" stroke-width="${round(penWidth)}" ` +
      'stroke-linecap="round" stroke-linejoin="round">', ...paths, '  </g>', '</svg>', '');
    return lines.join('\n');
  }

  // A PNG image (Buffer) of the area; `strokeWidth` is in image pixels,
  // `background` a colour or 'transparent'.
  toPNG({ width, height, strokeWidth = 3, color = '#000000', background = '#ffffff' } = {}) {
    const size = this.imageSize({ width, height });
    if (typeof strokeWidth !== 'number' || !(strokeWidth >= 0 && strokeWidth <= MAX_PNG_STROKE_WIDTH)) {
      fail(`strokeWidth must be a number of image pixels from 0 to ${MAX_PNG_STROKE_WIDTH}`);
    }
    const rgba = rasterizeStrokes(this.strokes, this.area, size, {
      strokeWidth,
      color: parseColor(color, 'color'),
      background: parseColor(background, 'background'),
    });
    return encodePng(size.width, size.height, rgba);
  }

  // The W3C Ink Markup Language: one trace per stroke with X, Y (pad
  // coordinates) and T (ms from the first point) channels.
  toInkML() {
    const { x, y, width, height } = this.area;
    const resolution = this.resolution;
    const timestamp = this.startedAt === null ? ''
      : `\n      <timestamp xml:id="start" timeString="${xmlEscape(this.startedAt)}"/>`;
    const traces = this.strokes.filter((stroke) => stroke.length).map((stroke, i) =>
      `  <trace xml:id="stroke${i}" contextRef="#padContext">` +
      stroke.map((p) => `${round(p.x)} ${round(p.y)} ${round(p.t)}`).join(', ') + '</trace>');
    return [
      '<?xml version="1.0" encoding="UTF-8"?>',
      '<ink xmlns="http://www.w3.org/2003/InkML">',
      '  <definitions>',
      '    <context xml:id="padContext">',
      '      <inkSource xml:id="pad">',
      '        <traceFormat>',
      `          <channel name="X" type="decimal" min="${x}" max="${x + width}" units="dev"/>`,
      `          <channel name="Y" type="decimal" min="${y}" max="${y + height}" units="dev"/>`,
      `          <channel name="T" type="decimal" min="0" units="ms"${this.startedAt === null ? '' : ' respectTo="#start"'}/>`,
      '        </traceFormat>',
      '        <channelProperties>',
      // The pad's resolution, as pad coordinates per pixel of its display.
      `          <channelProperty channel="X" name="resolution" value="${round(resolution.x)}" units="1/dev"/>`,
      `          <channelProperty channel="Y" name="resolution" value="${round(resolution.y)}" units="1/dev"/>`,
      '        </channelProperties>',
      `        <activeArea width="${this.display.width}" height="${this.display.height}" units="dev"/>`,
      `      </inkSource>${timestamp}`,
      '    </context>',
      '  </definitions>',
      ...traces,
      '</ink>',
      '',
    ].join('\n');
  }

  toJSON() {
    return {
      format: FORMAT,
      version: VERSION,
      startedAt: this.startedAt,
      area: { ...this.area },
      display: { ...this.display },
      strokes: this.strokes.map((stroke) => stroke.map((p) => ({ x: p.x, y: p.y, t: p.t }))),
    };
  }

  // From what toJSON() gave (the object or its JSON text).
  static fromJSON(json) {
    let data = json;
    if (typeof json === 'string') {
      try { data = JSON.parse(json); } catch (error) { fail(`not JSON: ${error.message}`); }
    }
    if (!data || typeof data !== 'object' || data.format !== FORMAT) fail(`not a ${FORMAT} object`);
    if (data.version !== VERSION) fail(`version ${data.version} is not supported (this is version ${VERSION})`);
    return new Signature(data);
  }
}

module.exports = { Signature };
