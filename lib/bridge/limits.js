// How much of the bridge one page may hold: requests at work, requests read
// but not started, and messages the page has not read yet. A page that asks
// faster than the bridge answers, or stops reading, is slowed down by the
// bridge no longer reading its socket (TCP then holds the page's sender); so
// one page cannot delay another's requests or grow the process. Only output
// the page did not ask for (pen samples, hotplug) can still pile up past
// that, and a page that lets it is disconnected.
'use strict';

const LIMITS = {
  // Requests of one page at work at once; the next waits for one to end.
  requestsInFlight: 8,
  // Unsent bytes to the page above which no further request is started.
  pauseOutputBytes: 1024 * 1024,
  // Unsent bytes to the page above which its connection is closed.
  maxOutputBytes: 16 * 1024 * 1024,
};

// One page's requests, run in the order they came, at most
// `requestsInFlight` at a time, none while its output is backed up.
class RequestFlow {
  // ws: the page's WebSocket; socket: the connection under it, whose
  // 'drain' says its output went out; run(text): a promise of the request's
  // end, never rejected; overflow(unsent): closes the page.
  constructor({ ws, socket, limits = LIMITS, run, overflow }) {
    this.ws = ws;
    this.socket = socket;
    this.limits = { ...LIMITS, ...limits };
    this.run = run;
    this.overflow = overflow;
    this.queue = [];
    this.inFlight = 0;
    this.paused = false;
    this.scheduled = false;
    this.ended = false;
    this.onDrain = () => this.pump();
    socket.on('drain', this.onDrain);
  }

  get unsent() {
    return this.ws.bufferedAmount;
  }

  // A message as the page sent it (text, or null for a binary frame).
  push(text) {
    if (this.ended) return;
    this.queue.push(text);
    this.pump();
  }

  // After each message to the page.
  sent() {
    if (!this.ended && this.unsent > this.limits.maxOutputBytes) this.overflow(this.unsent);
  }

  pump() {
    this.scheduled = false;
    while (!this.ended && this.queue.length && this.inFlight < this.limits.requestsInFlight &&
           this.unsent <= this.limits.pauseOutputBytes) {
      this.inFlight++;
      this.run(this.queue.shift()).finally(() => {
        this.inFlight--;
        this.later();
      });
    }
    this.readOrNot();
  }

  // The next requests start on a later turn of the loop, so that the
  // requests of every page take their turns even where each one's work is
  // done at once.
  later() {
    if (this.scheduled || this.ended) return;
    this.scheduled = true;
    setImmediate(() => this.pump());
  }

  // A request left waiting stops the reading: what the socket had already
  // given still arrives (at most one read's worth), then nothing more until
  // the queue is empty and the output has gone out.
  readOrNot() {
    const full = this.queue.length > 0 || this.unsent > this.limits.pauseOutputBytes;
    if (full && !this.paused) {
      this.paused = true;
      this.ws.pause();
    } else if (!full && this.paused) {
      this.paused = false;
      this.ws.resume();
    }
  }

  end() {
    this.ended = true;
    this.queue = [];
    this.socket.off('drain', this.onDrain);
  }
}

module.exports = { LIMITS, RequestFlow };
