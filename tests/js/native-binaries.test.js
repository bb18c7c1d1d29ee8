'use strict';
// Which addon the package loads (lib/native/binaries.js): a build from source
// first, a prebuilt one for this Node's ABI when that build is missing or
// does not load, and, when neither is there, an error that says how to get
// one. Each case is a copy of the loader in a package folder of its own,
// loaded in a child process, so that no second copy of the addon enters this
// process.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const root = path.resolve(__dirname, '..', '..');
const builtAddon = process.env.TOVARINE_ADDON_PATH || path.join(root, 'build', 'tovarine-ostrevane.node');
const prebuilt = path.join('prebuilds', `${process.platform}-${process.arch}`, `node.abi${process.versions.modules}.node`);

// A package folder holding the loader and FILES ({relative path: source file, or null for junk bytes}).
function packageWith(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovarine-binaries-'));
  fs.mkdirSync(path.join(dir, 'lib', 'native'), { recursive: true });
  fs.copyFileSync(path.join(root, 'lib', 'native', 'binaries.js'), path.join(dir, 'lib', 'native', 'binaries.js'));
  for (const [file, source] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    if (source) fs.copyFileSync(source, path.join(dir, file));
    else fs.writeFileSync(path.join(dir, file), 'not an ELF file');
  }
  return dir;
}

// What loadAddon() gives in DIR: the file it loaded, or its error's message.
function load(dir) {
  const script = `
    const binaries = require(${JSON.stringify(path.join(dir, 'lib', 'native', 'binaries.js'))});
    try {
      const addon = binaries.loadAddon();
      const file = Object.keys(require.cache).find((name) => name.endsWith('.node'));
      console.log(JSON.stringify({ file, manager: typeof addon.DeviceManager }));
    } catch (error) {
      console.log(JSON.stringify({ error: error.message }));
    }`;
  const run = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8',
    env: { ...process.env, TOVARINE_ADDON_PATH: '', TOVARINE_BUILD_DIR: '' } });
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout.trim().split('\n').pop());
}

const cases = [
  ['a build from source comes first', { 'build/tovarine-ostrevane.node': builtAddon, [prebuilt]: builtAddon },
    (dir) => ({ file: path.join(dir, 'build', 'tovarine-ostrevane.node'), manager: 'function' })],
  ['the prebuilt addon for this ABI without a build', { [prebuilt]: builtAddon },
    (dir) => ({ file: path.join(dir, prebuilt), manager: 'function' })],
  ['a build that does not load gives way to the prebuilt addon',
    { 'build/tovarine-ostrevane.node': null, [prebuilt]: builtAddon },
    (dir) => ({ file: path.join(dir, prebuilt), manager: 'function' })],
  ['a prebuilt addon for another ABI is not taken', { 'prebuilds/linux-x64/node.abi1.node': builtAddon },
    () => ({ error: `tovarine-ostrevane: no addon for Node ${process.version} (ABI ${process.versions.modules}) on ` +
      `${process.platform}-${process.arch}: none of the prebuilt ones fits and none was built from source. ` +
      'Build it with "TOVARINE_BUILD_FROM_SOURCE=1 npm rebuild tovarine-ostrevane".' })],
];

for (const [name, files, expected] of cases) {
  test(name, () => {
    const dir = packageWith(files);
    try {
      assert.deepEqual(load(dir), expected(dir));
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}
