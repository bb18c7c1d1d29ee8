// Types of tovarine-ostrevane/promises: DeviceManager and Device of the
// promise API, and every type of the package root beside them.
import { PromiseDevice, PromiseDeviceConstructor, PromiseDeviceManager, PromiseDeviceManagerConstructor } from './index';

export * from './index';

export type Device = PromiseDevice;
export declare const Device: PromiseDeviceConstructor;
export type DeviceManager = PromiseDeviceManager;
export declare const DeviceManager: PromiseDeviceManagerConstructor;
