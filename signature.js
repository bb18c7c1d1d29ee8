// require('tovarine-ostrevane/signature'): signature capture on a pad and
// the Signature it gives, with its SVG, PNG, InkML and JSON forms.
'use strict';
const { captureSignature, SignatureCaptureError } = require('./lib/signature/capture.js');
const { Signature } = require('./lib/signature/signature.js');

module.exports = { captureSignature, Signature, SignatureCaptureError };
