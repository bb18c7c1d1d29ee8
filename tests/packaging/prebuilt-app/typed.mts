// The ES module typings: named imports of each entry point type-check, as
// does the default import.
import { DeviceManager, Device } from 'tovarine-ostrevane';
import root from 'tovarine-ostrevane';
import { DeviceManager as PromiseDeviceManager } from 'tovarine-ostrevane/promises';
import { captureSignature, Signature } from 'tovarine-ostrevane/signature';

const manager: DeviceManager = new root.DeviceManager();
const pads: Device[] = manager.getAttachedDevices();
const version: string = new DeviceManager().getLibraryVersion();
const later = new PromiseDeviceManager();
later.getAttachedDevices().then((devices) => devices.map((pad) => pad.open()));
console.log(pads.length, version, typeof captureSignature, typeof Signature);
