// Compiled with tsc --noEmit by types.test.js: the declarations must accept
// this ordinary use of the package and refuse each line marked as an expected
// error below (tsc fails when such a line compiles).
import { DeviceManager, Device, InputEvent, HotplugEvent, Region } from '../..';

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
  device.open();
  device.clearLastError();
  device.removeInputListener(onInput);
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
devices[0].getCapabilities();

manager.destroy();
