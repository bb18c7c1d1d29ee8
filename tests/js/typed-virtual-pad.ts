// Compiled with tsc --noEmit by types.test.js: the virtual pad client's
// declarations must accept this use and refuse each line marked as an
// expected error.
import * as vp from '../../tools/virtual-pad/client';
import { VirtualPad, PadInfo, LoggedReport } from '../../tools/virtual-pad/client';

function drive(): void {
  const pad: VirtualPad = vp.connect();
  const named = new VirtualPad('/tmp/control');
  const pads: PadInfo[] = pad.list();
  const bus: 'usb' | 'i2c' = pads[0].bus;
  const queued: boolean = pad.inject(0, [1, 1, 16, 0, 32, 0]);
  const sent: number = pad.stroke(0, [{ x: 10, y: 20 }, { x: 12, y: 22, region: 3 }], 200);
  pad.busy(0, 2, 3);
  pad.initializing(0, 5);
  pad.fault(0, 'get', 0x0d, 5);
  pad.faultClear(0);
  pad.image(0, 0x64, new Uint8Array([0x64, 0xf0]));
  pad.field(0, 'status.last_error', 7);
  const width: string = pad.fieldGet(0, 'display_info.width');
  const log: LoggedReport[] = pad.log(0);
  const first: Uint8Array = log[0].bytes;
  const pressed: number = pad.press(0, 'OK') + pad.press(0, 3);
  pad.snapshot(0, '/tmp/pad.png');
  pad.scenario('session.json');
  pad.scenarioWait();
  const payload: string = pad.command('list');
  const variable: string = vp.SOCKET_VARIABLE;
  console.log(named.socketPath, bus, queued, sent, width, first.length, pressed, payload, variable);
  pad.close();

  // @ts-expect-error: a fault is on 'get', 'set' or 'both'
  pad.fault(0, 'read', 0x0d, 5);
  // @ts-expect-error: stroke points are objects with x and y
  pad.stroke(0, [[10, 20]]);
  // @ts-expect-error: fieldGet answers text
  const wrong: number = pad.fieldGet(0, 'display_info.width');
  // @ts-expect-error: there is no such request
  pad.frobnicate(0);
  console.log(wrong);
}

drive();
