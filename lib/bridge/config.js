// The bridge's settings: command-line options over the configuration file
// over the defaults. Secure by default: loopback only, no page allowed in.
'use strict';
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

const DEFAULT_PORT = 8787;
const LOOPBACK = ['127.0.0.1', '::1'];

const USAGE = `Usage: tovarine-bridge [options]
  --port N               port to listen on (default ${DEFAULT_PORT})
  --allow-origin ORIGIN  a page origin allowed to connect, e.g. https://till.example (repeatable)
  --config FILE          configuration file (default $XDG_CONFIG_HOME/tovarine-bridge/config.json)
  --host ADDRESS         address to listen on (repeatable; default 127.0.0.1 and ::1)
  --allow-remote         let --host name an address that is not loopback (pages on other machines
                         could then reach the pads: only behind a firewall you control)
  --demo                 also serve the demo page, and allow its own origin
  --token-file FILE      require the token in FILE in every page's "hello"
  --help                 this text`;

class ConfigError extends Error {}

function isLoopback(address) {
  if (address === '::1') return true;
  return net.isIPv4(address) && address.startsWith('127.');
}

// "https://till.example" as the browser sends it in Origin: scheme, host and
// port only, lower case, default port left out.
function normalizeOrigin(text) {
  let url;
  try {
    url = new URL(text);
  } catch {
    throw new ConfigError(`Not an origin: ${JSON.stringify(text)}`);
  }
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || url.username || url.password ||
      (url.pathname !== '/' && url.pathname !== '') || url.search || url.hash || text.endsWith('/')) {
    throw new ConfigError(`An origin is scheme://host[:port] with nothing after it: ${JSON.stringify(text)}`);
  }
  return url.origin;
}

function defaultConfigFile(env) {
  const base = env.XDG_CONFIG_HOME || path.join(os.homedir(), '.config');
  return path.join(base, 'tovarine-bridge', 'config.json');
}

function readConfigFile(file, required) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    if (!required && error.code === 'ENOENT') return {};
    throw new ConfigError(`Cannot read the configuration file ${file}: ${error.message}`);
  }
  let config;
  try {
    config = JSON.parse(text);
  } catch (error) {
    throw new ConfigError(`The configuration file ${file} is not JSON: ${error.message}`);
  }
  if (config === null || typeof config !== 'object' || Array.isArray(config)) {
    throw new ConfigError(`The configuration file ${file} must hold a JSON object.`);
  }
  for (const key of Object.keys(config)) {
    if (!['port', 'allowOrigins', 'hosts', 'allowRemote', 'tokenFile'].includes(key)) {
      throw new ConfigError(`The configuration file ${file} has an unknown key ${JSON.stringify(key)}.`);
    }
  }
  if (config.allowOrigins !== undefined && !Array.isArray(config.allowOrigins)) {
    throw new ConfigError('"allowOrigins" must be an array of origins.');
  }
  if (config.hosts !== undefined && !Array.isArray(config.hosts)) throw new ConfigError('"hosts" must be an array.');
  if (config.tokenFile !== undefined && typeof config.tokenFile !== 'string') {
    throw new ConfigError('"tokenFile" must be the name of a file.');
  }
  return config;
}

function checkPort(value) {
  const port = Number(value);
  if (!Number.isInteger(port) || port < 0 || port > 65535) throw new ConfigError(`Not a port: ${value}`);
  return port;
}

// argv without node and the script; env for the default file's place.
function parseArguments(argv, env = process.env) {
  const cli = { allowOrigins: [], hosts: [] };
  for (let i = 0; i < argv.length; i++) {
    const option = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new ConfigError(`${option} needs a value.\n${USAGE}`);
      return argv[++i];
    };
    switch (option) {
      case '--port': cli.port = checkPort(value()); break;
      case '--allow-origin': cli.allowOrigins.push(value()); break;
      case '--config': cli.config = value(); break;
      case '--host': cli.hosts.push(value()); break;
      case '--allow-remote': cli.allowRemote = true; break;
      case '--demo': cli.demo = true; break;
      case '--token-file': cli.tokenFile = value(); break;
      case '--help': cli.help = true; break;
      default: throw new ConfigError(`Unknown option ${JSON.stringify(option)}.\n${USAGE}`);
    }
  }
  if (cli.help) return { help: USAGE };
  const file = cli.config || defaultConfigFile(env);
  const fromFile = readConfigFile(file, Boolean(cli.config));
  const allowRemote = Boolean(cli.allowRemote || fromFile.allowRemote === true);
  const hosts = cli.hosts.length ? cli.hosts : fromFile.hosts || LOOPBACK;
  for (const host of hosts) {
    if (typeof host !== 'string' || net.isIP(host) === 0) throw new ConfigError(`Not an IP address: ${JSON.stringify(host)}`);
    if (!isLoopback(host) && !allowRemote) {
      throw new ConfigError(`${host} is not a loopback address; the bridge listens on other addresses only with --allow-remote.`);
    }
  }
  return {
    port: cli.port !== undefined ? cli.port : fromFile.port !== undefined ? checkPort(fromFile.port) : DEFAULT_PORT,
    hosts,
    allowOrigins: [...(fromFile.allowOrigins || []), ...cli.allowOrigins].map(normalizeOrigin),
    allowRemote,
    demo: Boolean(cli.demo),
    tokenFile: cli.tokenFile || fromFile.tokenFile,
    configFile: file,
  };
}

module.exports = { parseArguments, normalizeOrigin, isLoopback, ConfigError, DEFAULT_PORT, USAGE };
