// npm's install step. The package carries prebuilt binaries (scripts/pack.sh):
// when one fits this platform and Node, there is nothing to build, and the
// install only says whether the virtual pad can run here. Otherwise, or when
// TOVARINE_BUILD_FROM_SOURCE=1 asks for it, it configures and builds with
// CMake, offline, and puts tovarine-ostrevane.node into build/, where the
// package root looks first. Before building it checks that the tools and
// libraries are there and, when they are not, says which packages to install.
//
// TOVARINE_NODE_INCLUDE_DIR builds against other headers than those of the
// running node (Electron's, for one) and implies a build from source.
// TOVARINE_DEVELOPMENT=1 (scripts/setup.sh) builds from source with the
// tests, benchmarks and examples; TOVARINE_CMAKE_ARGS passes more CMake
// arguments, e.g. "-DCMAKE_INSTALL_PREFIX=/usr" for a build that also makes
// the .deb packages.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const binaries = require('../lib/native/binaries.js');

const root = binaries.packageRoot;
const say = (line) => process.stdout.write(`tovarine-ostrevane: ${line}\n`);
const env = process.env;
const development = env.TOVARINE_DEVELOPMENT === '1';
const fromSource = env.TOVARINE_BUILD_FROM_SOURCE === '1' || development || Boolean(env.TOVARINE_NODE_INCLUDE_DIR);

// Debian's packages for a build from source; apt skips what is installed.
const BUILD_PACKAGES = ['cmake', 'g++', 'make', 'pkg-config', 'libudev-dev', 'libicu-dev', 'libssl-dev',
  'libfreetype-dev', 'libharfbuzz-dev', 'libfontconfig-dev'];
const VIRTUAL_PAD_PACKAGES = ['umockdev', 'libumockdev-dev', 'zlib1g-dev', 'nlohmann-json3-dev'];

function onPath(program) {
  if (path.isAbsolute(program)) return binaries.exists(program);
  return (env.PATH || '').split(path.delimiter).filter(Boolean)
    .some((dir) => binaries.exists(path.join(dir, program)));
}
const hasModule = (module) => spawnSync('pkg-config', ['--exists', module]).status === 0;

function nodeHeaders() {
  return env.TOVARINE_NODE_INCLUDE_DIR || path.resolve(process.execPath, '..', '..', 'include', 'node');
}

// What a build from source lacks here, each as the thing to name.
function missingForBuild() {
  const missing = [];
  if (!onPath('cmake')) missing.push('cmake');
  const compiler = env.CXX ? [env.CXX.split(/\s+/)[0]] : ['c++', 'g++', 'clang++'];
  if (!compiler.some(onPath)) missing.push('a C++ compiler (g++)');
  if (!onPath('make') && !onPath('ninja')) missing.push('make');
  if (!onPath('pkg-config')) {
    missing.push('pkg-config');
  } else {
    for (const [module, what] of [['libudev', 'libudev'], ['icu-uc', 'ICU'], ['libcrypto', 'OpenSSL'],
      ['freetype2', 'FreeType'], ['harfbuzz', 'HarfBuzz'], ['fontconfig', 'fontconfig']]) {
      if (!hasModule(module)) missing.push(`the ${what} development files`);
    }
  }
  if (!binaries.exists(path.join(nodeHeaders(), 'node_version.h'))) {
    missing.push(`Node's headers in ${nodeHeaders()} (Debian's libnode-dev, or TOVARINE_NODE_INCLUDE_DIR)`);
  }
  return missing;
}

// The virtual pad is built when umockdev's development files are there; it
// then needs zlib and nlohmann-json too.
function virtualPadBuildable() {
  return onPath('pkg-config') && ['umockdev-1.0', 'zlib', 'nlohmann_json'].every(hasModule);
}

function refuse(why, missing) {
  process.stderr.write(`tovarine-ostrevane: cannot build the addon from source (${why}): missing ` +
    `${missing.join(', ')}.\nInstall what the build needs with:\n` +
    `  sudo apt-get install ${BUILD_PACKAGES.join(' ')}\n` +
    `and, for the virtual pad: sudo apt-get install ${VIRTUAL_PAD_PACKAGES.join(' ')}\n`);
  process.exit(1);
}

function usePrebuilt() {
  say(`using the prebuilt addon ${path.relative(root, binaries.prebuiltAddon())}`);
  if (!binaries.exists(binaries.prebuiltLauncher())) return;
  if (!binaries.umockdevInstalled()) {
    say(`the virtual pad (npx tovarine-virtual-pad) needs umockdev: ${binaries.UMOCKDEV_ADVICE}`);
  }
}

function buildFromSource() {
  const asked = [['TOVARINE_BUILD_FROM_SOURCE', '1'], ['TOVARINE_DEVELOPMENT', '1'], ['TOVARINE_NODE_INCLUDE_DIR']]
    .find(([name, value]) => (value ? env[name] === value : Boolean(env[name])));
  const why = asked
    ? `${asked[0]}=${env[asked[0]]}`
    : `no prebuilt addon for Node ${process.version} (ABI ${process.versions.modules}) on ${binaries.target}`;
  const missing = missingForBuild();
  if (missing.length > 0) refuse(why, missing);
  const padBuildable = virtualPadBuildable();
  if (!padBuildable) {
    say(`the virtual pad will not be built: it needs ${VIRTUAL_PAD_PACKAGES.join(' ')} ` +
      `(sudo apt-get install ${VIRTUAL_PAD_PACKAGES.join(' ')})`);
  }
  say(`building from source (${why})`);
  const build = env.TOVARINE_BUILD_DIR || path.join(root, 'build');
  const jobs = env.CMAKE_BUILD_PARALLEL_LEVEL || String(os.cpus().length || 2);
  const options = development
    ? ['-DTOVARINE_BUILD_TESTS=ON', '-DTOVARINE_BUILD_BENCH=ON', '-DTOVARINE_BUILD_EXAMPLES=ON']
    : [];
  if (env.TOVARINE_NODE_INCLUDE_DIR) options.push(`-DTOVARINE_NODE_INCLUDE_DIR=${env.TOVARINE_NODE_INCLUDE_DIR}`);
  const extra = (env.TOVARINE_CMAKE_ARGS || '').split(/\s+/).filter(Boolean);
  for (const args of [['-S', root, '-B', build, '-DCMAKE_BUILD_TYPE=RelWithDebInfo', ...options, ...extra],
    ['--build', build, '--parallel', jobs]]) {
    const run = spawnSync('cmake', args, { cwd: root, stdio: 'inherit' });
    if (run.status !== 0) {
      process.stderr.write(`tovarine-ostrevane: "cmake ${args.slice(0, 2).join(' ')} …" failed (its output is above)\n`);
      process.exit(run.status || 1);
    }
  }
  if (padBuildable && !fs.existsSync(path.join(build, 'tools', 'virtual-pad', 'tovarine-virtual-pad'))) {
    say('the virtual pad was not built; see the CMake output above');
  }
}

if (!fromSource && binaries.exists(binaries.prebuiltAddon())) usePrebuilt();
else buildFromSource();
