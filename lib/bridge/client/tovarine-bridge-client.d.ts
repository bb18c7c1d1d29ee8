// Types of tovarine-bridge-client.js, the browser client of tovarine-bridge.

export const PROTOCOL_VERSION: 1;
export const DEFAULT_URL: 'ws://127.0.0.1:8787';

export type BridgeErrorCode =
  | 'BRIDGE_UNAVAILABLE' | 'PERMISSION_REQUIRED' | 'ORIGIN_NOT_ALLOWED' | 'TOKEN_REQUIRED' | 'TOKEN_REFUSED'
  | 'CONNECTION' | 'BAD_MESSAGE' | 'TOO_LARGE' | 'UNKNOWN_TYPE' | 'BAD_ARGUMENT' | 'HELLO_FIRST'
  | 'PROTOCOL_VERSION' | 'NO_SUCH_PAD' | 'PAD_IN_USE' | 'ALREADY_OPEN' | 'NOT_OPEN' | 'BUSY' | 'NO_CAPTURE'
  | 'CANCELLED' | 'TIMEOUT' | 'ABORTED' | 'UNPLUGGED' | 'PAD_ERROR';

export class BridgeError extends Error {
  readonly code: BridgeErrorCode;
}

export interface BridgePad {
  path: string;
  model: string;
  manufacturer: string;
  vendorId: number;
  productId: number;
  /** Another page has it open. */
  inUse: boolean;
  /** This page has it open. */
  yours: boolean;
}

export interface BridgePoint {
  x: number;
  y: number;
  t: number;
  stroke: number;
}

export interface CaptureResult {
  signature: {
    format: 'tovarine-signature';
    version: 1;
    startedAt: string | null;
    area: { x: number; y: number; width: number; height: number };
    display: { width: number; height: number };
    strokes: Array<Array<{ x: number; y: number; t: number }>>;
  };
  svg: string;
  /** base64 */
  png: string;
}

export interface HotplugMessage {
  type: 'hotplug';
  event: { type: 'ATTACHED' | 'DETACHED' | 'UNKNOWN'; path: string };
}

export interface InputMessage {
  type: 'input';
  path: string;
  event: { type: string; [key: string]: unknown };
}

/** The browser's Local Network Access permission for this page; null where it is not asked for. */
export type PermissionState = 'granted' | 'prompt' | 'denied' | null;

export interface ConnectOptions {
  /** The bridge's token, when it runs with --token-file. */
  token?: string;
  /** ms to wait for the socket to open; by default as long as the browser's prompt is up. */
  timeout?: number;
}

export class TovarineBridge extends EventTarget {
  static permissionState(url?: string): Promise<PermissionState>;
  static connect(url?: string, options?: ConnectOptions): Promise<TovarineBridge>;
  readonly info: { protocol: number; bridge: string };
  list(): Promise<BridgePad[]>;
  open(path: string): Promise<{ path: string }>;
  close(path: string): Promise<null>;
  identity(path: string): Promise<Record<string, unknown>>;
  clearScreen(path: string): Promise<null>;
  drawText(path: string, text: string, x: number, y: number,
    options?: { alignment?: 'LEFT' | 'CENTER' | 'RIGHT'; invert?: boolean }): Promise<null>;
  captureSignature(path: string, options?: {
    prompt?: string; captions?: { ok?: string; clear?: string; cancel?: string }; timeout?: number; pngWidth?: number;
    onPoint?: (point: BridgePoint) => void;
    onReady?: (layout: { area: CaptureResult['signature']['area']; display: { width: number; height: number } }) => void;
  }): Promise<CaptureResult>;
  cancelCapture(path: string): Promise<null>;
  disconnect(): void;
  addEventListener(type: 'hotplug', listener: (event: CustomEvent<HotplugMessage>) => void): void;
  addEventListener(type: 'input', listener: (event: CustomEvent<InputMessage>) => void): void;
  addEventListener(type: 'close', listener: (event: Event) => void): void;
}

export function pngBlob(result: CaptureResult): Blob;
