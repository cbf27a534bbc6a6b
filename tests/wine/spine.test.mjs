// The Windows executable's life under Wine: start, page address, run.json, guarded API,
// hand-over to the running instance, the version line and the quit endpoint.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';
import {
  bureauExe, readRunInfo, runFile, waitFor, wine, WineBureau, WineProfile,
} from './wine_harness.mjs';

const VERSION_LINE = 'Ravlo Zeveru by Tamberlode · v0.1.0 · 14/11/2026 21:15\n';

let p, b;
before(async () => {
  p = new WineProfile();
  b = await WineBureau.start(p);
});
after(async () => { await b?.quit(); p?.remove(); });

test('run.json holds the port and a protected token', async () => {
  const info = await waitFor(readRunInfo, 'run.json');
  assert.deepEqual(Object.keys(info).sort(), ['port', 'token']);
  assert.equal(info.port, b.port);
  assert.notEqual(info.token, b.token);
  assert.equal(info.token.includes(b.token), false);
  // DPAPI output as standard base64, whose bytes hide the token's.
  assert.match(info.token, /^[A-Za-z0-9+/]+={0,2}$/);
  const blob = Buffer.from(info.token, 'base64');
  assert.ok(blob.length > 64, `blob of ${blob.length} bytes`);
  assert.equal(blob.includes(Buffer.from(b.token)), false);
  assert.equal(blob.includes(Buffer.from(b.token, 'hex')), false);
});

test('the guarded API answers a client on the Linux side', async () => {
  const state = await b.call('state');
  assert.equal(state.os, 'windows');
  assert.equal(state.hotkey, 'Ctrl + Alt + Espace');
  assert.equal(state.version, '0.1.0');
  assert.equal(state.build, '14/11/2026 21:15');
  assert.equal(state.unlocked, false);
  assert.equal(state.autostart, false);
  const wrong = await b.api('state', {}, '0'.repeat(64));
  assert.equal(wrong.status, 403);
  assert.equal(wrong.body, 'forbidden\n');  // as the Linux build writes it
});

test('a second start hands its command over and exits 0', async () => {
  const before = fs.readFileSync(runFile(), 'utf8');
  const opened = p.opened().length;
  const second = await wine([bureauExe], p.env);
  assert.equal(second.code, 0);
  // The running instance opens its own page again.
  const again = await waitFor(() => p.opened()[opened], 'second page address');
  assert.equal(again, b.pageUrl);

  const quiet = await wine([bureauExe, '--background'], p.env);
  assert.equal(quiet.code, 0);
  assert.equal(fs.readFileSync(runFile(), 'utf8'), before);
  assert.equal(b.running, true);
  // Give a stray "open" time to show before counting.
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal(p.opened().length, opened + 1);
});

test('--version writes exactly the version line on redirected output', async () => {
  for (const args of [['--version'], ['--fill', '//version']]) {
    const r = await wine([bureauExe, ...args], p.env);
    assert.equal(r.code, 0, args.join(' '));
    assert.deepEqual(r.stdout, Buffer.from(VERSION_LINE, 'utf8'), args.join(' '));
    assert.equal(r.stderr.length, 0);
  }
  assert.equal(b.running, true);
});

test('quit ends the instance and removes run.json', async () => {
  assert.deepEqual(await b.call('quit'), { ok: true });
  const end = await b.waitExit(10000);
  assert.deepEqual(end, { code: 0, signal: null });
  assert.equal(fs.existsSync(runFile()), false);
});
