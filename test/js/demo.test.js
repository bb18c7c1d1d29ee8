'use strict';
// The signature demo under the virtual pad: it plays the recorded signature
// and must write exactly those strokes as SVG paths; or a scenario file plays
// the customer (signature, then a button) through a launcher of its own.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const { root, virtualPad, runChild, waitFor } = require('./helpers.js');

const recording = require(path.join(root, 'demo', 'signature-points.json'));
const demo = `process.argv[1] = ${JSON.stringify(path.join(root, 'demo', 'signature.js'))};` +
  `process.argv[2] = process.env.DEMO_OUTPUT; require(process.argv[1]);`;

function strokesOf(svg) {
  return [...svg.matchAll(/<path d="([^"]*)"\/>/g)].map((m) => m[1].split(' L').map((p) => p.replace('M', ''))
    .map((xy) => xy.split(' ').map(Number)));
}

async function runDemo(beforeWait) {
  const output = path.join(os.tmpdir(), `demo-test-${process.pid}-${Date.now()}.svg`);
  process.env.DEMO_OUTPUT = output;
  const running = runChild(demo, 60000);
  if (beforeWait) await beforeWait();
  const result = await running;
  assert.equal(result.code, 0, result.stderr);
  assert.equal(result.stdout.trim(), output);
  const strokes = strokesOf(fs.readFileSync(output, 'utf8'));
  fs.unlinkSync(output);
  return { strokes, stderr: result.stderr };
}

function assertRecordingDrawn(strokes) {
  assert.equal(strokes.length, recording.strokes.length);
  // The SVG shifts every point by one offset; the pen-up report repeats the last point.
  const all = recording.strokes.flat();
  const dx = strokes[0][0][0] - recording.strokes[0][0].x;
  const dy = strokes[0][0][1] - recording.strokes[0][0].y;
  assert.equal(dx, 20 - Math.min(...all.map((p) => p.x)));
  assert.equal(dy, 20 - Math.min(...all.map((p) => p.y)));
  recording.strokes.forEach((stroke, i) => {
    const expected = [...stroke, stroke.at(-1)].map((p) => [p.x + dx, p.y + dy]);
    assert.deepEqual(strokes[i], expected, `stroke ${i}`);
  });
}

test('the demo draws the recorded signature from an attached pad', async () => {
  assertRecordingDrawn((await runDemo()).strokes);
});

test('the demo waits for a pad that is plugged in later', async () => {
  virtualPad().unplug(0);
  assertRecordingDrawn((await runDemo(async () => {
    await new Promise((resolve) => setTimeout(resolve, 1000));  // the demo is waiting by now
    virtualPad().plug(0);
    await waitFor(() => virtualPad().list()[0].plugged, 'the replug');
  })).strokes);
});

// As an application developer runs it: the package's launcher with the
// demo's scenario file, in a testbed of its own (so none of this test
// process's virtual pad reaches it).
test('the demo under its scenario: the signature, then the Done button ends it', async () => {
  const launcher = path.join(root, 'tools', 'virtual-pad', 'bin', 'tovarine-virtual-pad.js');
  const scenario = path.join(root, 'demo', 'signature-scenario.json');
  const env = { ...process.env };
  for (const name of ['LD_PRELOAD', 'UMOCKDEV_DIR', 'TOVARINE_VIRTUAL_PAD_SOCKET']) delete env[name];
  const output = path.join(os.tmpdir(), `demo-scenario-${process.pid}-${Date.now()}.svg`);
  const result = await new Promise((resolve) => {
    const child = spawn(process.execPath, [launcher, '--scenario', scenario, '--', process.execPath,
      path.join(root, 'demo', 'signature.js'), output], { cwd: root, env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => { stdout += chunk; });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    const timer = setTimeout(() => child.kill('SIGKILL'), 60000);  // a hang guard
    child.on('exit', (code) => { clearTimeout(timer); resolve({ code, stdout, stderr }); });
  });
  assert.equal(result.code, 0, result.stderr);
  assert.equal(result.stdout.trim(), output);
  assert.match(result.stderr, /\(button 2 pressed\)/);
  assert.doesNotMatch(result.stderr, /scenario .*step/);
  assertRecordingDrawn(strokesOf(fs.readFileSync(output, 'utf8')));
  fs.unlinkSync(output);
});
