// Compiled with tsc --noEmit by types.test.js: the browser client's entry as
// a bundler resolves it, in ordinary use; each line marked as an expected
// error must be refused.
import { TovarineBridge, BridgeError, BridgeErrorCode, PermissionState, pngBlob, DEFAULT_URL } from 'tovarine-ostrevane/bridge-client';

async function start(button: HTMLButtonElement, token: string): Promise<void> {
  const state: PermissionState = await TovarineBridge.permissionState(DEFAULT_URL);
  if (state === 'prompt') {
    button.onclick = () => { void start(button, token); };
    return;
  }
  let bridge: TovarineBridge;
  try {
    bridge = await TovarineBridge.connect('ws://127.0.0.1:8787', { token, timeout: 5000 });
  } catch (error) {
    if (error instanceof BridgeError) {
      const code: BridgeErrorCode = error.code;
      if (code === 'PERMISSION_REQUIRED' || code === 'ORIGIN_NOT_ALLOWED' || code === 'BRIDGE_UNAVAILABLE') return;
    }
    throw error;
  }
  const [pad] = await bridge.list();
  await bridge.open(pad.path);
  const result = await bridge.captureSignature(pad.path, { prompt: 'Sign here', onPoint: (p) => console.log(p.x, p.stroke) });
  const blob: Blob = pngBlob(result);
  console.log(blob.size, bridge.info.bridge);
  // @ts-expect-error the token is a string
  await TovarineBridge.connect(DEFAULT_URL, { token: 42 });
  // @ts-expect-error not a code the client has
  const wrong: BridgeErrorCode = 'CONNECTION_REFUSED';
  console.log(wrong);
}
export { start };
