// An application's typed use of the installed package: compiles only when
// the package's typings are found (strict mode refuses an untyped import).
import { DeviceManager, Device, HotplugEvent, InputEvent } from 'tovarine-ostrevane';

const manager: DeviceManager = new DeviceManager();
const version: string = manager.getLibraryVersion();
manager.addDeviceListener((event: HotplugEvent) => console.log(event.type, event.path, version));
const pads: Device[] = manager.getAttachedDevices();
for (const pad of pads) pad.addInputListener((event: InputEvent) => console.log(event.type));
manager.destroy();
