'use strict';
// A till's front end for the browser tests: served over https by its own
// server, importing the client by the package's name through an import map,
// connecting from a click.
const fs = require('fs');
const https = require('https');
const { waitFor } = require('./helpers.js');
const { watchProblems } = require('./browser-session.js');

// The client's file as the package's `exports` give it to a resolver.
const CLIENT_FILE = require.resolve('tovarine-ostrevane/bridge-client');

// The till's front end: the client by its package name through an import
// map, connecting from a click; the bridge's address and whether to fetch
// the token from the page's own server come in the query.
const PAGE = `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Till</title><link rel="icon" href="data:,">
<script type="importmap">{"imports": {"tovarine-ostrevane/bridge-client": "/node_modules/tovarine-ostrevane/bridge-client.js"}}</script>
<script type="module">
import { TovarineBridge } from 'tovarine-ostrevane/bridge-client';
const query = new URLSearchParams(location.search);
const url = query.get('bridge');
document.getElementById('connect').addEventListener('click', async () => {
  const options = query.has('token') ? { token: await (await fetch('/token')).text() } : {};
  try {
    window.bridge = await TovarineBridge.connect(url, options);
    window.outcome = { code: 'CONNECTED' };
  } catch (error) {
    window.outcome = { code: error.code, message: error.message };
  }
});
window.TovarineBridge = TovarineBridge;
window.stateAtLoad = await TovarineBridge.permissionState(url);
document.body.dataset.ready = 'yes';
</script></head>
<body><main><button id="connect">Connect</button></main></body></html>`;

function startPageServer(certificate, token) {
  const server = https.createServer({ key: certificate.key, cert: certificate.cert }, (req, res) => {
    const url = req.url.split('?')[0];
    if (url === '/') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(PAGE);
    } else if (url === '/node_modules/tovarine-ostrevane/bridge-client.js') {
      res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' });
      res.end(fs.readFileSync(CLIENT_FILE));
    } else if (url === '/token') {
      // The page's own server knows the bridge's token and hands it to its page.
      res.writeHead(200, { 'Content-Type': 'text/plain' });
      res.end(token);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// A new tab on the till's page, once its client is loaded; problems: what it logs.
async function openPage(browser, origin, bridgePort, query = '') {
  const page = await browser.newPage();
  const problems = watchProblems(page);
  await page.goto(`${origin}/?bridge=ws://127.0.0.1:${bridgePort}${query}`, { waitUntil: 'domcontentloaded' });
  await waitFor(() => page.evaluate(() => document.body.dataset.ready === 'yes'), 'the page to load its client');
  return { page, problems };
}

// A click, as a user's: the browser may ask for its permission only then.
async function connectFromClick(page) {
  await page.evaluate(() => { window.outcome = null; });
  await page.click('#connect');
  await waitFor(() => page.evaluate(() => window.outcome), 'connect() to settle', 30000);
  return page.evaluate(() => window.outcome);
}

module.exports = { startPageServer, openPage, connectFromClick, CLIENT_FILE };
