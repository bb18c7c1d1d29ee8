#!/usr/bin/env node
// tovarine-bridge: lets web pages on this machine use its signature pads.
// See lib/bridge/README.md for the options, the protocol and its security.
'use strict';
const path = require('path');
const { parseArguments, ConfigError } = require('../lib/bridge/config.js');
const { Bridge } = require('../lib/bridge/server.js');

// The promise API keeps the bridge serving while a pad is busy; the
// synchronous one stands in where it is not there.
function loadSdk() {
  try {
    return require(path.join(__dirname, '..', 'promises.js'));
  } catch (error) {
    if (error.code !== 'MODULE_NOT_FOUND') throw error;
    return require(path.join(__dirname, '..'));
  }
}

async function main() {
  let settings;
  try {
    settings = parseArguments(process.argv.slice(2));
  } catch (error) {
    if (!(error instanceof ConfigError)) throw error;
    process.stderr.write(`tovarine-bridge: ${error.message}\n`);
    process.exit(2);
  }
  if (settings.help) {
    process.stdout.write(`${settings.help}\n`);
    return;
  }
  const log = (line) => process.stderr.write(`tovarine-bridge: ${line}\n`);
  const bridge = new Bridge({ sdk: loadSdk(), ...settings, log });
  await bridge.start();
  if (settings.demo) log(`demo page: http://127.0.0.1:${bridge.port}/`);
  // Tests and service managers read the port from here.
  process.stdout.write(`${JSON.stringify({ port: bridge.port })}\n`);
  const stop = () => { bridge.close().finally(() => process.exit(0)); };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((error) => {
  process.stderr.write(`tovarine-bridge: ${error.message}\n`);
  process.exit(1);
});
