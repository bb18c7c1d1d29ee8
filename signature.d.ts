// Types of require('tovarine-ostrevane/signature').
import type { Device, TextFont } from './index';

/** One pen sample: pad coordinates, and the host time in ms from the signature's first point. */
export interface SignaturePoint {
  x: number;
  y: number;
  t: number;
}

/** A rectangle of the pad's coordinate space. */
export interface SignatureArea {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface SignatureJSON {
  format: 'tovarine-signature';
  version: 1;
  startedAt: string | null;
  area: SignatureArea;
  display: { width: number; height: number };
  strokes: SignaturePoint[][];
}

/** A colour: '#rgb', '#rrggbb', '#rrggbbaa', 'black', 'white' or 'transparent'. */
export type SignatureColor = string;

export class Signature {
  constructor(init: { strokes: SignaturePoint[][]; area: SignatureArea; display: { width: number; height: number };
    startedAt?: string | null });
  readonly strokes: SignaturePoint[][];
  /** The part of the pad's coordinate space the signature was made in (the ink area). */
  readonly area: SignatureArea;
  /** The pad's display size in pixels. */
  readonly display: { width: number; height: number };
  /** Wall-clock time of the first point (ISO 8601), or null. */
  readonly startedAt: string | null;
  readonly pointCount: number;
  /** ms from the first to the last point. */
  readonly duration: number;
  /** Pad coordinates per display pixel. */
  readonly resolution: { x: number; y: number };
  /** SVG in pad coordinates (the viewBox is the area); strokeWidth in pad coordinates. */
  toSVG(options?: { width?: number; height?: number; strokeWidth?: number; color?: SignatureColor;
    background?: SignatureColor | null }): string;
  /**
   * An RGBA PNG of the area (a Buffer in Node); strokeWidth in image pixels, from 0 to 64 (default 3); one side
   * alone keeps the proportions.
   */
  toPNG(options?: { width?: number; height?: number; strokeWidth?: number; color?: SignatureColor;
    background?: SignatureColor }): Uint8Array;
  /** W3C InkML with X, Y and T channels, one trace per stroke. */
  toInkML(): string;
  toJSON(): SignatureJSON;
  static fromJSON(json: string | SignatureJSON): Signature;
}

export type SignatureCaptureCode = 'CANCELLED' | 'TIMEOUT' | 'ABORTED' | 'UNPLUGGED' | 'UNSUPPORTED' | 'BUSY';

/**
 * How a capture ended without a signature; `code` says which way. BUSY: the pad has a capture running already
 * (refused before anything is sent to the pad).
 */
export class SignatureCaptureError extends Error {
  readonly code: SignatureCaptureCode;
}

/** A rectangle of the display in pixels. */
export interface DisplayRect {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

export interface CaptureOptions {
  /**
   * Shown on the pad's first line (default "Please sign below"), in any script: a prompt the pad's built-in font
   * cannot show is drawn in the host's sans-serif font at 10 pixels per em, with fontconfig's fallbacks.
   */
  prompt?: string;
  /** The font for the prompt, as Device.setTextFont takes it; the built-in font is selected again afterwards. */
  font?: TextFont;
  /** Button captions: at most the pad's caption length, characters U+0000 to U+00FF. */
  captions?: { ok?: string; clear?: string; cancel?: string };
  /** The ink area in display pixels (default: between the prompt and the buttons). */
  inkArea?: DisplayRect;
  /** ms until the capture gives up with TIMEOUT; 0 (default) waits for ever. */
  timeout?: number;
  /** Ends the capture with ABORTED, also during its set-up; an abort with a TimeoutError (AbortSignal.timeout()) with TIMEOUT. */
  signal?: AbortSignal;
  /**
   * Called for every pen sample in the ink area, as it arrives; `stroke` is its stroke's index. An exception it
   * throws ends the capture, which rejects with that exception once the pad is put back.
   */
  onPoint?: (point: SignaturePoint & { stroke: number }) => void;
  /** Called once the pad shows the capture. */
  onReady?: (layout: { area: SignatureArea; display: { width: number; height: number }; inkArea: DisplayRect }) => void;
}

/** Anything with the Device methods the capture uses, synchronous or returning promises. */
export type CaptureDevice = Pick<Device, 'isOpen' | 'addInputListener' | 'removeInputListener'> & {
  [K in 'getDisplayInfo' | 'getCoordinateRange' | 'getTextHeight' | 'getRegions' | 'getCapabilities' | 'setRegion' |
    'clearScreen' | 'drawText' | 'setTextFont']:
    (...args: Parameters<Device[K]>) => ReturnType<Device[K]> | Promise<ReturnType<Device[K]>>;
};

/**
 * Shows the prompt, an ink area the pad inks itself, and OK / Clear / Cancel on an open pad; resolves with the
 * Signature on OK (OK with no ink yet is ignored). Cancel, the time-out, the abort and an unplug reject with a
 * SignatureCaptureError, as does a second capture on a pad that has one running (BUSY). The pad's regions are put
 * back in every case the pad is still there; its active screen stays the one it showed.
 */
export function captureSignature(device: CaptureDevice, options?: CaptureOptions): Promise<Signature>;
