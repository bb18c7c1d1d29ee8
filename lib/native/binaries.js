// Where the package's native binaries are, for the package root (the addon),
// the install step (scripts/build-addon.js) and the virtual pad's bin.
//
// A build from source (build/, made by the install step when no prebuilt
// binary fits or TOVARINE_BUILD_FROM_SOURCE=1 asked for one) comes first;
// then the binaries that ship in the package, one addon per Node ABI:
// prebuilds/<platform>-<arch>/node.abi<N>.node, beside the virtual pad's
// launcher and its preload library.
'use strict';
const fs = require('fs');
const path = require('path');

const packageRoot = path.resolve(__dirname, '..', '..');
const target = `${process.platform}-${process.arch}`;
const prebuiltDir = path.join(packageRoot, 'prebuilds', target);
const buildDir = () => process.env.TOVARINE_BUILD_DIR || path.join(packageRoot, 'build');

const builtAddon = () => path.join(packageRoot, 'build', 'tovarine-ostrevane.node');
const prebuiltAddon = () => path.join(prebuiltDir, `node.abi${process.versions.modules}.node`);
const builtLauncher = () => path.join(buildDir(), 'tools', 'virtual-pad', 'tovarine-virtual-pad');
const prebuiltLauncher = () => path.join(prebuiltDir, 'tovarine-virtual-pad');

const exists = (file) => {
  try {
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
};

// The addon files worth trying, in order.
const addonCandidates = () => [builtAddon(), prebuiltAddon()].filter(exists);

function missingAddonMessage() {
  return `tovarine-ostrevane: no addon for Node ${process.version} (ABI ${process.versions.modules}) on ${target}: ` +
    'none of the prebuilt ones fits and none was built from source. Build it with ' +
    '"TOVARINE_BUILD_FROM_SOURCE=1 npm rebuild tovarine-ostrevane".';
}

// Loads the first candidate that loads; a stale build from source (made for
// another Node) gives way to a prebuilt addon that fits.
function loadAddon(load = require) {
  const candidates = addonCandidates();
  if (candidates.length === 0) throw new Error(missingAddonMessage());
  let firstError = null;
  for (const file of candidates) {
    try {
      return load(file);
    } catch (error) {
      firstError = firstError || error;
    }
  }
  throw firstError;
}

const UMOCKDEV_PRELOAD = 'libumockdev-preload.so.0';
const UMOCKDEV_ADVICE = 'sudo apt-get install umockdev';

// Whether umockdev's libraries, which the virtual pad's launcher needs, are
// installed: the dynamic linker's cache, or a folder of LD_LIBRARY_PATH. When
// the cache cannot be read, the launcher's own error will tell.
function umockdevInstalled() {
  const dirs = (process.env.LD_LIBRARY_PATH || '').split(':').filter(Boolean);
  if (dirs.some((dir) => exists(path.join(dir, UMOCKDEV_PRELOAD)))) return true;
  // PATH's first; a user's PATH often lacks /sbin.
  for (const ldconfig of ['ldconfig', '/sbin/ldconfig', '/usr/sbin/ldconfig']) {
    const listing = require('child_process').spawnSync(ldconfig, ['-p'], { encoding: 'utf8' });
    if (listing.status === 0) return listing.stdout.includes(UMOCKDEV_PRELOAD);
  }
  return true;
}

module.exports = {
  packageRoot, target, prebuiltDir, builtAddon, prebuiltAddon, builtLauncher, prebuiltLauncher,
  exists, loadAddon, missingAddonMessage, umockdevInstalled, UMOCKDEV_ADVICE,
};
