// Types of the tovarine-ostrevane addon: DeviceManager, Device and the
// objects their listeners receive, and the same two classes of the promise
// API (tovarine-ostrevane/promises, declared in promises.d.ts from the
// types at the end of this file).

/**
 * The `code` of every Error the addon, the promise API, the capture and the bridge client raise (README, "Errors").
 * The message stays the library's own text; the code says what happened.
 */
export type TovarineErrorCode =
  /** The pad is not open: never opened, or closed (the message may still be a transfer's text). */
  | 'ERR_TOVARINE_NOT_OPEN'
  /** open() of a pad that is open. */
  | 'ERR_TOVARINE_ALREADY_OPEN'
  /** The pad went away: unplugged while open, or its node is gone. */
  | 'ERR_TOVARINE_UNPLUGGED'
  /** The pad's firmware stayed busy: the interlock timed out, or an open failed after the initialisation wait gave up. */
  | 'ERR_TOVARINE_BUSY'
  /** A report the pad's descriptor does not declare. */
  | 'ERR_TOVARINE_UNSUPPORTED'
  /** A system call failed: see `errno` and `syscall`. */
  | 'ERR_TOVARINE_IO'
  /** An argument was refused, by the binding or by the library. */
  | 'ERR_TOVARINE_INVALID_ARGUMENT'
  /** The call was aborted (its AbortSignal, or close() during its wait); the Error's name is "AbortError". */
  | 'ERR_TOVARINE_ABORTED'
  /** DeviceManager.destroy() ended the call's wait, or came before the call could run. */
  | 'ERR_TOVARINE_DESTROYED'
  /** Any other failure. */
  | 'ERR_TOVARINE_FAILED';

/** An Error of the addon. */
export interface TovarineError extends Error {
  code: TovarineErrorCode;
  /** For ERR_TOVARINE_IO (and an ERR_TOVARINE_UNPLUGGED from a system call): the errno, e.g. 5 for EIO. */
  errno?: number;
  /** For the same: the system call that failed, e.g. "ioctl" or "open". */
  syscall?: string;
}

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
  /**
   * At most 100 characters, stored one byte each: only U+0000 to U+00FF (a
   * character above U+00FF throws, naming it, and nothing is sent).
   */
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

/** The second argument of a listener added with `{ hostTime: true }`. */
export interface InputDetails {
  /**
   * When the reader read the report: milliseconds on the clock of `performance.now()`, so a value
   * taken before an action and one taken after its input arrived bracket it.
   */
  hostTime: number;
}

export type TimedInputListener = (event: InputEvent, details: InputDetails) => void;

export interface InputListenerOptions {
  /** Call the listener with a second argument, `{ hostTime }`. */
  hostTime?: boolean;
}

// ---- identity, status and drawing ----

/** Enumeration values outside the known list read "UNKNOWN". */
export type DisplayIdName = 'NONE' | '240X64_1X5_BLACKWHITE' | '240X64_1X5_GRAYSCALE' | 'UNKNOWN';
export type MagReaderName = 'NONE' | 'HID' | 'KEYBOARD_BASIC' | 'KEYBOARD_PREAMBLE' | 'UNKNOWN';
export type SupportedReportName = 'HID' | 'MOUSE' | 'PEN' | 'TOUCH' | 'KEYBOARD';
export type CoordinateModeName = 'STREAMING' | 'BUFFERING' | 'COMPRESSION' | 'THROTTLING';
export type AcquisitionModeName = 'TOUCH' | 'PEN' | 'AUTOTOUCH' | 'COMMAND' | 'UNKNOWN';
export type ContactModeName = 'SINGLE' | 'SINGLELIFTOFF' | 'STREAM' | 'STREAMLIFTOFF' | 'CONTINUOUS' | 'UNKNOWN';
export type CalibrationPointName = 'CENTER' | 'UPPERLEFT' | 'LOWERLEFT' | 'LOWERRIGHT' | 'UPPERRIGHT' | 'UNKNOWN';
export type PowerStateName = 'NORMAL' | 'POWERDOWN' | 'STANDBY' | 'UNKNOWN';
/** The whole string is compared, case included; any other string draws left-aligned. */
export type TextAlignment = 'LEFT' | 'RIGHT' | 'CENTER';

/**
 * A font of the host for setTextFont: a font file (its first face), or an installed family as fontconfig names
 * it (`fc-list : family`), or "sans-serif", "serif", "monospace"; `size` in whole pixels per em, 4 to 255.
 */
export type TextFont = { file: string; family?: undefined; size: number } |
  { family: string; file?: undefined; size: number };

export interface Capabilities {
  displayId: DisplayIdName;
  magReaderId: MagReaderName;
  /** One name per set bit, in bit order. */
  supportedReports: SupportedReportName[];
  coordinateModes: CoordinateModeName[];
  brightnessLevels: number;
  contrastLevels: number;
  colorDepth: number;
  displayWidth: number;
  displayHeight: number;
  digitizerWidth: number;
  digitizerHeight: number;
  coordinateXMin: number;
  coordinateXMax: number;
  coordinateYMin: number;
  coordinateYMax: number;
  calibrationXMin: number;
  calibrationXMax: number;
  calibrationYMin: number;
  calibrationYMax: number;
  reserved4: number;
  reserved5: number;
  reserved6: number;
  reserved7: number;
  supportsScreensResources: boolean;
  reserved9: number;
  reserved10: number;
  reserved11: number;
  reserved12: number;
  reserved13: number;
  reserved14: number;
}

export interface DisplayInfo {
  width: number;
  height: number;
  colorDepth: number;
  textWidth: number;
  textHeight: number;
  regionCount: number;
  maxCaptionLength: number;
}

/** Decoded from binary-coded decimal. */
export interface VersionInfo {
  firmwareMajor: number;
  firmwareMinor: number;
  firmwareRelease: number;
  kernelMajor: number;
  kernelMinor: number;
  kernelRelease: number;
  asicSignature: number;
}

export interface CoordinateRange {
  xMin: number;
  xMax: number;
  yMin: number;
  yMax: number;
}

export interface OperatingModes {
  /** At most one entry. */
  supportedModes: Array<'PEN' | 'AUTOTOUCH'>;
  reserved: number;
  acquisitionMode: AcquisitionModeName;
  penMode: ContactModeName;
  touchMode: ContactModeName;
}

export interface DeviceStatus {
  isInitializing: boolean;
  isIdle: boolean;
  calibrationRequired: boolean;
  isCalibrating: boolean;
  reserved1: number;
  reserved2: number;
  lastError: number;
  errorInfo: string;
}

export interface CalibrationState {
  calibrationMode: boolean;
  point: CalibrationPointName;
}

/** One rectangle of pixels, sent as given (16-bit fields and bytes keep their low bits). */
export interface DisplayChunk {
  x: number;
  y: number;
  width: number;
  height: number;
  bitsPerPixel: number;
  /** Exactly 2039 numbers (each keeps its low 8 bits), or 2039 bytes as a Buffer or Uint8Array. */
  graphic: number[] | Uint8Array;
}

// ---- settings, commands and firmware ----

export type OutputModeName = 'REAL_TIME' | 'TRANSMIT_ON_CONFIRM' | 'TRANSMIT_ON_HOST_COMMAND';
export type CompressionName = 'UNCOMPRESSED_LORES' | 'COMPRESSED_LORES' | 'UNCOMPRESSED_HIRES' | 'COMPRESSED_HIRES';
export type RunModeName =
  | 'COMMAND' | 'TOUCH' | 'PEN' | 'AUTOTOUCH' | 'TOUCHSINGLE' | 'TOUCHSTREAM' | 'PENSINGLE' | 'PENSTREAM'
  | 'PENCONTINUOUS';
export type StartupModeName = 'TOUCH' | 'PEN' | 'AUTOTOUCH' | 'COMMAND';

/** Setters take every number as is: a value wider than its field is cut to the field's bits. */
export interface DisplaySettings {
  brightness: number;
  contrast: number;
  red: number;
  green: number;
  blue: number;
  /** Tells the pad what to do with the settings. */
  setCommand: number;
}

export interface DeviceConfiguration {
  deviceMode: boolean;
  deviceId: number;
}

/** What setDeviceConfiguration takes: the mode as a number. */
export interface DeviceConfigurationSettings {
  deviceMode: number;
  deviceId: number;
}

export interface FrequencyAmplitude {
  frequency: number;
  penAmplitude: number;
  touchAmplitude: number;
}

/** What setFrequencyAmplitude takes: the touch amplitude is touchAmplitudeValue. */
export interface FrequencyAmplitudeSettings {
  frequency: number;
  penAmplitude: number;
  touchAmplitudeValue: number;
}

export interface GeneralParameters {
  xyOutputEnable: boolean;
  adcOutputEnable: boolean;
  mapCoordinates: boolean;
  channelLockEnable: boolean;
  channelLockNumber: number;
  reserved: number;
  cornerLowerLeft: number;
  cornerUpperLeft: number;
  cornerLowerRight: number;
  cornerUpperRight: number;
  samples: number;
  filterFrequency: number;
}

export interface AsicRegisterWrite {
  registerId: number;
  registerValue: number;
}

interface PenParameterValues {
  proximity: number;
  autoPenThreshold: number;
  autoTouchThreshold: number;
  adcAverage: number;
  coordinateAverage: number;
  offsetInterval: number;
  debouncePreDown: number;
  debouncePostDown: number;
  debouncePreUp: number;
  debouncePostUp: number;
  reserved1: number;
  offsetCorrectionEnable: boolean;
  reserved2: number;
  interruptRate: number;
}

export interface PenParameters extends PenParameterValues {
  errorCorrectionEnable: boolean;
  tipInverted: boolean;
  reserved3: boolean;
}

/** What setPenParameters takes: only offsetCorrectionEnable is a boolean. */
export interface PenParameterSettings extends PenParameterValues {
  errorCorrectionEnable: number;
  tipInverted: number;
  reserved3: number;
}

export interface TouchParameters {
  adcAverage: number;
  coordinateAverage: number;
  slopeDown: number;
  slopeLiftoff: number;
  slopeMinimum: number;
  pressureSingle: number;
  pressureMultiple: number;
  gain: number;
  errorCorrectionEnable: boolean;
  reserved: number;
  scaleX: number;
  offsetX: number;
  scaleY: number;
  offsetY: number;
}

export interface OutputConfiguration {
  /** The low 32 bits of the pad's bit set, signed. */
  outputReport: number;
  outputMode: OutputModeName | 'UNKNOWN';
  compression: CompressionName;
  packetsPerSecond: number;
  saveAsDefault: number;
  loadFactorySettings: number;
}

/** The two requests are numbers: non-zero asks the pad to save, or to load its factory settings. */
export interface OutputConfigurationSettings {
  outputReport: number;
  outputMode: OutputModeName;
  compression: CompressionName;
  packetsPerSecond: number;
  saveAsDefault: number;
  loadFactorySettings: number;
}

export interface PeripheralConfiguration {
  magCardOutput: number;
  saveAsDefault: number;
  loadFactorySettings: number;
}

/** The eight 64-bit coefficients are 32-bit signed values on the pad. */
export interface CalibrationData {
  calibrationType: number;
  isCalibrated: boolean;
  rotationScale: number;
  localMultiplierScale: number;
  hostMultiplierScale: number;
  rotationSinScaled: number;
  rotationCosScaled: number;
  localWidthCalibrated: number;
  localHeightCalibrated: number;
  localXMultiplierScaled: number;
  localXOffset: number;
  localYMultiplierScaled: number;
  localYOffset: number;
  hostXMultiplierScaled: number;
  hostXOffset: number;
  hostYMultiplierScaled: number;
  hostYOffset: number;
}

/** One 128-byte page of a firmware image at its address, with its checksum. */
export interface FirmwarePage {
  address: number;
  /** The top address byte minus the three others and every data byte, modulo 256. */
  checksum: number;
  /** Exactly 128 numbers. */
  data: number[];
}

// ---- regions, screens and resources ---------------------------------------

type Without<T, K extends keyof T> = Pick<T, Exclude<keyof T, K>>;

/** A region as setRegion takes it: inkEnable is a boolean here, and UNKNOWN is no type to write. */
export type RegionSettings =
  | (Without<ContainerRegion, 'inkEnable'> & { inkEnable: boolean })
  | ButtonRegion
  | LineRegion
  | (RegionBase & { type: 'NULL' });

export interface RegionUpdate {
  regionNumber: number;
  functionEnable: boolean;
  visible: boolean;
  reserved1: number;
  reserved2: number;
  colorForeground: RegionColor;
}

export type HorizontalJustification = 'LEFT' | 'RIGHT' | 'CENTER';
export type VerticalJustification = 'TOP' | 'BOTTOM' | 'CENTER';

interface DeviceRegionBase {
  regionNumber: number;
  acceptTouch: boolean;
  decode: boolean;
  hasFrame: boolean;
  outputToHost: boolean;
  reserved1: number; reserved2: number; reserved3: number; reserved4: number; reserved5: number;
  reserved6: number; reserved7: number; reserved8: number; reserved9: number;
  x1: number;
  x2: number;
  y1: number;
  y2: number;
  colorForeground: RegionColor;
  colorBackground: RegionColor;
}

export interface DeviceContainerRegion extends DeviceRegionBase {
  type: 'CONTAINER';
  /** 0 or 1 when read; setDeviceRegion takes a boolean. */
  inkEnable: number;
  inkWidth: number;
  containerReserved1: number;
  containerReserved2: number;
}

export interface DeviceLineRegion extends DeviceRegionBase {
  type: 'LINE';
  width: number;
  lineReserved1: number;
  lineReserved2: number;
  lineReserved3: number;
}

interface DeviceButtonBase extends DeviceRegionBase {
  type: 'BUTTON';
  enable: boolean;
  highlightOnSelect: boolean;
  clearOnSelect: boolean;
  confirmOnSelect: boolean;
  buttonReserved1: number;
  buttonReserved2: number;
  buttonReserved3: number;
}

/** A button that shows two stored resources. */
export interface DeviceResourceButtonRegion extends DeviceButtonBase {
  useResource: true;
  resourceNormal: number;
  resourceSelected: number;
}

/**
 * A button that shows its caption: at most 100 characters, stored one byte each, so only U+0000 to U+00FF (a
 * character above U+00FF throws, naming it, and nothing is sent).
 */
export interface DeviceCaptionButtonRegion extends DeviceButtonBase {
  useResource: false;
  caption: string;
}

export interface DeviceGraphicRegion extends DeviceRegionBase {
  type: 'GRAPHIC';
  graphicResource: number;
  graphicReserved1: number;
  graphicReserved2: number;
  horizontalJustification: HorizontalJustification;
  verticalJustification: VerticalJustification;
}

export interface DeviceTextRegion extends DeviceRegionBase {
  type: 'TEXT';
  textResource: number;
  textReserved1: number;
  fontNumber: number;
  horizontalJustification: HorizontalJustification;
  verticalJustification: VerticalJustification;
}

export interface DeviceEmptyRegion extends DeviceRegionBase {
  type: 'NULL' | 'UNKNOWN';
}

export type DeviceRegion =
  | DeviceContainerRegion
  | DeviceLineRegion
  | DeviceResourceButtonRegion
  | DeviceCaptionButtonRegion
  | DeviceGraphicRegion
  | DeviceTextRegion
  | DeviceEmptyRegion;

/** A device region as setDeviceRegion takes it. */
export type DeviceRegionSettings =
  | (Without<DeviceContainerRegion, 'inkEnable'> & { inkEnable: boolean })
  | DeviceLineRegion
  | DeviceResourceButtonRegion
  | DeviceCaptionButtonRegion
  | DeviceGraphicRegion
  | DeviceTextRegion
  | (DeviceRegionBase & { type: 'NULL' });

export interface ScreenRegionInfo {
  screenCount: number;
  regionCount: number;
  regionsPerScreen: number;
  resourceCount: number;
  captionLength: number;
  textRegionLength: number;
  textWidth: number;
  textHeight: number;
  reserved1: number; reserved2: number; reserved3: number; reserved4: number; reserved5: number;
  reserved6: number; reserved7: number; reserved8: number; reserved9: number; reserved10: number;
  reserved11: number; reserved12: number; reserved13: number; reserved14: number; reserved15: number;
  reserved16: number;
}

export interface Screen {
  number: number;
  resetTimeoutOnActivity: boolean;
  reserved1: number; reserved2: number; reserved3: number; reserved4: number; reserved5: number;
  reserved6: number; reserved7: number; reserved8: number; reserved9: number; reserved10: number;
  reserved11: number; reserved12: number; reserved13: number; reserved14: number;
  timeout: number;
  timeoutScreenNext: number;
  /** Region numbers shown on the screen; screensNext[i] is the screen that goes with regions[i]. */
  regions: number[];
  screensNext: number[];
}

/** An edit of a stored screen: add wins over delete; timeout may come with either. */
export interface ScreenEdit {
  reserved1: number; reserved2: number; reserved3: number; reserved4: number; reserved5: number;
  reserved6: number;
  screen: number;
  add?: { region: number; nextScreen: number };
  delete?: { region: number };
  timeout?: { timeout: number; timeoutScreenNext: number };
}

export type ScreenRegionAction = 'DISCARD' | 'SAVE' | 'FACTORY_DEFAULTS';
export type ResourceTypeName = 'GRAPHIC' | 'TEXT' | 'INVALID';

export interface ResourceInfo {
  number: number;
  type: ResourceTypeName;
  reserved1: number;
  size: number;
  crc: number;
  reserved2: number; reserved3: number; reserved4: number; reserved5: number; reserved6: number;
  reserved7: number; reserved8: number; reserved9: number;
}

export interface ResourceAvailability {
  available: number;
  bytesAvailable: number;
  reserved1: number; reserved2: number; reserved3: number; reserved4: number; reserved5: number;
  reserved6: number; reserved7: number; reserved8: number; reserved9: number; reserved10: number;
  reserved11: number; reserved12: number;
}

export interface Resource {
  number: number;
  type: ResourceTypeName;
  reserved1: number;
  size: number;
  crc: number;
  reserved2: number; reserved3: number; reserved4: number; reserved5: number; reserved6: number;
  reserved7: number; reserved8: number;
  /** One number per byte: 1 to 16,777,216 of them (16 MiB, the most a resource is taken to hold). */
  data: number[];
}

/**
 * One attached pad. Get them from DeviceManager.getAttachedDevices(). A method that fails throws a TovarineError:
 * the library's text as its message, and its `code`.
 */
export interface Device {
  readonly path: string;
  readonly model: string;
  readonly manufacturer: string;
  readonly vendorId: number;
  readonly productId: number;

  /** Opens the pad and starts its input; throws the library's reason on failure. */
  open(): void;
  /**
   * Ends the pad's input and closes it: once it returns, no further event of the pad reaches a listener
   * (reports still queued are dropped). A pad unplugged while open is closed by itself and no longer keeps the
   * script running; close() still ends its input.
   */
  close(): void;
  isOpen(): boolean;
  isButtonDown(): boolean;
  addInputListener(listener: InputListener): void;
  /** With `{ hostTime: true }` the listener also gets `{ hostTime }`; the event object is the same. */
  addInputListener(listener: TimedInputListener, options: InputListenerOptions & { hostTime: true }): void;
  addInputListener(listener: InputListener, options?: InputListenerOptions): void;
  /** Removes every addition of the listener, whatever its options. */
  removeInputListener(listener: InputListener | TimedInputListener): void;
  /** "REAL" for the Linux driver. */
  getDriverName(): string;
  /** Clears the pad's own error state. */
  clearLastError(): void;

  // Identity and status: each reads the pad afresh and throws the library's reason on failure.
  getCapabilities(): Capabilities;
  getDisplayInfo(): DisplayInfo;
  getVersionInfo(): VersionInfo;
  getSerialNumber(): string;
  getCoordinateRange(): CoordinateRange;
  getContactCountMaximum(): number;
  getOperatingModes(): OperatingModes;
  getDeviceStatus(): DeviceStatus;
  getCalibrationState(): CalibrationState;
  getPowerState(): PowerStateName;
  /** The 16 bytes of the UUID. */
  getUuid(): number[];
  /** The UUID as 36 characters of lower-case hexadecimal in 8-4-4-4-12 groups. */
  getUuidString(): string;

  // Drawing on the pad's display.
  /**
   * Draws any Unicode text in the pad's font (or in the host font setTextFont selected); a character the built-in
   * font lacks shows as its replacement box. The text goes to the pad's library as UTF-8: at most 2047 bytes are
   * used, a longer text is cut before the first character that does not fit whole, and U+0000 ends it. A lone surrogate draws as U+FFFD. x and y are cut to
   * integers.
   */
  drawText(text: string, x: number, y: number, alignment?: TextAlignment, invert?: boolean): void;
  /** The width in pixels of what drawText draws for the same text. */
  getTextWidth(text: string): number;
  /** The height in pixels of what drawText draws for the same text. */
  getTextHeight(text: string): number;
  /**
   * Selects a font of the host for drawText, getTextWidth and getTextHeight on this pad, or with null the pad's
   * built-in font again. While it is set, text is shaped (HarfBuzz), put in visual order (right-to-left runs
   * among numbers and Latin) and rendered by FreeType; a character the font lacks is drawn from another installed
   * font that has it (fontconfig). The width is the shaped advance, the height the font's line height; alignment,
   * invert and the chunked transfer are as before, and on a display with grey levels the glyphs are anti-aliased.
   * Nothing is sent to the pad. Throws, keeping the font it had, for a file that cannot be read or is no font, a
   * family that is not installed, or a size outside 4 to 255.
   */
  setTextFont(font: TextFont | null): void;
  clearScreen(): void;
  writeDisplayChunk(chunk: DisplayChunk): void;

  // Settings: each getter reads the pad afresh, each setter writes one report.
  getDisplaySettings(): DisplaySettings;
  setDisplaySettings(settings: DisplaySettings): void;
  getConfiguration(): DeviceConfiguration;
  setDeviceConfiguration(settings: DeviceConfigurationSettings): void;
  getFrequencyAmplitude(): FrequencyAmplitude;
  setFrequencyAmplitude(settings: FrequencyAmplitudeSettings): void;
  getGeneralParameters(): GeneralParameters;
  setGeneralParameters(parameters: GeneralParameters): void;
  /** The 8 register bytes. */
  getAsicRegister(): number[];
  setAsicRegister(register: AsicRegisterWrite): void;
  getPenParameters(): PenParameters;
  setPenParameters(parameters: PenParameterSettings): void;
  getTouchParameters(): TouchParameters;
  setTouchParameters(parameters: TouchParameters): void;
  /** The 2048 table bytes. */
  getErrorCorrectionTable(): number[];
  /** Exactly 2048 numbers; passes the pad through COMMAND mode and back to PEN. */
  setErrorCorrectionTable(table: number[]): void;
  getOutputConfiguration(): OutputConfiguration;
  setOutputConfiguration(configuration: OutputConfigurationSettings): void;
  getPeripheralConfiguration(): PeripheralConfiguration;
  setPeripheralConfiguration(configuration: PeripheralConfiguration): void;
  getCalibrationData(): CalibrationData;
  setCalibrationData(data: CalibrationData): void;

  // Commands and firmware.
  calibrate(): void;
  setRunMode(mode: RunModeName): void;
  setStartupMode(mode: StartupModeName): void;
  setPowerState(state: Exclude<PowerStateName, 'UNKNOWN'>): void;
  asicReset(reset: boolean): void;
  /**
   * At most 31 characters are written, one byte each: only U+0000 to U+00FF (a character above U+00FF throws,
   * naming it, and nothing is sent).
   */
  setSerialNumber(serialNumber: string): void;
  /** Throws "Firmware checksum didn't match." without sending a page whose checksum is wrong. */
  setFirmwarePage(page: FirmwarePage): void;
  /** Ends a download: send every page of the image first, in the image's order. */
  setFirmwareComplete(): void;

  // Regions, screens and resources. Numbers and indexes are taken as their low 8 bits.
  getRegions(): Region[];
  getDefaultRegions(): Region[];
  setRegion(region: RegionSettings): void;
  updateRegion(update: RegionUpdate): void;
  deleteRegion(regionNumber: number): void;
  /** true keeps the pad's pending region changes, false drops them. */
  saveRegions(save: boolean): void;
  setPrimaryRegion(regionNumber: number): void;
  getRegionIndex(): number;
  setRegionIndex(index: number): void;
  /** The region at the region index, which moves on. */
  getDeviceRegion(): DeviceRegion;
  /** Every device region, from region 1 on. */
  getDeviceRegions(): DeviceRegion[];
  setDeviceRegion(region: DeviceRegionSettings): void;
  deleteDeviceRegion(regionNumber: number): void;
  getScreenIndex(): number;
  setScreenIndex(index: number): void;
  /** The screen at the screen index, which moves on. */
  getScreen(): Screen;
  /** regions and screensNext of equal length, at most 30 entries. */
  setScreen(screen: Screen): void;
  deleteScreen(screenNumber: number): void;
  modifyScreen(params: ScreenEdit): void;
  getScreenRegionInfo(): ScreenRegionInfo;
  getActiveScreen(): number;
  setActiveScreen(screenNumber: number): void;
  saveScreensRegions(action: ScreenRegionAction): void;
  getResourceIndex(): number;
  setResourceIndex(index: number): void;
  /** Information on the resource at the resource index. */
  getResourceInfo(): ResourceInfo;
  getResourceAvailability(): ResourceAvailability;
  /**
   * The whole resource at the resource index, read chunk by chunk. Throws, without reading on, when a chunk
   * announces a size above 16 MiB.
   */
  getResource(): Resource;
  /**
   * Uploads data in chunks of 1024 bytes, each with the same header. Empty data, or more than 16 MiB, throws
   * before anything is sent.
   */
  setResource(resource: Resource): void;
  deleteResource(resourceNumber: number): void;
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
  /** With `{ keepAlive: false }` the listener hears the events without keeping the process alive. */
  addDeviceListener(listener: HotplugListener, options?: DeviceListenerOptions): void;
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
  /**
   * Ends the library for every DeviceManager; close open pads first. Waits until the promise calls made before it
   * have run.
   */
  destroy(): void;
}

export interface DeviceListenerOptions {
  /** false: the listener does not keep the process alive (the default, true, does while it is added). */
  keepAlive?: boolean;
}

/** Calling DeviceManager without `new` also gives an instance. */
export interface DeviceManagerConstructor {
  new (): DeviceManager;
  (): DeviceManager;
  readonly prototype: DeviceManager;
}
export declare const DeviceManager: DeviceManagerConstructor;

// ---- the promise API -------------------------------------------------------------

/** The Device methods that never talk to the pad: synchronous in both APIs. */
export type LocalDeviceMethodName =
  'isOpen' | 'isButtonDown' | 'addInputListener' | 'removeInputListener' | 'getDriverName' | 'getTextWidth' |
  'getTextHeight';

/**
 * The last argument of any promise call, after every argument of the method (optional ones included): an
 * AbortSignal. A call aborted while it is queued is rejected at once; while it runs, its waits on the pad end within
 * milliseconds; either way it rejects with an AbortError of code ERR_TOVARINE_ABORTED whose `cause` is the signal's
 * reason. An aborted open() leaves the pad closed.
 */
export interface CallOptions {
  signal?: AbortSignal;
}

export interface OpenOptions extends CallOptions {
  /** The 'input' events of the promise Device then carry a second argument, `{ hostTime }`. */
  hostTime?: boolean;
}

/** A method of the synchronous API as the promise API has it: the same arguments, its result later. */
export type Later<F> = F extends (...args: infer A) => infer R ? (...args: [...A, CallOptions?]) => Promise<R> : never;

/** Why a promise Device was closed: its 'close' event. */
export interface CloseEvent {
  reason: 'closed' | 'unplugged' | 'destroyed';
}

/**
 * The EventEmitter methods of the promise API's classes (they are EventEmitters), typed for their events. An
 * emitter never keeps the process alive by itself.
 */
export interface Emitter<Events extends { [E in keyof Events]: (...args: any[]) => void }> {
  on<E extends keyof Events>(event: E, listener: Events[E]): this;
  addListener<E extends keyof Events>(event: E, listener: Events[E]): this;
  once<E extends keyof Events>(event: E, listener: Events[E]): this;
  prependListener<E extends keyof Events>(event: E, listener: Events[E]): this;
  prependOnceListener<E extends keyof Events>(event: E, listener: Events[E]): this;
  off<E extends keyof Events>(event: E, listener: Events[E]): this;
  removeListener<E extends keyof Events>(event: E, listener: Events[E]): this;
  removeAllListeners(event?: keyof Events): this;
  emit<E extends keyof Events>(event: E, ...args: Parameters<Events[E]>): boolean;
  listenerCount(event: keyof Events): number;
  listeners<E extends keyof Events>(event: E): Events[E][];
}

export interface DeviceEvents {
  /** Each input event in order; `details` only after open({ hostTime: true }). */
  input: (event: InputEvent, details?: InputDetails) => void;
  /** Once per opening. */
  close: (event: CloseEvent) => void;
}

export interface DeviceManagerEvents {
  /** A hidraw node was added: the object addDeviceListener's listeners get, with type "ATTACHED". */
  attach: (event: HotplugEvent) => void;
  /** A hidraw node was removed, type "DETACHED". */
  detach: (event: HotplugEvent) => void;
}

/**
 * One attached pad, from `require('tovarine-ostrevane/promises')`: the accessors and methods of Device, where
 * every method that talks to the pad returns a Promise, runs off the JavaScript thread and rejects with the Error
 * the synchronous method would throw. The calls on one pad run one at a time in the order they were made and
 * settle in that order; the methods of LocalDeviceMethodName stay synchronous.
 */
export type PromiseDevice = {
  [K in keyof Device as Exclude<K, 'open'>]: K extends LocalDeviceMethodName ? Device[K]
    : Device[K] extends (...args: never[]) => unknown ? Later<Device[K]> : Device[K];
} & {
  /** Opens the pad; `signal` aborts it (also while the pad is still initialising), leaving the pad closed. */
  open(options?: OpenOptions): Promise<void>;
} & Emitter<DeviceEvents>;

/** A Device made here wraps no pad: each of its pad methods rejects, each other method throws. */
export interface PromiseDeviceConstructor {
  new (): PromiseDevice;
  (): PromiseDevice;
  readonly prototype: PromiseDevice;
}

/** The entry point of the promise API; it shares the library and the listener list with DeviceManager. */
export type PromiseDeviceManager = Omit<DeviceManager, 'getAttachedDevices' | 'destroy'> & Emitter<DeviceManagerEvents> & {
  /** Lists the attached pads off the JavaScript thread. */
  getAttachedDevices(): Promise<PromiseDevice[]>;
  /**
   * Ends the library for every DeviceManager of both APIs, after every call made before it has run; a call that
   * waits on its pad meanwhile (an open of a pad still initialising, an interlock) is ended at once and rejected with
   * ERR_TOVARINE_DESTROYED. Calls made until the promise settles are rejected with "DeviceManager.destroy() was
   * called before this call could run." (ERR_TOVARINE_DESTROYED).
   */
  destroy(): Promise<void>;
};

export interface PromiseDeviceManagerConstructor {
  new (): PromiseDeviceManager;
  (): PromiseDeviceManager;
  readonly prototype: PromiseDeviceManager;
}
