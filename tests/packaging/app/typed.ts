// An application's typed use of the installed package: compiles only when
// the package's typings are found (strict mode refuses an untyped import).
import { DeviceManager, Device, HotplugEvent, InputEvent } from 'tovarine-ostrevane';

const manager: DeviceManager = new DeviceManager();
const version: string = manager.getLibraryVersion();
manager.addDeviceListener((event: HotplugEvent) => console.log(event.type, event.path, version));
const pads: Device[] = manager.getAttachedDevices();
for (const pad of pads) pad.addInputListener((event: InputEvent) => console.log(event.type));
manager.destroy();

// The promise API's typings come with its entry point.
import * as promises from 'tovarine-ostrevane/promises';
const later: promises.DeviceManager = new promises.DeviceManager();
later.getAttachedDevices().then((devices: promises.Device[]) => devices.map((pad) => pad.open()));
