'use strict';
// The demo page and the client in Debian's Firefox ESR (puppeteer-core over
// WebDriver BiDi) against the virtual pad: the capture drawn live and its
// PNG, no console error, axe-core's findings; and from a till's https page
// the client's answers for a refused origin and a stopped bridge.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { virtualPad, waitFor, settle } = require('./helpers.js');
const {
  launchFirefox, closeBrowser, startBridge, unusedPort, selfSignedCertificate, watchProblems, accessibilityFindings, darkNear,
  temporaryDir, removeTemporaryDirs,
} = require('./browser-session.js');
const { startPageServer, openPage, connectFromClick } = require('./till-page.js');

const PAD = 0;
const STROKES = [
  [{ x: 300, y: 200 }, { x: 600, y: 400 }, { x: 900, y: 200 }, { x: 1200, y: 400 }],
  [{ x: 1500, y: 300 }, { x: 2100, y: 300 }],
];

test('Firefox ESR: the demo page lists, hears hotplug and captures; a till page hears ORIGIN_NOT_ALLOWED and ' +
  'BRIDGE_UNAVAILABLE', { timeout: 300000 }, async () => {
  const certificate = selfSignedCertificate(['till.example', 'other.example']);
  const pages = await startPageServer(certificate, 'unused-token-0123456789');
  const pagePort = pages.address().port;
  const bridge = await startBridge(['--demo', '--allow-origin', `https://till.example:${pagePort}`]);
  // Where no bridge runs. (Not a bridge started and stopped: in the virtual pad's
  // testbed a process that ends stops hotplug reaching the others.)
  const stoppedPort = await unusedPort();
  const browser = await launchFirefox({
    // Both names are this machine; the test's certificate is its own.
    'network.dns.localDomains': 'till.example,other.example',
  });
  try {
    const page = await browser.newPage();
    const problems = watchProblems(page);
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
    await until((d) => d.points === String(STROKES.flat().length), 'every point drawn on the canvas');
    virtualPad().stroke(PAD, [{ x: 400, y: 590, region: 2 }]);
    await until((d) => d.captured === 'yes', 'the signature');
    assert.equal(await page.$eval('#status', (status) => status.textContent), 'Signed: 2 strokes.');

    // The ink on the canvas, from a screenshot: dark along the strokes.
    const area = JSON.parse((await dataset()).area);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const canvasFile = path.join(temporaryDir('firefox-canvas-'), 'canvas.png');
    fs.writeFileSync(canvasFile, await (await page.$('#ink')).screenshot());
    const scale = Math.min(720 / area.width, 192 / area.height);
    const along = STROKES.flatMap((stroke) => stroke.slice(0, -1).map((p, i) => [
      Math.round(((p.x + stroke[i + 1].x) / 2 - area.x) * scale) + 1,
      Math.round(((p.y + stroke[i + 1].y) / 2 - area.y) * scale) + 1]));
    assert.ok(darkNear(canvasFile, along).every((v) => v < 100), 'the strokes are on the canvas');
    // The download link holds the signature's PNG, 600 pixels wide.
    assert.equal(await page.$eval('#png', async (link) => {
      const image = new Image();
      image.src = link.href;
      await image.decode();
      return image.naturalWidth;
    }), 600);
    assert.deepEqual(await accessibilityFindings(page), [], 'axe-core on the page with its signature');
    assert.deepEqual(problems, [], 'what the demo page logged');

    // A till's page: an origin the bridge does not allow, and a stopped bridge.
    const other = await openPage(browser, `https://other.example:${pagePort}`, bridge.port);
    const notAllowed = await connectFromClick(other.page);
    assert.equal(notAllowed.code, 'ORIGIN_NOT_ALLOWED', notAllowed.message);
    const till = await openPage(browser, `https://till.example:${pagePort}`, stoppedPort);
    // Firefox knows the permission but does not ask it of sockets by default.
    assert.equal(await till.page.evaluate(() => window.stateAtLoad), 'prompt');
    const down = await connectFromClick(till.page);
    assert.equal(down.code, 'BRIDGE_UNAVAILABLE', down.message);
    const allowed = await openPage(browser, `https://till.example:${pagePort}`, bridge.port);
    assert.deepEqual(await connectFromClick(allowed.page), { code: 'CONNECTED' });
    assert.equal((await allowed.page.evaluate(() => window.bridge.list())).length, 1);
    assert.deepEqual(allowed.problems, [], 'what the till page logged');
  } catch (error) {
    error.message += `\nthe bridge said:\n${bridge.stderr()}`;
    throw error;
  } finally {
    await closeBrowser(browser);
    await bridge.stop();
    pages.close();
    pages.closeAllConnections();
    removeTemporaryDirs();
  }
});
