// Types of the virtual pad's control client (client.js): synchronous calls,
// each one request line to the launcher's socket and its answer. A refused
// request throws an Error whose message is "virtual pad: " and the server's
// reason.

/** The environment variable that holds the control socket's path. */
export const SOCKET_VARIABLE: 'TOVARINE_VIRTUAL_PAD_SOCKET';

/** One device of the testbed, as `list()` gives it. */
export interface PadInfo {
  index: number;
  /** e.g. "/dev/hidraw0" */
  devnode: string;
  plugged: boolean;
  vendorId: number;
  productId: number;
  bus: 'usb' | 'i2c';
}

/** A point of a stroke, in digitizer coordinates. */
export interface StrokePoint {
  x: number;
  y: number;
  /** The region number the pad reports with the point (default 0). */
  region?: number;
}

/** One report the pad received, as `log()` gives it. */
export interface LoggedReport {
  direction: 'get' | 'set' | 'output';
  reportId: number;
  /** The report's bytes, report ID first (a Buffer in Node). */
  bytes: Uint8Array;
  /** The errno the transfer failed with, or 0. */
  error: number;
}

/** Bytes of a report: a Buffer or another typed array, or an array of byte values. */
export type ReportBytes = Uint8Array | ArrayLike<number>;

export class VirtualPad {
  /** The socket's path; TOVARINE_VIRTUAL_PAD_SOCKET when not given (throws when that is not set). */
  constructor(socketPath?: string);
  readonly socketPath: string;

  /** Sends one request line; returns the payload after "ok" and throws on "error ...". */
  command(line: string): string;
  list(): PadInfo[];
  plug(pad: number): void;
  unplug(pad: number): void;
  /** One raw input report; true when every open descriptor took it, false when it was dropped. */
  inject(pad: number, bytes: ReportBytes): boolean;
  /** Extended-coordinate reports of one stroke at `rate` reports per second (0: at once); returns how many were queued. */
  stroke(pad: number, points: readonly StrokePoint[], rate?: number): number;
  /** Busy flag `bit` (0 to 5) for the next `polls` status reads; -1 for ever, 0 clears it. */
  busy(pad: number, bit: number, polls: number): void;
  initializing(pad: number, polls: number, milliseconds?: number): void;
  /** The next transfers of `reportId` in that direction fail with errno `error`. */
  fault(pad: number, direction: 'get' | 'set' | 'both', reportId: number | string, error: number): void;
  faultClear(pad: number): void;
  image(pad: number, reportId: number | string, bytes: ReportBytes): void;
  imageClear(pad: number, reportId: number | string): void;
  /** Sets a model field (`<report>.<field>`, see README.md). */
  field(pad: number, name: string, value: string | number): void;
  fieldGet(pad: number, name: string): string;
  log(pad: number): LoggedReport[];
  logClear(pad: number): void;
  /** Writes the display: PNG when `file` ends in .png, else BMP. Throws for a display of no pixels. */
  snapshot(pad: number, file: string): void;
  /** Touches a region (its number or a button's caption) as a button press; returns the reports queued. */
  press(pad: number, region: number | string): number;
  /** Starts playing a scenario file (checked first). */
  scenario(file: string): void;
  /** Waits for every scenario started; throws with the first one's failure. */
  scenarioWait(): void;
  close(): void;
}

/** A client of the socket at `socketPath`, or of TOVARINE_VIRTUAL_PAD_SOCKET's. */
export function connect(socketPath?: string): VirtualPad;
