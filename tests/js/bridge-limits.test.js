'use strict';
// The web bridge under pages that race, flood or stop reading, against the
// virtual pad and the bridge as the service runs it (the promise API): one
// owner per pad whatever arrives at once, one page's flood does not hold up
// another page, and neither a flood nor a page that stops reading grows the
// bridge without bound; a large PNG export does not stall it either.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { root, virtualPad, reports, waitFor, settle } = require('./helpers.js');
const { PAGE, connect, textFrame, rawPage, startBridgeProcess } = require('./bridge-pages.js');
const { Bridge } = require(path.join(root, 'lib', 'bridge', 'server.js'));
const promises = require(path.join(root, 'promises.js'));

const PAD = 0;

async function withBridge(body, options = {}) {
  const lines = [];
  const bridge = new Bridge({ sdk: promises, port: 0, hosts: ['127.0.0.1'], allowOrigins: [PAGE],
    log: (line) => lines.push(line), ...options });
  await bridge.start();
  const pages = [];
  try {
    await body({ bridge, lines, page: async () => { const p = await connect(bridge.port); pages.push(p); return p; } });
  } finally {
    for (const p of pages) p.ws.terminate();
    await bridge.close();
  }
}

async function withBridgeProcess(body) {
  const bridge = await startBridgeProcess();
  const pages = [];
  let failed = false;
  try {
    await body({ bridge, page: async () => { const p = await connect(bridge.port); pages.push(p); return p; } });
  } catch (error) {
    failed = true;
    error.message += `\nthe bridge said:\n${bridge.stderr()}`;
    throw error;
  } finally {
    for (const p of pages) p.ws.terminate();
    const ended = await bridge.stop();
    if (!failed) assert.ok(ended, `the bridge did not end on SIGTERM:\n${bridge.stderr()}`);
  }
}

// Pen samples and a card swipe on the pad; resolves once `owner` has heard
// them all, so that what another page heard can be looked at.
async function padInput(owner, padPath) {
  const before = owner.events('input').length;
  virtualPad().stroke(PAD, [{ x: 100, y: 100 }, { x: 200, y: 150 }, { x: 300, y: 120 }]);
  virtualPad().inject(PAD, reports.card(1, [0, 0, 0], '%BTEST^CARD?', ';0000=00?', ''));
  const swiped = (m) => m.path === padPath && m.event.type === 'MagCardData';
  await waitFor(() => owner.events('input').slice(before).some(swiped), 'the swipe at the owner');
  await settle(100);
}

test('of two pages opening one pad at once, one owns it and the other gets PAD_IN_USE and no input', async () => {
  await withBridge(async ({ page }) => {
    const [a, b] = [await page(), await page()];
    const [{ path: padPath }] = (await a.request('list')).result;
    // Each round the other page asks first.
    for (let round = 0; round < 6; round++) {
      const pages = round % 2 ? [b, a] : [a, b];
      const heard = pages.map((p) => p.events('input').length);
      const ids = pages.map((p) => p.send('open', { path: padPath }));
      const answers = [await pages[0].answer(ids[0]), await pages[1].answer(ids[1])];
      const what = `round ${round}: ${JSON.stringify(answers)}`;
      assert.deepEqual(answers.map((m) => m.type).sort(), ['error', 'result'], what);
      const winner = answers[0].type === 'result' ? 0 : 1;
      assert.deepEqual(answers[1 - winner].error, { code: 'PAD_IN_USE', message: 'pad in use' }, what);
      await padInput(pages[winner], padPath);
      assert.deepEqual(pages[1 - winner].events('input').slice(heard[1 - winner]), [],
        `round ${round}: the page that lost heard the pad`);
      assert.equal((await pages[winner].request('close', { path: padPath })).type, 'result');
    }
  });
});

test('a page that opens a pad twice at once gets it once, and hears nothing of it after its close', async () => {
  await withBridge(async ({ page }) => {
    const a = await page();
    const [{ path: padPath }] = (await a.request('list')).result;
    const ids = [a.send('open', { path: padPath }), a.send('open', { path: padPath })];
    const answers = [await a.answer(ids[0]), await a.answer(ids[1])];
    assert.equal(answers[0].type, 'result', JSON.stringify(answers));
    assert.deepEqual(answers[1].error, { code: 'ALREADY_OPEN', message: 'You have this pad open already.' });
    assert.equal((await a.request('close', { path: padPath })).type, 'result');
    const b = await page();
    assert.equal((await b.request('open', { path: padPath })).type, 'result');
    await padInput(b, padPath);
    assert.deepEqual(a.events('input'), [], 'the first page still hears the pad that the second one owns');
  });
});

// Frames of `count` requests of `type`, as one buffer.
const requestFrames = (type, count) =>
  Buffer.concat(Array.from({ length: count }, (_, i) => textFrame(JSON.stringify({ id: i + 2, type }))));

test('a page flooding "list" does not hold up another page\'s "list"', { timeout: 120000 }, async () => {
  await withBridgeProcess(async ({ bridge, page }) => {
    const flooder = await rawPage(bridge.port);
    const batch = requestFrames('list', 500);
    let flooding = true;
    const flood = () => {
      if (!flooding) return;
      if (flooder.socket.write(batch)) setImmediate(flood);
      else flooder.socket.once('drain', flood);
    };
    flood();
    const waits = [];
    try {
      const other = await page();
      await settle(300);
      for (let i = 0; i < 10; i++) {
        const start = process.hrtime.bigint();
        const answer = await other.request('list');
        waits.push(Number(process.hrtime.bigint() - start) / 1e6);
        assert.equal(answer.type, 'result');
        assert.equal(answer.result.length, 1);
        await settle(50);
      }
    } finally {
      flooding = false;
      flooder.socket.destroy();
    }
    // Generous for a loaded machine; unbounded before, it was tens of seconds.
    assert.ok(Math.max(...waits) < 100, `the other page waited ${waits.map((w) => w.toFixed(1)).join(', ')} ms`);
    assert.ok(flooder.count > 1, 'the flooding page is served too');
    assert.match(flooder.last.at(-1), /^\{"type":"result","id":\d+,"result":\[/);
  });
});

test('a page that stops reading does not grow the bridge: it stops taking requests until the page reads',
  { timeout: 120000 }, async () => {
    await withBridgeProcess(async ({ bridge }) => {
      const page = await rawPage(bridge.port);
      page.socket.pause();
      const before = bridge.rss();
      // Requests answered at once, each with an error: nothing but the page's
      // own reading slows their answers down.
      const count = 400000;
      const frames = requestFrames('identity', count);
      page.socket.write(frames);
      // The bridge reads until its unsent answers reach its limit, then no
      // more: the requests wait in the page's socket and the bridge stays small.
      let grown = 0;
      for (let i = 0; i < 24; i++) {
        await settle(250);
        grown = Math.max(grown, bridge.rss() - before);
      }
      assert.ok(grown < 40 * 1024 * 1024, `the bridge grew by ${(grown / 1048576).toFixed(1)} MiB`);
      // Once the page reads, every request is answered: nothing was dropped.
      page.socket.resume();
      await waitFor(() => page.count === count + 1, `all ${count} answers (${page.count - 1} so far)`, 90000);
      assert.equal(page.last.at(-1), `{"type":"error","id":${count + 1},"error":{"code":"BAD_ARGUMENT",` +
        '"message":"\\"identity\\" needs \\"path\\"."}}');
      assert.equal(page.closed, false);
      page.socket.destroy();
    });
  });

test('a page that lets the bridge\'s messages pile up unread past the limit is disconnected, and its pad let go',
  async () => {
    // Requests taken whatever the output, so that the output limit is what
    // ends it; with the usual limits only pen samples and hotplug pile up.
    await withBridge(async ({ lines, page, bridge }) => {
      const stuck = await rawPage(bridge.port);
      const other = await page();
      const [{ path: padPath }] = (await other.request('list')).result;
      stuck.socket.write(textFrame(JSON.stringify({ id: 2, type: 'open', path: padPath })));
      await waitFor(() => stuck.count === 2, 'the open');
      assert.equal(stuck.last.at(-1), `{"type":"result","id":2,"result":{"path":"${padPath}"}}`);
      stuck.socket.pause();
      stuck.socket.write(requestFrames('identity', 400000));
      const closed = /^closed the connection of a page from "https:\/\/till\.example": \d+ bytes to it are unread$/;
      await waitFor(() => lines.some((l) => closed.test(l)), 'the connection to be closed', 30000);
      await waitFor(async () => (await other.request('open', { path: padPath })).type === 'result', 'the pad to be free');
      assert.ok(lines.includes('page from "https://till.example" went away'));
      stuck.socket.destroy();
    }, { limits: { pauseOutputBytes: Infinity, maxOutputBytes: 1024 * 1024 } });
  });

test('a large PNG export does not stall the bridge', { timeout: 300000 }, async () => {
  await withBridgeProcess(async ({ page }) => {
    const [signer, other] = [await page(), await page()];
    const [{ path: padPath }] = (await signer.request('list')).result;
    assert.equal((await signer.request('open', { path: padPath })).type, 'result');
    const capture = signer.send('captureSignature', { path: padPath, pngWidth: 2048 });
    const [{ area }] = await waitFor(() => signer.events('captureStarted').length && signer.events('captureStarted'),
      'the capture to start');
    await settle(50);
    // A zigzag from corner to corner: every segment's box is the whole image.
    const zigzag = Array.from({ length: 1000 }, (_, i) => ({
      x: i % 2 ? area.x + area.width - 2 - (i % 7) : area.x + 1 + (i % 5),
      y: i % 2 ? area.y + area.height - 2 : area.y + 1,
      region: 1,
    }));
    assert.ok(virtualPad().stroke(PAD, zigzag, 1000) >= zigzag.length, 'the pad took every point');
    await waitFor(() => signer.events('point').length === zigzag.length, 'every point', 30000).catch((error) => {
      throw new Error(`${error.message}: ${signer.events('point').length} of ${zigzag.length} came`);
    });
    virtualPad().stroke(PAD, [{ x: 400, y: 580, region: 2 }]);
    await settle(100);
    // While the images are made, another page's requests are answered.
    const waits = [];
    const until = Date.now() + 1500;
    while (Date.now() < until) {
      const start = process.hrtime.bigint();
      assert.equal((await other.request('hello', { protocol: 1 })).type, 'result');
      waits.push(Number(process.hrtime.bigint() - start) / 1e6);
      await settle(20);
    }
    assert.ok(Math.max(...waits) < 100, `the other page waited up to ${Math.max(...waits).toFixed(1)} ms`);
    const { result } = await signer.answer(capture, 240000);
    assert.equal(result.signature.strokes.flat().length, zigzag.length);
    const png = Buffer.from(result.png, 'base64');
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    assert.equal(png.readUInt32BE(16), 2048);
  });
});
