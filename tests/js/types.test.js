'use strict';
// The TypeScript declarations against a typed use of the package.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const path = require('path');

function assertCompiles(config) {
  const tsc = require.resolve('typescript/bin/tsc');
  const project = path.join(__dirname, config);
  let output = '';
  try {
    output = execFileSync(process.execPath, [tsc, '--noEmit', '-p', project], { encoding: 'utf8' });
  } catch (error) {
    assert.fail(`tsc reported:\n${error.stdout}${error.stderr}`);
  }
  assert.equal(output, '');
}

test('index.d.ts accepts typed use and refuses misuse (tsc --noEmit)', () => {
  assertCompiles('tsconfig.json');
});

test('the bridge client\'s entry resolves to its declarations as a bundler sees it (tsc --noEmit)', () => {
  assertCompiles('tsconfig.bridge-client.json');
});
