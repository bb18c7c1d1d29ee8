// Types of the tovarine-ostrevane addon: DeviceManager, Device and the
// objects their listeners receive.

export interface HotplugEvent {
  type: 'ATTACHED' | 'DETACHED' | 'UNKNOWN';
  /** The hidraw node, e.g. "/dev/hidraw0". Any HID device, not only pads. */
  path: string;
}

export type HotplugListener = (event: HotplugEvent) => void;

export interface SampleInfo {
  /** The pen switch: true while the pen or finger touches. */
  down: boolean;
  /** The data-source bits: 0 or 16. */
  dataSource: number;
  reserved1: number;
  reserved2: number;
}

export interface RegionColor {
  red: number;
  green: number;
  blue: number;
  alpha: number;
}

interface RegionBase {
  regionNumber: number;
  acceptTouch: boolean;
  decode: boolean;
  visible: boolean;
  inUse: boolean;
  hasFrame: boolean;
  reserved1: number;
  reserved2: number;
  x1: number;
  x2: number;
  y1: number;
  y2: number;
  colorForeground: RegionColor;
  colorBackground: RegionColor;
}

export interface ContainerRegion extends RegionBase {
  type: 'CONTAINER';
  /** 0 or 1. */
  inkEnable: number;
  containerReserved1: number;
  containerReserved2: number;
  containerReserved3: number;
}

export interface ButtonRegion extends RegionBase {
  type: 'BUTTON';
  parent: number;
  enable: boolean;
  highlightOnSelect: boolean;
  clearOnSelect: boolean;
  buttonReserved: number;
  caption: string;
}

export interface LineRegion extends RegionBase {
  type: 'LINE';
  parent: number;
  width: number;
  lineReserved: number;
}

export interface EmptyRegion extends RegionBase {
  type: 'NULL' | 'UNKNOWN';
}

export type Region = ContainerRegion | ButtonRegion | LineRegion | EmptyRegion;

export interface CoordinateEvent {
  type: 'Coordinate';
  x: number;
  y: number;
  sampleInfo: SampleInfo;
}

export interface ExtendedCoordinateEvent {
  type: 'ExtendedCoordinate';
  x: number;
  y: number;
  /** The region number under the sample, 0 for none. */
  region: number;
  sampleInfo: SampleInfo;
}

export interface ButtonEvent {
  type: 'ButtonDown' | 'ButtonMove' | 'ButtonUp' | 'ButtonPress';
  x: number;
  y: number;
  region: Region;
}

export type CardTrackStatus = 'Valid' | 'ParityError' | 'UnknownFormat' | 'Corrupt' | 'Unknown';

export interface MagCardDataEvent {
  type: 'MagCardData';
  format: 'Financial' | 'Identification' | 'Unknown';
  track1Status: CardTrackStatus;
  track2Status: CardTrackStatus;
  track3Status: CardTrackStatus;
  track1: string;
  track2: string;
  track3: string;
}

export interface AdcValuesEvent {
  type: 'AdcValues';
}

export interface DebugCoordinateEvent {
  type: 'DebugCoordinate';
}

export type InputEvent =
  | CoordinateEvent
  | ExtendedCoordinateEvent
  | ButtonEvent
  | MagCardDataEvent
  | AdcValuesEvent
  | DebugCoordinateEvent;

export type InputListener = (event: InputEvent) => void;

/** One attached pad. Get them from DeviceManager.getAttachedDevices(). */
export interface Device {
  readonly path: string;
  readonly model: string;
  readonly manufacturer: string;
  readonly vendorId: number;
  readonly productId: number;

  /** Opens the pad and starts its input; throws the library's reason on failure. */
  open(): void;
  /** Ends the pad's input and closes it. */
  close(): void;
  isOpen(): boolean;
  isButtonDown(): boolean;
  addInputListener(listener: InputListener): void;
  removeInputListener(listener: InputListener): void;
  /** "REAL" for the Linux driver. */
  getDriverName(): string;
  /** Clears the pad's own error state. */
  clearLastError(): void;
}

/** A Device made here wraps no pad: each of its methods throws. */
export interface DeviceConstructor {
  new (): Device;
  (): Device;
  readonly prototype: Device;
}
export declare const Device: DeviceConstructor;

/** The entry point. All DeviceManager objects share one library and one listener list. */
export interface DeviceManager {
  getAttachedDevices(): Device[];
  addDeviceListener(listener: HotplugListener): void;
  removeDeviceListener(listener: HotplugListener): void;
  getWrapperVersion(): string;
  getWrapperVersionMajor(): number;
  getWrapperVersionMinor(): number;
  getWrapperVersionRelease(): number;
  getWrapperBuildDate(): string;
  getLibraryVersion(): string;
  getLibraryVersionMajor(): number;
  getLibraryVersionMinor(): number;
  getLibraryVersionRelease(): number;
  getLibraryBuildDate(): string;
  /** Ends the library for every DeviceManager; close open pads first. */
  destroy(): void;
}

/** Calling DeviceManager without `new` also gives an instance. */
export interface DeviceManagerConstructor {
  new (): DeviceManager;
  (): DeviceManager;
  readonly prototype: DeviceManager;
}
export declare const DeviceManager: DeviceManagerConstructor;
