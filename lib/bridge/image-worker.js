// The worker thread of images.js: one signature's SVG and PNG, then it ends.
'use strict';
const { parentPort, workerData } = require('worker_threads');
const { Signature } = require('../signature/signature.js');

const { signature, pngWidth } = workerData;
const drawn = Signature.fromJSON(signature);
const svg = drawn.toSVG();
const png = drawn.toPNG({ width: pngWidth });
const bytes = png.buffer.slice(png.byteOffset, png.byteOffset + png.length);
parentPort.postMessage({ svg, png: bytes }, [bytes]);
