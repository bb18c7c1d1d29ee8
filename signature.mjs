// tovarine-ostrevane/signature for `import`: the names of signature.js as
// named exports, the CommonJS module as the default export.
import signature from './signature.js';

export const { captureSignature, Signature, SignatureCaptureError } = signature;
export default signature;
