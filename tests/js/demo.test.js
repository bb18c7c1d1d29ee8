'use strict';
// The signature demo under the virtual pad: it plays the recorded signature
// and presses OK, and must write exactly those strokes as SVG, PNG, InkML and
// JSON, and leave its closing prompt, with the customer's name, on the pad's
// display; or a scenario file plays the customer through a launcher of its own.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, execFileSync } = require('child_process');
const { root, virtualPad, runChild, waitFor } = require('./helpers.js');
const { decodeBmp, codePoints, renderings, assertDisplayShowsOnly } = require('./display-common.js');
const { Signature } = require(path.join(root, 'signature.js'));

const recording = require(path.join(root, 'demo', 'signature-points.json'));
const demo = `process.argv[1] = ${JSON.stringify(path.join(root, 'demo', 'signature.js'))};` +
  'process.argv[2] = process.env.DEMO_OUTPUT;' +
  'if (process.env.DEMO_CUSTOMER) process.argv[3] = process.env.DEMO_CUSTOMER;' +
  'require(process.argv[1]);';

const PYTHON = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

function strokesOf(svg) {
  return [...svg.matchAll(/<path d="([^"]*)"\/>/g)].map((m) => m[1].split(' L').map((p) => p.replace('M', ''))
    .map((xy) => xy.split(' ').map(Number)));
}

// The demo's closing prompt on the display it left: "Thank you, " and the
// customer's name at (4, 2), as the graphics library draws it, and nothing else.
function assertClosingPrompt(displayFile, customer) {
  const [expected] = renderings([codePoints(`Thank you, ${customer}`)]);
  assertDisplayShowsOnly(decodeBmp(displayFile), 4, 2, expected, 'the closing prompt');
}

// The four files the demo printed: the SVG's strokes, and the PNG, InkML and
// JSON read back by other readers (Pillow, Python's XML parser, Signature).
function readOutputs(stdout) {
  const files = stdout.trim().split('\n');
  assert.deepEqual(files.map((f) => path.extname(f)), ['.svg', '.png', '.inkml', '.json']);
  const [svg, png, inkml, json] = files;
  const strokes = strokesOf(fs.readFileSync(svg, 'utf8'));
  const seen = JSON.parse(execFileSync(PYTHON, ['-c', `
import json, sys
import xml.etree.ElementTree as ET
from PIL import Image
ink = ET.parse(sys.argv[2]).getroot()
traces = [len(t.text.split(",")) for t in ink.iter("{http://www.w3.org/2003/InkML}trace")]
print(json.dumps({"png": Image.open(sys.argv[1]).size, "traces": traces}))`, png, inkml], { encoding: 'utf8' }));
  assert.equal(seen.png[0], 600, 'the PNG is 600 pixels wide');
  assert.deepEqual(seen.traces, strokes.map((s) => s.length), 'one InkML trace per stroke, with its points');
  const signature = Signature.fromJSON(fs.readFileSync(json, 'utf8'));
  assert.deepEqual(signature.strokes.map((s) => s.map((p) => [p.x, p.y])), strokes, 'the JSON holds the same strokes');
  files.forEach((f) => fs.unlinkSync(f));
  return strokes;
}

async function runDemo(beforeWait, customer) {
  const output = path.join(os.tmpdir(), `demo-test-${process.pid}-${Date.now()}`);
  process.env.DEMO_OUTPUT = output;
  if (customer) process.env.DEMO_CUSTOMER = customer;
  else delete process.env.DEMO_CUSTOMER;
  const running = runChild(demo, 60000);
  if (beforeWait) await beforeWait();
  const result = await running;
  assert.equal(result.code, 0, result.stderr);
  const strokes = readOutputs(result.stdout);
  const displayFile = /Pad display: (.*)/.exec(result.stderr)[1];
  assertClosingPrompt(displayFile, customer || 'Zo\u00eb Dvo\u0159\u00e1kov\u00e1');
  fs.unlinkSync(displayFile);
  return { strokes, stderr: result.stderr };
}

// The SVG is in pad coordinates: its paths are the played points themselves.
function assertRecordingDrawn(strokes) {
  assert.deepEqual(strokes, recording.strokes.map((stroke) => stroke.map((p) => [p.x, p.y])));
}

test('the demo draws the recorded signature from an attached pad', async () => {
  assertRecordingDrawn((await runDemo()).strokes);
});

test('the demo greets the customer by a name in any script', async () => {
  assertRecordingDrawn((await runDemo(undefined, 'Ζωή Łukasiewicz')).strokes);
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
test('the demo under its scenario: the customer signs and presses OK', async () => {
  const launcher = path.join(root, 'tools', 'virtual-pad', 'bin', 'tovarine-virtual-pad.js');
  const scenario = path.join(root, 'demo', 'signature-scenario.json');
  const env = { ...process.env };
  for (const name of ['LD_PRELOAD', 'UMOCKDEV_DIR', 'TOVARINE_VIRTUAL_PAD_SOCKET']) delete env[name];
  const output = path.join(os.tmpdir(), `demo-scenario-${process.pid}-${Date.now()}`);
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
  assert.doesNotMatch(result.stderr, /scenario .*step/);
  assertRecordingDrawn(readOutputs(result.stdout));
});
