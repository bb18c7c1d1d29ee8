// Compiled with tsc --noEmit by types.test.js: the declarations must accept
// this ordinary use of the package and refuse each line marked as an expected
// error below (tsc fails when such a line compiles).
import { DeviceManager, Device, InputEvent, InputDetails, TimedInputListener, HotplugEvent, Region } from '../..';
import {
  Capabilities, CalibrationState, CoordinateRange, DeviceStatus, DisplayChunk, DisplayInfo, OperatingModes,
  PowerStateName, SupportedReportName, VersionInfo,
} from '../..';
import {
  AsicRegisterWrite, CalibrationData, DeviceConfiguration, DisplaySettings, FirmwarePage, FrequencyAmplitude,
  GeneralParameters, OutputConfiguration, OutputConfigurationSettings, PenParameters, PenParameterSettings,
  PeripheralConfiguration, RunModeName, TouchParameters,
} from '../..';
import {
  DeviceRegion, DeviceRegionSettings, RegionSettings, RegionUpdate, Resource, ResourceAvailability, ResourceInfo,
  Screen, ScreenEdit, ScreenRegionInfo, ContainerRegion, DeviceTextRegion,
} from '../..';

const manager: DeviceManager = new DeviceManager();
const alsoManager: DeviceManager = DeviceManager();
const version: string = manager.getWrapperVersion();
const major: number = manager.getLibraryVersionMajor();

function describeRegion(region: Region): string {
  switch (region.type) {
    case 'BUTTON': return `${region.caption} enabled ${region.enable}`;
    case 'CONTAINER': return `ink ${region.inkEnable}`;
    case 'LINE': return `width ${region.width}`;
    default: return region.type;
  }
}

function onInput(event: InputEvent): void {
  switch (event.type) {
    case 'Coordinate':
    case 'ExtendedCoordinate':
      if (event.sampleInfo.down) console.log(event.x, event.y, event.sampleInfo.dataSource);
      break;
    case 'ButtonDown':
    case 'ButtonMove':
    case 'ButtonUp':
    case 'ButtonPress':
      console.log(describeRegion(event.region), event.region.colorForeground.red);
      break;
    case 'MagCardData':
      console.log(event.format, event.track1Status, event.track1.length);
      break;
    default:
      console.log(event.type);
  }
}

manager.addDeviceListener((event: HotplugEvent) => {
  const kind: 'ATTACHED' | 'DETACHED' | 'UNKNOWN' = event.type;
  console.log(kind, event.path);
});

const devices: Device[] = manager.getAttachedDevices();
for (const device of devices) {
  const facts: [string, string, string, number, number] =
    [device.path, device.model, device.manufacturer, device.vendorId, device.productId];
  console.log(facts, device.getDriverName(), device.isOpen(), device.isButtonDown());
  device.addInputListener(onInput);
  const onTimedInput: TimedInputListener = (event: InputEvent, details: InputDetails) => {
    const readAt: number = details.hostTime;
    console.log(event.type, performance.now() - readAt);
  };
  device.addInputListener(onTimedInput, { hostTime: true });
  device.addInputListener(onInput, { hostTime: false });
  device.open();
  device.clearLastError();
  device.removeInputListener(onInput);
  device.removeInputListener(onTimedInput);
  device.close();
}
const empty: Device = new Device();
console.log(version, major, alsoManager, empty);

// @ts-expect-error: accessors are read-only
devices[0].path = '/dev/null';
// @ts-expect-error: listeners must be functions
manager.addDeviceListener(42);
// @ts-expect-error: a Coordinate event has no region
((event: InputEvent) => event.type === 'Coordinate' && event.region)(undefined as unknown as InputEvent);
// @ts-expect-error: not a method of this release
devices[0].getCapabilitiesOf();

// Identity, status and drawing.
for (const device of devices) {
  device.open();
  const caps: Capabilities = device.getCapabilities();
  const reports: SupportedReportName[] = caps.supportedReports;
  const info: DisplayInfo = device.getDisplayInfo();
  const version: VersionInfo = device.getVersionInfo();
  const serial: string = device.getSerialNumber();
  const range: CoordinateRange = device.getCoordinateRange();
  const contacts: number = device.getContactCountMaximum();
  const modes: OperatingModes = device.getOperatingModes();
  const status: DeviceStatus = device.getDeviceStatus();
  const calibration: CalibrationState = device.getCalibrationState();
  const power: PowerStateName = device.getPowerState();
  const uuid: number[] = device.getUuid();
  const uuidText: string = device.getUuidString();
  console.log(reports, caps.displayId, info.width, version.firmwareMajor, serial, range.xMax, contacts,
    modes.penMode, status.errorInfo, calibration.point, power, uuid.length, uuidText);
  device.clearScreen();
  device.drawText('Sign here', 120, 10, 'CENTER', true);
  device.drawText('x', 0, 0);
  device.setTextFont({ family: 'Noto Sans', size: 16 });
  device.setTextFont({ file: '/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf', size: 16 });
  device.setTextFont(null);
  const width: number = device.getTextWidth('Sign here');
  const height: number = device.getTextHeight('Sign here');
  const chunk: DisplayChunk = { x: 0, y: 0, width, height, bitsPerPixel: 1, graphic: new Array(2039).fill(0) };
  device.writeDisplayChunk(chunk);
  device.writeDisplayChunk({ ...chunk, graphic: new Uint8Array(2039) });
  device.close();
}
// @ts-expect-error: the alignment is one of LEFT, RIGHT, CENTER
devices[0].drawText('x', 0, 0, 2);
// @ts-expect-error: a listener that takes the details needs { hostTime: true }
devices[0].addInputListener((event: InputEvent, details: InputDetails) => console.log(event, details.hostTime));
// @ts-expect-error: a text font is a file or a family, not both
devices[0].setTextFont({ file: 'a.ttf', family: 'Noto Sans', size: 16 });
// @ts-expect-error: a text font needs its size
devices[0].setTextFont({ family: 'Noto Sans' });
// @ts-expect-error: a display chunk needs its graphic
devices[0].writeDisplayChunk({ x: 0, y: 0, width: 1, height: 1, bitsPerPixel: 1 });

// Settings, commands and firmware.
for (const device of devices) {
  device.open();
  const display: DisplaySettings = device.getDisplaySettings();
  device.setDisplaySettings({ ...display, brightness: display.brightness + 1 });
  const configuration: DeviceConfiguration = device.getConfiguration();
  device.setDeviceConfiguration({ deviceMode: configuration.deviceMode ? 1 : 0, deviceId: configuration.deviceId });
  const frequency: FrequencyAmplitude = device.getFrequencyAmplitude();
  device.setFrequencyAmplitude({ frequency: 1, penAmplitude: 2, touchAmplitudeValue: frequency.touchAmplitude });
  const general: GeneralParameters = device.getGeneralParameters();
  device.setGeneralParameters(general);
  const registerBytes: number[] = device.getAsicRegister();
  const write: AsicRegisterWrite = { registerId: 1, registerValue: registerBytes[0] };
  device.setAsicRegister(write);
  const pen: PenParameters = device.getPenParameters();
  const penSettings: PenParameterSettings = {
    ...pen, errorCorrectionEnable: pen.errorCorrectionEnable ? 1 : 0, tipInverted: 0, reserved3: 0,
  };
  device.setPenParameters(penSettings);
  const touch: TouchParameters = device.getTouchParameters();
  device.setTouchParameters(touch);
  const table: number[] = device.getErrorCorrectionTable();
  device.setErrorCorrectionTable(table);
  const output: OutputConfiguration = device.getOutputConfiguration();
  const outputSettings: OutputConfigurationSettings = {
    outputReport: output.outputReport, outputMode: 'REAL_TIME', compression: output.compression,
    packetsPerSecond: 200, saveAsDefault: 0, loadFactorySettings: 0,
  };
  device.setOutputConfiguration(outputSettings);
  const peripheral: PeripheralConfiguration = device.getPeripheralConfiguration();
  device.setPeripheralConfiguration(peripheral);
  const calibrationData: CalibrationData = device.getCalibrationData();
  device.setCalibrationData(calibrationData);
  device.calibrate();
  const runMode: RunModeName = 'PENSTREAM';
  device.setRunMode(runMode);
  device.setStartupMode('COMMAND');
  device.setPowerState('NORMAL');
  device.asicReset(true);
  device.setSerialNumber('SN-0001');
  const page: FirmwarePage = { address: 0, checksum: 0, data: new Array(128).fill(0) };
  device.setFirmwarePage(page);
  device.setFirmwareComplete();
  device.close();
}
// @ts-expect-error: run modes are names
devices[0].setRunMode(2);
// @ts-expect-error: the frequency setter's touch amplitude is touchAmplitudeValue
devices[0].setFrequencyAmplitude({ frequency: 1, penAmplitude: 2, touchAmplitude: 3 });
// @ts-expect-error: the output mode is a name
devices[0].setOutputConfiguration({ ...outputOf(devices[0]), outputMode: 1 });
// @ts-expect-error: UNKNOWN is a state the pad may report, not one to set
devices[0].setPowerState('UNKNOWN');

function outputOf(device: Device): OutputConfigurationSettings {
  const { outputReport, compression, packetsPerSecond } = device.getOutputConfiguration();
  return { outputReport, outputMode: 'REAL_TIME', compression, packetsPerSecond, saveAsDefault: 0,
    loadFactorySettings: 0 };
}

// Regions, screens and resources.
const black = { red: 0, green: 0, blue: 0, alpha: 255 };
for (const device of devices) {
  device.open();
  const regions: Region[] = device.getRegions();
  const defaults: Region[] = device.getDefaultRegions();
  const button: RegionSettings = {
    regionNumber: 2, acceptTouch: true, decode: false, visible: true, inUse: true, hasFrame: false, reserved1: 0,
    reserved2: 0, x1: 0, x2: 100, y1: 0, y2: 20, colorForeground: black, colorBackground: black, type: 'BUTTON',
    parent: 1, enable: true, highlightOnSelect: true, clearOnSelect: false, buttonReserved: 0, caption: 'OK',
  };
  device.setRegion(button);
  const update: RegionUpdate = {
    regionNumber: 2, functionEnable: true, visible: true, reserved1: 0, reserved2: 0, colorForeground: black };
  device.updateRegion(update);
  device.deleteRegion(2);
  device.saveRegions(false);
  device.setPrimaryRegion(1);
  const regionIndex: number = device.getRegionIndex();
  device.setRegionIndex(1);
  const one: DeviceRegion = device.getDeviceRegion();
  const all: DeviceRegion[] = device.getDeviceRegions();
  const graphic: DeviceRegionSettings = {
    regionNumber: 3, acceptTouch: false, decode: false, hasFrame: false, outputToHost: false, reserved1: 0,
    reserved2: 0, reserved3: 0, reserved4: 0, reserved5: 0, reserved6: 0, reserved7: 0, reserved8: 0, reserved9: 0,
    x1: 0, x2: 10, y1: 0, y2: 10, colorForeground: black, colorBackground: black, type: 'GRAPHIC',
    graphicResource: 1, graphicReserved1: 0, graphicReserved2: 0, horizontalJustification: 'CENTER',
    verticalJustification: 'TOP',
  };
  device.setDeviceRegion(graphic);
  device.deleteDeviceRegion(3);
  if (one.type === 'BUTTON' && !one.useResource) console.log(one.caption);
  const screenIndex: number = device.getScreenIndex();
  device.setScreenIndex(1);
  const screen: Screen = device.getScreen();
  device.setScreen({ ...screen, regions: [1, 2], screensNext: [2, 1] });
  device.deleteScreen(4);
  const edit: ScreenEdit = { reserved1: 0, reserved2: 0, reserved3: 0, reserved4: 0, reserved5: 0, reserved6: 0,
    screen: 1, add: { region: 2, nextScreen: 3 }, timeout: { timeout: 10, timeoutScreenNext: 1 } };
  device.modifyScreen(edit);
  const counts: ScreenRegionInfo = device.getScreenRegionInfo();
  const active: number = device.getActiveScreen();
  device.setActiveScreen(1);
  device.saveScreensRegions('DISCARD');
  const resourceIndex: number = device.getResourceIndex();
  device.setResourceIndex(1);
  const info: ResourceInfo = device.getResourceInfo();
  const space: ResourceAvailability = device.getResourceAvailability();
  const resource: Resource = device.getResource();
  device.setResource({ ...resource, type: 'TEXT', data: [1, 2, 3] });
  device.deleteResource(1);
  console.log(regions, defaults, regionIndex, all, screenIndex, counts.regionCount, active, resourceIndex,
    info.size, space.bytesAvailable);
  device.close();
}
// @ts-expect-error: setRegion takes inkEnable as a boolean
devices[0].setRegion({ ...(devices[0].getRegions()[0] as ContainerRegion) });
// @ts-expect-error: the commit actions are names in upper case
devices[0].saveScreensRegions('save');
// @ts-expect-error: justifications are names
devices[0].setDeviceRegion({ ...(devices[0].getDeviceRegion() as DeviceTextRegion), horizontalJustification: 1 });

manager.destroy();
