// Compiled with tsc --noEmit by types.test.js: typed use of the signature
// module and of the bridge's browser client; lines marked as expected errors
// must not compile.
import { DeviceManager } from '../..';
import { captureSignature, Signature, SignatureCaptureError, SignaturePoint } from '../../signature';
import { TovarineBridge, BridgeError, pngBlob, CaptureResult } from '../../lib/bridge/client/tovarine-bridge-client';

async function sign(): Promise<Uint8Array | null> {
  const [device] = new DeviceManager().getAttachedDevices();
  device.open();
  const controller = new AbortController();
  try {
    const signature: Signature = await captureSignature(device, {
      prompt: 'Podpis', captions: { ok: 'Ano', cancel: 'Ne' }, timeout: 60000, signal: controller.signal,
      onPoint: (point) => console.log(point.x, point.y, point.t, point.stroke),
    });
    const first: SignaturePoint = signature.strokes[0][0];
    const svg: string = signature.toSVG({ width: 480 });
    const inkml: string = signature.toInkML();
    const again: Signature = Signature.fromJSON(JSON.stringify(signature.toJSON()));
    console.log(first.t, svg.length, inkml.length, again.pointCount);
    return signature.toPNG({ width: 600, strokeWidth: 3, background: 'transparent' });
  } catch (error) {
    if (error instanceof SignatureCaptureError && error.code === 'CANCELLED') return null;
    throw error;
  } finally {
    device.close();
  }
  captureSignature(device, { prompt: 'Υπογράψτε εδώ', font: { family: 'Noto Sans', size: 12 } });
  // @ts-expect-error the prompt's font needs its size
  captureSignature(device, { font: { family: 'Noto Sans' } });
  // @ts-expect-error the timeout is a number of ms
  captureSignature(device, { timeout: '60' });
  // @ts-expect-error there is no such caption
  captureSignature(device, { captions: { later: 'x' } });
}

async function page(): Promise<void> {
  const bridge = await TovarineBridge.connect('ws://127.0.0.1:8787');
  bridge.addEventListener('hotplug', (event) => console.log(event.detail.event.type));
  const [pad] = await bridge.list();
  await bridge.open(pad.path);
  await bridge.drawText(pad.path, 'Grüß Gott', 0, 0, { alignment: 'CENTER' });
  try {
    const result: CaptureResult = await bridge.captureSignature(pad.path, { onPoint: (p) => console.log(p.stroke) });
    const blob: Blob = pngBlob(result);
    console.log(blob.size, result.signature.strokes.length);
  } catch (error) {
    if (error instanceof BridgeError && error.code === 'PAD_IN_USE') return;
  }
  // @ts-expect-error alignment is a name
  await bridge.drawText(pad.path, 'x', 0, 0, { alignment: 2 });
}

export { sign, page };
