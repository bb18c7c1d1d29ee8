// A captured signature's SVG and PNG, made on a worker thread of their own:
// rasterising a large signature takes long enough that, on the bridge's
// thread, every page's requests and pen samples would wait for it.
'use strict';
const path = require('path');
const { Worker } = require('worker_threads');

const WORKER = path.join(__dirname, 'image-worker.js');

class SignatureImages {
  constructor() {
    this.running = new Set();
  }

  // signature: what Signature.toJSON() gave; pngWidth: the PNG's width in
  // pixels, checked by the protocol. Resolves with {svg, png: Buffer}.
  render(signature, pngWidth) {
    return new Promise((resolve, reject) => {
      const worker = new Worker(WORKER, { workerData: { signature, pngWidth } });
      this.running.add(worker);
      let result = null;
      worker.once('message', ({ svg, png }) => { result = { svg, png: Buffer.from(png) }; });
      worker.once('error', reject);
      worker.once('exit', (code) => {
        this.running.delete(worker);
        if (result) resolve(result);
        else reject(new Error(`The signature's images could not be made (the worker ended with ${code}).`));
      });
    });
  }

  // Stops every image still being made; their renders reject.
  async close() {
    await Promise.all([...this.running].map((worker) => worker.terminate()));
  }
}

module.exports = { SignatureImages };
