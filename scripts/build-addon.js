// npm's install step: configure and build everything with CMake, offline,
// and put tovarine-ostrevane.node where index.js looks for it.
'use strict';
const { execFileSync } = require('child_process');
const os = require('os');
const path = require('path');

const root = path.resolve(__dirname, '..');
const build = process.env.TOVARINE_BUILD_DIR || path.join(root, 'build');
const jobs = String(os.cpus().length || 2);
const run = (args) => execFileSync('cmake', args, { cwd: root, stdio: 'inherit' });

run(['-S', root, '-B', build, '-DCMAKE_BUILD_TYPE=RelWithDebInfo']);
run(['--build', build, '--parallel', jobs]);
