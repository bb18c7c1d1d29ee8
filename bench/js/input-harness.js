// Shared pieces of the input benchmarks: the injector child process, the
// collection of arrivals (with lost, reordered and duplicated reports), CPU
// clocks and percentiles.
'use strict';
const fs = require('fs');
const path = require('path');
const { fork, spawn } = require('child_process');

const hrNow = () => Number(process.hrtime.bigint()) / 1e6;

// One injector process for the whole run: under the testbed's preload every
// process spawn costs the parent a descriptor slot for good.
function startInjector() {
  const child = fork(path.join(__dirname, 'injector.js'), [], { stdio: ['pipe', 'inherit', 'inherit', 'ipc'] });
  let pending = null;
  child.on('message', (message) => {
    const settle = pending;
    pending = null;
    if (!settle) return;
    if (message.error) settle.reject(new Error(message.error));
    else settle.resolve({ sent: Float64Array.from(message.sent), dropped: message.dropped });
  });
  child.on('exit', (code) => { if (pending) pending.reject(new Error(`injector ended (${code})`)); });
  return {
    // `count` reports at `rate` per second (0: flood) into each of the first `pads` pads.
    inject(count, rate, pads = 1) { return this.send({ count, rate, pads }); },
    // One stroke of `count` points that the virtual pad queues at its ceiling.
    stroke(count, pad = 0) { return this.send({ stroke: count, pad }); },
    send(job) {
      return new Promise((resolve, reject) => {
        pending = { resolve, reject };
        child.send(job);
      });
    },
    stop() { child.disconnect(); },
  };
}

// Arrival book of one run: report i (its number decoded by the caller)
// arriving at `t` ms (hrNow's clock), optionally with the queueing delay it
// saw in ms.
class Arrivals {
  constructor(count) {
    this.count = count;
    this.at = new Float64Array(count);
    this.seen = new Uint8Array(count);
    this.received = 0;
    this.duplicated = 0;
    this.reordered = 0;
    this.outOfRange = 0;
    this.highest = -1;
    this.first = 0;
    this.last = 0;
    this.delays = [];
  }

  note(index, t, delay) {
    if (index < 0 || index >= this.count) { this.outOfRange += 1; return; }
    if (this.seen[index]) { this.duplicated += 1; return; }
    this.seen[index] = 1;
    if (index < this.highest) this.reordered += 1;
    else this.highest = index;
    if (this.received === 0) this.first = t;
    this.last = t;
    this.at[index] = t;
    this.received += 1;
    if (delay !== undefined) this.delays.push(delay);
  }
}

// Resolves once `arrivals` holds count - dropped reports, or after `quietMs`
// without a new one (the rest is lost).
function settled(arrivals, dropped, quietMs = 1000) {
  return new Promise((resolve) => {
    let lastCount = -1;
    let quietSince = hrNow();
    const poll = () => {
      if (arrivals.received + dropped >= arrivals.count) { resolve(); return; }
      if (arrivals.received !== lastCount) { lastCount = arrivals.received; quietSince = hrNow(); }
      if (hrNow() - quietSince > quietMs) { resolve(); return; }
      setTimeout(poll, 5);
    };
    poll();
  });
}

// CPU time of the whole process in microseconds.
function processCpu() {
  const usage = process.cpuUsage();
  return usage.user + usage.system;
}

// CPU time of the JavaScript (main) thread in microseconds; null where the
// kernel does not keep schedstat.
function jsThreadCpu() {
  try {
    const text = fs.readFileSync(`/proc/self/task/${process.pid}/schedstat`, 'utf8');
    return Number(text.split(' ')[0]) / 1000;
  } catch {
    return null;
  }
}

function percentile(values, p) {
  if (values.length === 0) return NaN;
  const sorted = Float64Array.from(values).sort();
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

function median(values) {
  return percentile(values, 50);
}

// Latencies in ms from the injector's stamps to the arrivals.
function latencies(sent, arrivals) {
  const out = [];
  for (let i = 0; i < arrivals.count; i++) if (arrivals.seen[i]) out.push(arrivals.at[i] - sent[i]);
  return out;
}

// The benchmarks' start: under the virtual pad, and with read() and poll()
// reaching the pads' queues directly, as on a real hidraw node (the
// direct-read preload of `root`'s build; TOVARINE_BENCH_UMOCKDEV_READ=1 keeps
// umockdev's read path). Runs the script again with the preload when it is
// missing and returns 'respawned' (the caller then does nothing more), else
// the read path, 'direct' or 'umockdev'.
function benchmarkReadPath(root, script, pads) {
  if (!process.env.TOVARINE_VIRTUAL_PAD_SOCKET) {
    console.error(`run under the virtual pad: tovarine-virtual-pad --pads ${pads} -- node bench/js/${script}`);
    process.exit(2);
  }
  if (process.env.TOVARINE_BENCH_UMOCKDEV_READ === '1') return 'umockdev';
  const directReadPreload = process.env.TOVARINE_BENCH_DIRECT_READ_PRELOAD ||
    path.join(root, 'build', 'bench', 'libtovarine_bench_input_preload.so');
  const preloads = (process.env.LD_PRELOAD || '').split(':').filter(Boolean);
  if (preloads.includes(directReadPreload)) return 'direct';
  if (!fs.existsSync(directReadPreload)) {
    console.error(`${directReadPreload}: not built (the benchmarks build it: scripts/setup.sh), or set ` +
      'TOVARINE_BENCH_UMOCKDEV_READ=1 to measure through umockdev\'s read path');
    process.exit(2);
  }
  const env = { ...process.env, LD_PRELOAD: [directReadPreload, ...preloads].join(':') };
  const child = spawn(process.execPath, process.argv.slice(1), { env, stdio: 'inherit' });
  child.on('exit', (code, signal) => { process.exitCode = signal ? 1 : code; });
  return 'respawned';
}

module.exports = {
  hrNow, startInjector, Arrivals, settled, processCpu, jsThreadCpu, percentile, median, latencies, benchmarkReadPath,
};
