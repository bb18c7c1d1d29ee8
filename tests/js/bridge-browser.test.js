'use strict';
// The bridge's demo page in a real browser (Debian's Chromium, driven by
// puppeteer-core) against the virtual pad: listing, hotplug, a captured
// signature drawn live on the canvas, and the downloaded PNG.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { root, virtualPad, waitFor, settle } = require('./helpers.js');

const PAD = 0;
const PYTHON = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
const STROKES = [
  [{ x: 300, y: 200 }, { x: 600, y: 400 }, { x: 900, y: 200 }, { x: 1200, y: 400 }],
  [{ x: 1500, y: 300 }, { x: 2100, y: 300 }],
];

function chromiumPath() {
  if (process.env.TOVARINE_CHROMIUM) return process.env.TOVARINE_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('chromium is not on PATH (Debian: apt-get install chromium), or set TOVARINE_CHROMIUM');
}

function startBridge() {
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-config-'));
  const child = spawn(process.execPath, [path.join(root, 'bin', 'tovarine-bridge.js'), '--port', '0', '--demo'], {
    env: { ...process.env, XDG_CONFIG_HOME: config },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  return new Promise((resolve, reject) => {
    child.stdout.once('data', (line) => resolve({ child, config, port: JSON.parse(line).port, stderr: () => stderr }));
    child.once('exit', (code) => reject(new Error(`the bridge ended (${code}): ${stderr}`)));
  });
}

// Pixels of a PNG file at points, by an independent decoder (Pillow).
function pixels(file, points) {
  return JSON.parse(execFileSync(PYTHON, ['-c', `
import json, sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
print(json.dumps({"size": image.size, "pixels": [image.getpixel((x, y)) for x, y in json.loads(sys.argv[2])]}))`,
  file, JSON.stringify(points)], { encoding: 'utf8' }));
}

// The darkest pixel within 3 pixels of a point: the pen's line is 3 wide.
const darkNear = (file, points) => {
  const around = points.flatMap(([x, y]) => [-3, 0, 3].flatMap((dx) => [-3, 0, 3].map((dy) => [x + dx, y + dy])));
  const seen = pixels(file, around).pixels;
  return points.map((_, i) => Math.min(...seen.slice(i * 9, i * 9 + 9).map((rgb) => Math.max(...rgb))));
};

test('the demo page lists the pad, hears hotplug, captures a signature live and downloads its PNG',
  { timeout: 300000 }, async () => {
    const bridge = await startBridge();
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'chromium-profile-'));
    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'chromium-downloads-'));
    const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    // The browser stays out of the testbed: under umockdev's preload a
    // program that forks as much as Chromium can deadlock in a child.
    const env = { ...process.env };
    for (const name of ['LD_PRELOAD', 'UMOCKDEV_DIR', 'TOVARINE_VIRTUAL_PAD_SOCKET']) delete env[name];
    const browser = await puppeteer.launch({
      executablePath: chromiumPath(), args, env, userDataDir: profile, headless: true,
    });
    try {
      const page = await browser.newPage();
      const session = await page.createCDPSession();
      await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      const dataset = () => page.evaluate(() => ({ ...document.body.dataset }));
      const until = (predicate, what) => waitFor(async () => predicate(await dataset()), what, 60000);

      await page.goto(`http://127.0.0.1:${bridge.port}/`, { waitUntil: 'domcontentloaded', timeout: 90000 });
      await until((d) => d.ready === 'yes' && d.pads === '1', 'the page to list the pad');
      const padPath = await page.$eval('#pads', (select) => select.value);
      assert.equal(padPath, virtualPad().list()[PAD].devnode);

      virtualPad().unplug(PAD);
      await until((d) => d.hotplug === `DETACHED ${padPath}` && d.pads === '0', 'DETACHED on the page');
      virtualPad().plug(PAD);
      await until((d) => (d.hotplug || '').startsWith('ATTACHED') && d.pads === '1', 'ATTACHED on the page');

      await page.click('#capture');
      await until((d) => d.area, 'the capture to start');
      await settle(100);
      for (const stroke of STROKES) virtualPad().stroke(PAD, stroke.map((p) => ({ ...p, region: 1 })), 200);
      const total = STROKES.flat().length;
      await until((d) => d.points === String(total), 'every point drawn on the canvas');
      virtualPad().stroke(PAD, [{ x: 400, y: 590, region: 2 }]);
      await until((d) => d.captured === 'yes', 'the signature');

      // The canvas: dark along the strokes, white between them.
      const area = JSON.parse((await dataset()).area);
      const canvasFile = path.join(downloads, 'canvas.png');
      const canvas = await page.$('#ink');
      // The last points drawn are on screen after the next frame.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await canvas.screenshot({ path: canvasFile });
      const scale = Math.min(720 / area.width, 192 / area.height);
      const onCanvas = (p) => [Math.round((p.x - area.x) * scale) + 1, Math.round((p.y - area.y) * scale) + 1];
      const along = STROKES.flatMap((stroke) => stroke.slice(0, -1).map((p, i) => ({
        x: (p.x + stroke[i + 1].x) / 2, y: (p.y + stroke[i + 1].y) / 2 })));
      const onStrokes = darkNear(canvasFile, along.map(onCanvas));
      if (!onStrokes.every((v) => v < 100)) fs.copyFileSync(canvasFile, path.join(os.tmpdir(), 'bridge-canvas-failed.png'));
      assert.ok(onStrokes.every((v) => v < 100), `the strokes are on the canvas (brightness ${onStrokes}; ` +
        `the screenshot is kept as ${path.join(os.tmpdir(), 'bridge-canvas-failed.png')})`);
      assert.ok(pixels(canvasFile, [[700, 10]]).pixels[0].every((v) => v > 200), 'away from them it is white');

      await page.click('#png');
      const pngFile = path.join(downloads, 'signature.png');
      await waitFor(() => fs.existsSync(pngFile) && fs.statSync(pngFile).size > 0, 'the download');
      await settle(200);
      const png = pixels(pngFile, [[0, 0]]);
      assert.equal(png.size[0], 600);
      const pngScale = Math.min(600 / area.width, png.size[1] / area.height);
      const onPng = (p) => [Math.round((p.x - area.x) * pngScale), Math.round((p.y - area.y) * pngScale)];
      assert.ok(darkNear(pngFile, along.map(onPng)).every((v) => v < 100), 'the downloaded PNG has the strokes');
    } catch (error) {
      error.message += `\nthe bridge said:\n${bridge.stderr()}`;
      throw error;
    } finally {
      // A browser that does not close in time is killed, so that a failure
      // ends the test rather than hanging it.
      let timer;
      const late = new Promise((resolve) => { timer = setTimeout(() => resolve(false), 10000); });
      const closed = await Promise.race([browser.close().then(() => true, () => false), late]);
      clearTimeout(timer);
      if (!closed) browser.process()?.kill('SIGKILL');
      if (bridge.child.exitCode === null && bridge.child.signalCode === null) {
        const ended = new Promise((resolve) => bridge.child.once('exit', resolve));
        bridge.child.kill('SIGTERM');
        await ended;
      }
      fs.rmSync(bridge.config, { recursive: true, force: true });
      fs.rmSync(profile, { recursive: true, force: true });
      fs.rmSync(downloads, { recursive: true, force: true });
    }
  });
