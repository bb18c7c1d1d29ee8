'use strict';
// The bridge as a web application meets it when deployed: a page on a public
// https origin in Debian's Chromium, which asks for the user's loopback-network
// permission (Local Network Access) before the page may reach 127.0.0.1.
// The page imports the client through the package's entry, as a bundler or an
// import map would resolve it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { virtualPad, waitFor, settle } = require('./helpers.js');
const {
  launchChromium, closeBrowser, startBridge, unusedPort, selfSignedCertificate, temporaryDir, removeTemporaryDirs,
} = require('./browser-session.js');
const { startPageServer, openPage, connectFromClick } = require('./till-page.js');

const PAD = 0;
const TOKEN = 'till-7f3a9c2e51d84b06a1f2';
const STROKES = [
  [{ x: 300, y: 200 }, { x: 600, y: 400 }, { x: 900, y: 200 }],
  [{ x: 1500, y: 300 }, { x: 2100, y: 300 }],
];
test('a page on a public https origin: PERMISSION_REQUIRED until the user allows it, then it lists and captures; ' +
  'a refused origin, a stopped bridge and the token each get their own answer', { timeout: 300000 }, async () => {
  const certificate = selfSignedCertificate(['till.example', 'other.example']);
  const pages = await startPageServer(certificate, TOKEN);
  const pagePort = pages.address().port;
  const till = `https://till.example:${pagePort}`;
  const other = `https://other.example:${pagePort}`;
  const tokenDir = temporaryDir('bridge-token-');
  fs.writeFileSync(path.join(tokenDir, 'token'), `${TOKEN}\n`, { mode: 0o600 });
  const bridge = await startBridge(['--allow-origin', till]);
  const guarded = await startBridge(['--allow-origin', till, '--token-file', path.join(tokenDir, 'token')]);
  // Where no bridge runs. (Not a bridge started and stopped: in the virtual pad's
  // testbed a process that ends stops hotplug reaching the others.)
  const stoppedPort = await unusedPort();
  // Both names are this machine, and Chromium takes the page server's
  // address as a public one: to the browser, a till's front end on the web.
  // Chromium 156 enforces Local Network Access for WebSockets by default; the
  // features are named so that a build where it is not yet the default does too.
  const browser = await launchChromium([
    '--enable-features=LocalNetworkAccessChecks,LocalNetworkAccessChecksWebSockets',
    '--host-resolver-rules=MAP till.example 127.0.0.1, MAP other.example 127.0.0.1',
    `--ip-address-space-overrides=127.0.0.1:${pagePort}=public`,
    `--ignore-certificate-errors-spki-list=${certificate.spki}`,
  ]);
  const session = await browser.target().createCDPSession();
  const grant = (origin) => session.send('Browser.grantPermissions', { origin, permissions: ['loopbackNetwork'] });
  const open = (origin, bridgePort, query) => openPage(browser, origin, bridgePort, query);
  const connect = connectFromClick;
  try {
    // Not yet allowed: the page sees 'prompt' and waits for a click; the
    // browser blocks the socket and the client says why.
    let { page, problems } = await open(till, bridge.port);
    assert.equal(await page.evaluate(() => window.stateAtLoad), 'prompt');
    assert.equal(await page.evaluate(() => window.isSecureContext), true);
    const refused = await connect(page);
    assert.equal(refused.code, 'PERMISSION_REQUIRED', refused.message);
    assert.match(refused.message, /loopback-network permission is "(denied|prompt)"/);
    assert.ok(!bridge.stderr().includes('page connected'), 'the browser, not the bridge, stopped it');
    assert.ok(problems.some((p) => p.includes('ERR_BLOCKED_BY_LOCAL_NETWORK_ACCESS_CHECKS')), problems.join('\n'));
    // Loading the client from the bridge needs the same permission.
    assert.equal(await page.evaluate((port) => import(`http://127.0.0.1:${port}/tovarine-bridge-client.js`)
      .then(() => 'loaded', () => 'refused'), bridge.port), 'refused');
    await page.close();

    // Allowed: the same page lists the pad and captures a signature.
    await grant(till);
    ({ page, problems } = await open(till, bridge.port));
    assert.equal(await page.evaluate(() => window.stateAtLoad), 'granted');
    assert.deepEqual(await connect(page), { code: 'CONNECTED' });
    const pads = await page.evaluate(() => window.bridge.list());
    assert.deepEqual(pads.map((p) => p.path), [virtualPad().list()[PAD].devnode]);
    await page.evaluate(async (padPath) => {
      await window.bridge.open(padPath);
      window.points = 0;
      window.capture = window.bridge.captureSignature(padPath, {
        onReady: () => { window.started = true; },
        onPoint: () => { window.points += 1; },
      }).then((result) => result, (error) => ({ error: error.code }));
    }, pads[0].path);
    await waitFor(() => page.evaluate(() => window.started), 'the capture to start');
    await settle(100);
    for (const stroke of STROKES) virtualPad().stroke(PAD, stroke.map((p) => ({ ...p, region: 1 })), 200);
    await waitFor(() => page.evaluate((n) => window.points === n, STROKES.flat().length), 'every point on the page');
    virtualPad().stroke(PAD, [{ x: 400, y: 590, region: 2 }]);
    const result = await page.evaluate(() => window.capture);
    assert.deepEqual(result.signature.strokes.map((s) => s.map(({ x, y }) => ({ x, y }))), STROKES);
    assert.equal(Buffer.from(result.png, 'base64').subarray(1, 4).toString(), 'PNG');
    // The bridge serves its client to this allowed origin, too (CORS).
    assert.equal(await page.evaluate((port) => import(`http://127.0.0.1:${port}/tovarine-bridge-client.js`)
      .then((module) => typeof module.TovarineBridge.connect), bridge.port), 'function');
    await page.evaluate(() => window.bridge.disconnect());

    // A stopped bridge, with the permission granted: nothing listens.
    const down = await connect((await open(till, stoppedPort)).page);
    assert.equal(down.code, 'BRIDGE_UNAVAILABLE', down.message);
    assert.equal(down.message, `No bridge answers at ws://127.0.0.1:${stoppedPort}: is tovarine-bridge running?`);

    // The token: the page without it is refused, with it (from its own
    // server) it gets in.
    const withoutToken = await connect((await open(till, guarded.port)).page);
    assert.equal(withoutToken.code, 'TOKEN_REQUIRED');
    const tokenPage = (await open(till, guarded.port, '&token')).page;
    assert.deepEqual(await connect(tokenPage), { code: 'CONNECTED' });
    assert.equal((await tokenPage.evaluate(() => window.bridge.list())).length, 1);
    assert.ok(guarded.stderr().includes(`refused a page from "${till}": no token in "hello"`), guarded.stderr());
    assert.ok(!guarded.stderr().includes(TOKEN), 'the log never holds the token');

    // An origin the bridge does not allow hears so, even with the browser's permission.
    await grant(other);
    const otherPage = await open(other, bridge.port);
    const notAllowed = await connect(otherPage.page);
    assert.equal(notAllowed.code, 'ORIGIN_NOT_ALLOWED', notAllowed.message);
    assert.ok(bridge.stderr().includes(`refused a connection: the origin "${other}" is not allowed`));
    // Nor does the bridge serve it the client.
    assert.equal(await otherPage.page.evaluate((port) => import(`http://127.0.0.1:${port}/tovarine-bridge-client.js`)
      .then(() => 'loaded', () => 'refused'), bridge.port), 'refused');
    assert.deepEqual(problems, [], 'what the allowed page logged');
  } catch (error) {
    error.message += `\nthe bridge said:\n${bridge.stderr()}\nthe guarded bridge said:\n${guarded.stderr()}`;
    throw error;
  } finally {
    await closeBrowser(browser);
    await bridge.stop();
    await guarded.stop();
    pages.close();
    pages.closeAllConnections();
    removeTemporaryDirs();
  }
});
