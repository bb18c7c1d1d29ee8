'use strict';
// Real browsers for the bridge's tests: Debian's Chromium and Firefox ESR
// driven by puppeteer-core, the bridge as its own process, a self-signed
// https page server, and what the page logged.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { root } = require('./helpers.js');

const PYTHON = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

function onPath(name, variable) {
  if (process.env[variable]) return process.env[variable];
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, name);
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error(`${name} is not on PATH (Debian: apt-get install ${name}), or set ${variable}`);
}

// The browser stays out of the testbed: under umockdev's preload a program
// that forks as much as a browser does can deadlock in a child.
function browserEnv() {
  const env = { ...process.env };
  for (const name of ['LD_PRELOAD', 'UMOCKDEV_DIR', 'TOVARINE_VIRTUAL_PAD_SOCKET']) delete env[name];
  return env;
}

const temporaryDirs = [];
function temporaryDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  temporaryDirs.push(dir);
  return dir;
}

async function launchChromium(extraArgs = []) {
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: onPath('chromium', 'TOVARINE_CHROMIUM'), args, env: browserEnv(),
    userDataDir: temporaryDir('chromium-profile-'), headless: true,
  });
}

async function launchFirefox(prefs = {}) {
  return puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', executablePath: onPath('firefox-esr', 'TOVARINE_FIREFOX'),
    env: browserEnv(), headless: true, userDataDir: temporaryDir('firefox-profile-'), acceptInsecureCerts: true,
    extraPrefsFirefox: prefs,
  });
}

// A browser that does not close in time is killed, so that a failure ends
// the test rather than hanging it.
async function closeBrowser(browser) {
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(() => resolve(false), 10000); });
  const closed = await Promise.race([browser.close().then(() => true, () => false), late]);
  clearTimeout(timer);
  if (!closed) browser.process()?.kill('SIGKILL');
}

// The bridge's own program on a free port; stop() ends it.
function startBridge(args = []) {
  const config = temporaryDir('bridge-config-');
  const child = spawn(process.execPath, [path.join(root, 'bin', 'tovarine-bridge.js'), '--port', '0', ...args], {
    env: { ...process.env, XDG_CONFIG_HOME: config },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const ended = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    await ended;
  };
  return new Promise((resolve, reject) => {
    child.stdout.once('data', (line) => resolve({ child, port: JSON.parse(line).port, stderr: () => stderr, stop }));
    child.once('exit', (code) => reject(new Error(`the bridge ended (${code}): ${stderr}`)));
  });
}

// A loopback port where nothing listens: a bridge that is not running.
function unusedPort() {
  const server = require('net').createServer();
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  }));
}

// A self-signed certificate for these names, and the hash of its key that
// Chromium's --ignore-certificate-errors-spki-list takes.
function selfSignedCertificate(names) {
  const dir = temporaryDir('bridge-tls-');
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', cert, '-days', '2', '-subj', `/CN=${names[0]}`,
    '-addext', `subjectAltName=${names.map((n) => `DNS:${n}`).join(',')}`], { stdio: 'ignore' });
  const der = execFileSync('sh', ['-c',
    `openssl x509 -in "${cert}" -pubkey -noout | openssl pkey -pubin -outform der`]);
  const spki = require('crypto').createHash('sha256').update(der).digest('base64');
  return { key: fs.readFileSync(key), cert: fs.readFileSync(cert), spki };
}

// Everything a page reports as going wrong: console errors, uncaught
// exceptions and failed or refused requests.
function watchProblems(page) {
  const problems = [];
  page.on('console', (message) => { if (message.type() === 'error') problems.push(`console: ${message.text()}`); });
  page.on('pageerror', (error) => problems.push(`exception: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`failed: ${request.url()} ${request.failure()?.errorText}`));
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`);
  });
  return problems;
}

// axe-core's findings on the page as it is now: its WCAG rules and its best
// practices (the default run), as "rule: nodes" lines.
async function accessibilityFindings(page) {
  const source = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  // Evaluated by the driver, so the page's own script policy does not apply.
  await page.evaluate(source);
  const results = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return results.violations.map((v) => `${v.id} (${v.tags.join(' ')}): ${v.nodes.map((n) => n.html).join(' | ')}`);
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

// The darkest pixel within 3 pixels of each point: the pen's line is 3 wide.
function darkNear(file, points) {
  const around = points.flatMap(([x, y]) => [-3, 0, 3].flatMap((dx) => [-3, 0, 3].map((dy) => [x + dx, y + dy])));
  const seen = pixels(file, around).pixels;
  return points.map((_, i) => Math.min(...seen.slice(i * 9, i * 9 + 9).map((rgb) => Math.max(...rgb))));
}

function removeTemporaryDirs() {
  for (const dir of temporaryDirs.splice(0)) fs.rmSync(dir, { recursive: true, force: true });
}

module.exports = {
  launchChromium, launchFirefox, closeBrowser, startBridge, unusedPort, selfSignedCertificate, watchProblems,
  accessibilityFindings, pixels, darkNear, temporaryDir, removeTemporaryDirs,
};
