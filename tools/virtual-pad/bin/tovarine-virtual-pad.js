#!/usr/bin/env node
// `tovarine-virtual-pad` as installed with the package (npm `bin`), so that
// an application that depends on the SDK runs against virtual pads with
//
//   npx tovarine-virtual-pad [--pads N] [--scenario FILE] -- node app.js
//
// It runs the launcher built by the package's install step, else the one
// prebuilt in the package (or the one named by TOVARINE_VIRTUAL_PAD_LAUNCHER,
// or one installed on PATH) with the same arguments, and exits as the
// launcher does.
'use strict';
const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');
const binaries = require('../../../lib/native/binaries.js');

const LAUNCHER = 'tovarine-virtual-pad';
const self = fs.realpathSync(__filename);

function executable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile() && fs.realpathSync(file) !== self;
  } catch {
    return false;
  }
}

function findLauncher() {
  const candidates = [
    process.env.TOVARINE_VIRTUAL_PAD_LAUNCHER,
    binaries.builtLauncher(),
    binaries.prebuiltLauncher(),
    // Installed with CMake; never this wrapper again through node_modules/.bin.
    ...(process.env.PATH || '').split(path.delimiter).filter(Boolean).map((dir) => path.join(dir, LAUNCHER)),
  ];
  return candidates.find((file) => file && executable(file));
}

// The launcher wants `--` before the command; npm may have taken it away.
function withSeparator(args) {
  if (args.includes('--')) return args;
  const takesValue = new Set(['--pads', '--scenario']);
  let i = 0;
  while (i < args.length && args[i].startsWith('--')) i += takesValue.has(args[i]) ? 2 : 1;
  return i < args.length ? [...args.slice(0, i), '--', ...args.slice(i)] : args;
}

const launcher = findLauncher();
if (!launcher) {
  process.stderr.write(`${LAUNCHER}: no launcher for ${binaries.target} in the package and none built; ` +
    `building it needs umockdev (sudo apt-get install umockdev libumockdev-dev), then ` +
    `"TOVARINE_BUILD_FROM_SOURCE=1 npm rebuild tovarine-ostrevane"; or set TOVARINE_VIRTUAL_PAD_LAUNCHER\n`);
  process.exit(127);
}
if (launcher === binaries.prebuiltLauncher() && !binaries.umockdevInstalled()) {
  process.stderr.write(`${LAUNCHER}: the virtual pad needs umockdev: ${binaries.UMOCKDEV_ADVICE}\n`);
  process.exit(127);
}
const child = spawn(launcher, withSeparator(process.argv.slice(2)), { stdio: 'inherit' });
const forwarded = ['SIGINT', 'SIGTERM', 'SIGHUP', 'SIGQUIT'];
for (const signal of forwarded) process.on(signal, () => child.kill(signal));
child.on('error', (error) => {
  process.stderr.write(`${LAUNCHER}: cannot run ${launcher}: ${error.message}\n`);
  process.exit(127);
});
child.on('exit', (code, signal) => {
  if (signal) {
    for (const name of forwarded) process.removeAllListeners(name);
    process.kill(process.pid, signal);
  }
  process.exit(code === null ? 1 : code);
});
