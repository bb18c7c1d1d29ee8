// The files the bridge serves over plain HTTP: the browser client, to pages
// of allowed origins (for pages without a bundler), and with --demo the demo
// page. Everything else is "nothing here".
'use strict';
const fs = require('fs');
const path = require('path');

const JS = 'text/javascript; charset=utf-8';
const CLIENT_URL = '/tovarine-bridge-client.js';
const CLIENT = ['client/tovarine-bridge-client.js', JS];
const DEMO_FILES = {
  '/': ['demo/index.html', 'text/html; charset=utf-8'],
  '/demo.js': ['demo/demo.js', JS],
};

// The demo page's policy. Its socket goes to its own host and port, which
// 'self' covers (an IPv6 literal such as [::1] is not valid in a source list).
const DEMO_POLICY = "default-src 'self'; connect-src 'self'; img-src 'self' data: blob:; " +
  "style-src 'self' 'unsafe-inline'; frame-ancestors 'none'";

function reply(res, status, text) {
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
  res.end(`tovarine-bridge: ${text}\n`);
}

// req has passed the Host check already. origins: the allowlist (a Set).
function serveStatic(req, res, { demo, allowOrigins }) {
  const url = req.url.split('?')[0];
  const known = url === CLIENT_URL || (demo && DEMO_FILES[url]);
  if (!known || (req.method !== 'GET' && req.method !== 'HEAD')) {
    reply(res, 404, 'nothing here');
    return;
  }
  const origin = req.headers.origin;
  const headers = { 'X-Content-Type-Options': 'nosniff', 'Cache-Control': 'no-store' };
  let file;
  if (url === CLIENT_URL) {
    // A module script of another origin is fetched with CORS and names its
    // origin; the demo's own import is same-origin and names none.
    if (origin !== undefined && allowOrigins.has(origin)) {
      Object.assign(headers, { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' });
    } else if (!(demo && origin === undefined)) {
      reply(res, 403, 'the client is served to allowed origins only');
      return;
    }
    file = CLIENT;
  } else {
    file = DEMO_FILES[url];
    headers['Content-Security-Policy'] = DEMO_POLICY;
  }
  const [name, type] = file;
  const body = fs.readFileSync(path.join(__dirname, name));
  res.writeHead(200, { 'Content-Type': type, 'Content-Length': body.length, ...headers });
  res.end(req.method === 'HEAD' ? undefined : body);
}

module.exports = { serveStatic, CLIENT_URL, DEMO_POLICY };
