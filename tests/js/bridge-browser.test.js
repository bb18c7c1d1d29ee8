'use strict';
// The bridge's demo page in a real browser (Debian's Chromium, driven by
// puppeteer-core) against the virtual pad: listing, hotplug, a captured
// signature drawn live on the canvas, and the downloaded PNG.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { virtualPad, waitFor, settle } = require('./helpers.js');
const {
  launchChromium, closeBrowser, startBridge, watchProblems, accessibilityFindings, pixels, darkNear, temporaryDir,
  removeTemporaryDirs,
} = require('./browser-session.js');

const PAD = 0;
const STROKES = [
  [{ x: 300, y: 200 }, { x: 600, y: 400 }, { x: 900, y: 200 }, { x: 1200, y: 400 }],
  [{ x: 1500, y: 300 }, { x: 2100, y: 300 }],
];

test('the demo page lists the pad, hears hotplug, captures a signature live and downloads its PNG; ' +
  'it logs no error and axe-core finds nothing', { timeout: 300000 }, async () => {
    const bridge = await startBridge(['--demo']);
    const downloads = temporaryDir('chromium-downloads-');
    const browser = await launchChromium();
    try {
      const page = await browser.newPage();
      const problems = watchProblems(page);
      const session = await page.createCDPSession();
      await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      const dataset = () => page.evaluate(() => ({ ...document.body.dataset }));
      const until = (predicate, what) => waitFor(async () => predicate(await dataset()), what, 60000);

      await page.goto(`http://127.0.0.1:${bridge.port}/`, { waitUntil: 'domcontentloaded', timeout: 90000 });
      await until((d) => d.ready === 'yes' && d.pads === '1', 'the page to list the pad');
      const padPath = await page.$eval('#pads', (select) => select.value);
      assert.equal(padPath, virtualPad().list()[PAD].devnode);
      assert.deepEqual(await accessibilityFindings(page), [], 'axe-core on the page with its pad listed');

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
      assert.deepEqual(await accessibilityFindings(page), [], 'axe-core on the page with its signature');
      assert.equal(await page.$eval('#status', (status) => status.textContent), 'Signed: 2 strokes.');
      assert.deepEqual(problems, [], 'what the page logged');
    } catch (error) {
      error.message += `\nthe bridge said:\n${bridge.stderr()}`;
      throw error;
    } finally {
      await closeBrowser(browser);
      await bridge.stop();
      removeTemporaryDirs();
    }
  });

test('with a token file the demo page asks for the token, says so when it is wrong, and connects with it',
  { timeout: 120000 }, async () => {
    const token = 'demo-token-5b1e0c7a9d3f';
    const tokenFile = path.join(temporaryDir('bridge-token-'), 'token');
    fs.writeFileSync(tokenFile, `${token}\n`, { mode: 0o600 });
    const bridge = await startBridge(['--demo', '--token-file', tokenFile]);
    const browser = await launchChromium();
    try {
      const page = await browser.newPage();
      const problems = watchProblems(page);
      const dataset = () => page.evaluate(() => ({ ...document.body.dataset }));
      const status = () => page.$eval('#status', (element) => element.textContent);
      await page.goto(`http://127.0.0.1:${bridge.port}/`, { waitUntil: 'domcontentloaded' });
      await waitFor(async () => (await dataset()).failed === 'TOKEN_REQUIRED', 'the page to ask for the token');
      assert.equal(await status(), 'The pad service needs its token: enter it, then connect.');
      assert.equal(await page.$eval('#token', (input) => input.checkVisibility()), true);
      assert.deepEqual(await accessibilityFindings(page), [], 'axe-core on the token form');
      await page.type('#token', 'not-the-token-at-all');
      await page.click('#connect');
      await waitFor(async () => (await dataset()).failed === 'TOKEN_REFUSED', 'the wrong token to be refused');
      assert.equal(await status(), "That is not the pad service's token: enter it again.");
      await page.$eval('#token', (input) => { input.value = ''; });
      await page.type('#token', token);
      await page.click('#connect');
      await waitFor(async () => (await dataset()).ready === 'yes', 'the page to connect');
      assert.equal(await status(), '1 pad(s) found.');
      assert.equal(await page.$eval('#connect-form', (form) => form.hidden), true);
      // A refused token is an answer, not a failed socket: nothing in the console.
      assert.deepEqual(problems, [], 'what the page logged');
      assert.ok(!bridge.stderr().includes(token) && !bridge.stderr().includes('not-the-token'), bridge.stderr());
    } finally {
      await closeBrowser(browser);
      await bridge.stop();
      removeTemporaryDirs();
    }
  });
