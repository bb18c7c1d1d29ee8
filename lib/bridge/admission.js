// Who gets past the handshake. A page whose origin is not on the allowlist is
// told so in a way it can read, and with a token file every page must show the
// token in its "hello". Nothing here logs or returns a token.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const { ConfigError } = require('./config.js');

// Close codes from the range left to applications (4000-4999); a page reads
// them as CloseEvent.code.
const CLOSE_ORIGIN_NOT_ALLOWED = 4003;
const CLOSE_TOKEN_REFUSED = 4001;
// Shorter secrets are a misconfiguration, not a token.
const MIN_TOKEN_LENGTH = 16;
// A page that does not answer the closing handshake is cut off after this.
const REFUSAL_LINGER_MS = 2000;

const ORIGIN_NOT_ALLOWED = {
  type: 'error', id: null,
  error: { code: 'ORIGIN_NOT_ALLOWED', message: "The bridge does not allow this page's origin." },
};

// A browser cannot read the HTTP status of a refused WebSocket upgrade: to
// the page a 403 looks like a bridge that does not run. So the upgrade is
// accepted only to say no: one error message, then close code 4003, whatever
// the page sends meanwhile. This tells a page that a bridge listens at this
// address and that its own origin is not allowed, and nothing more: not the
// allowed origins, the version, the pads, nor whether a token is needed.
function refuseOrigin(wss, req, socket, head) {
  wss.handleUpgrade(req, socket, head, (ws) => {
    ws.on('error', () => {});
    ws.send(JSON.stringify(ORIGIN_NOT_ALLOWED));
    ws.close(CLOSE_ORIGIN_NOT_ALLOWED, 'ORIGIN_NOT_ALLOWED');
    const timer = setTimeout(() => ws.terminate(), REFUSAL_LINGER_MS);
    timer.unref();
    ws.once('close', () => clearTimeout(timer));
  });
}

// The token a page must send, read once at start. Surrounding white space
// (the newline of `echo TOKEN > FILE`) is not part of it.
function readTokenFile(file, log) {
  let text;
  let mode;
  try {
    text = fs.readFileSync(file, 'utf8');
    mode = fs.statSync(file).mode;
  } catch (error) {
    throw new ConfigError(`Cannot read the token file ${file}: ${error.code || error.message}`);
  }
  const token = text.trim();
  if (token.length < MIN_TOKEN_LENGTH) {
    throw new ConfigError(`The token in ${file} is shorter than ${MIN_TOKEN_LENGTH} characters.`);
  }
  if (mode & 0o077) log(`the token file ${file} can be read by other users: chmod 600 it`);
  return new TokenCheck(token);
}

const digest = (text) => crypto.createHash('sha256').update(text, 'utf8').digest();

class TokenCheck {
  constructor(token) {
    // Only the digest is kept: digests have one length, so the comparison
    // takes the same time whatever a page sends.
    this.digest = digest(token);
  }

  // Why a hello's token is refused ({code, message, reason}), or null.
  refusal(token) {
    if (token === undefined) {
      return { code: 'TOKEN_REQUIRED', message: 'This bridge needs its token in "hello".', reason: 'no token in "hello"' };
    }
    if (!crypto.timingSafeEqual(digest(token), this.digest)) {
      return { code: 'TOKEN_REFUSED', message: "That is not this bridge's token.", reason: 'a wrong token' };
    }
    return null;
  }
}

// A page refused for its token may not try again on the same connection: the
// error goes out first (the request's answer is sent in this turn of the event
// loop), then the close.
function closeAfterAnswer(ws, refusal) {
  setImmediate(() => ws.close(CLOSE_TOKEN_REFUSED, refusal.code));
}

module.exports = {
  refuseOrigin, readTokenFile, TokenCheck, closeAfterAnswer,
  CLOSE_ORIGIN_NOT_ALLOWED, CLOSE_TOKEN_REFUSED, MIN_TOKEN_LENGTH,
};
