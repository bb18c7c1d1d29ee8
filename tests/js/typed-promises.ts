// Compiled with tsc --noEmit by types.test.js beside typed-usage.ts: the
// promise API's declarations must accept this use and refuse each line
// marked as an expected error.
import {
  DeviceManager, Device, InputEvent, Capabilities, Region, DeviceStatus, InputDetails, CloseEvent, HotplugEvent,
  TovarineError, TovarineErrorCode,
} from '../../promises';
import * as root from '../..';

async function main(): Promise<void> {
  const manager: DeviceManager = new DeviceManager();
  const devices: Device[] = await manager.getAttachedDevices();
  const device = devices[0];
  const path: string = device.path;
  device.addInputListener((event: InputEvent) => console.log(event.type));
  await device.open();
  const open: boolean = device.isOpen();
  const width: number = device.getTextWidth('Sign here');
  const caps: Capabilities = await device.getCapabilities();
  const regions: Region[] = await device.getRegions();
  const status: DeviceStatus = await device.getDeviceStatus();
  await device.drawText('Sign here', 120, 10, 'CENTER');
  await device.setTextFont({ family: 'Noto Sans CJK SC', size: 16 });
  await device.setRunMode('PENSTREAM');
  const uuid: string = await device.getUuidString();
  console.log(path, open, width, caps.displayId, regions.length, status.isIdle, uuid, manager.getWrapperVersion());
  await device.close();
  await manager.destroy();

  // Events, signals and codes.
  const controller = new AbortController();
  device.on('input', (event: InputEvent, details?: InputDetails) => console.log(event.type, details?.hostTime));
  device.once('close', ({ reason }: CloseEvent) => console.log(reason));
  manager.on('attach', (event: HotplugEvent) => console.log(event.path)).on('detach', () => undefined);
  await device.open({ signal: controller.signal, hostTime: true });
  await device.getCapabilities({ signal: controller.signal });
  await device.drawText('x', 0, 0, 'LEFT', false, { signal: AbortSignal.timeout(100) });
  try {
    await device.setRunMode('PEN', { signal: controller.signal });
  } catch (error) {
    const code: TovarineErrorCode = (error as TovarineError).code;
    const errno: number | undefined = (error as TovarineError).errno;
    console.log(code, errno);
  }
  // @ts-expect-error: a Device emits no 'attach'
  device.on('attach', () => undefined);
  // @ts-expect-error: the close reason is one of three
  device.on('close', (event: { reason: 'gone' }) => console.log(event));
  // @ts-expect-error: the options come after the method's arguments
  await device.setRunMode({ signal: controller.signal });
  // @ts-expect-error: no such code
  const unknown: TovarineErrorCode = 'ERR_TOVARINE_SOMETHING';
  console.log(unknown);

  const empty: Device = new Device();
  const alsoManager: DeviceManager = DeviceManager();
  console.log(empty, alsoManager);

  // @ts-expect-error: a pad method's result is a promise
  const direct: Capabilities = device.getCapabilities();
  // @ts-expect-error: measuring stays synchronous
  const later: Promise<number> = device.getTextWidth('x');
  // @ts-expect-error: listing returns a promise of Devices
  const listed: Device[] = manager.getAttachedDevices();
  // @ts-expect-error: the arguments are those of the synchronous method
  await device.setRunMode(2);
  // @ts-expect-error: accessors are read-only
  device.path = '/dev/null';
  // @ts-expect-error: a Device of the synchronous API is not one of the promise API
  const mixed: Device = new root.Device();
  console.log(direct, later, listed, mixed);
}

main();
