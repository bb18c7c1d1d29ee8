// npm's install step: configure and build with CMake, offline, and put
// tovarine-ostrevane.node where index.js looks for it. An application's
// install builds what it uses: the addon, the two libraries and, when
// umockdev is there, the virtual pad. TOVARINE_DEVELOPMENT=1 (set by
// scripts/setup.sh) adds the tests, benchmarks and examples;
// TOVARINE_CMAKE_ARGS passes more CMake arguments, e.g.
// "-DCMAKE_INSTALL_PREFIX=/usr" for a build that also makes the .deb packages.
'use strict';
const { execFileSync } = require('child_process');
const os = require('os');
const path = require('path');

const root = path.resolve(__dirname, '..');
const build = process.env.TOVARINE_BUILD_DIR || path.join(root, 'build');
const jobs = process.env.CMAKE_BUILD_PARALLEL_LEVEL || String(os.cpus().length || 2);
const development = process.env.TOVARINE_DEVELOPMENT === '1'
  ? ['-DTOVARINE_BUILD_TESTS=ON', '-DTOVARINE_BUILD_BENCH=ON', '-DTOVARINE_BUILD_EXAMPLES=ON']
  : [];
const extra = (process.env.TOVARINE_CMAKE_ARGS || '').split(/\s+/).filter(Boolean);
const run = (args) => execFileSync('cmake', args, { cwd: root, stdio: 'inherit' });

run(['-S', root, '-B', build, '-DCMAKE_BUILD_TYPE=RelWithDebInfo', ...development, ...extra]);
run(['--build', build, '--parallel', jobs]);
