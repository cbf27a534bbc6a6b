// The process spine through the real program: command line, single instance, guard, page, quit.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { Bureau, Profile, bureauBin, rawExchange, run, waitFor } from './harness.mjs';

const VERSION = 'Ravlo Zeveru by Tamberlode \u00b7 v0.1.0 \u00b7 14/11/2026 21:15\n';

test('version is printed alone, wherever it stands, and nothing else happens', async () => {
  const p = new Profile();
  try {
    for (const args of [['--version', '--fill'], ['--fill', '//version'], ['/-version']]) {
      const r = await run(bureauBin, args, p.env);
      assert.equal(r.code, 0);
      assert.equal(r.stdout.toString('utf8'), VERSION);
      assert.equal(r.stderr.length, 0);
    }
    assert.equal(fs.existsSync(path.join(p.confDir, 'run.json')), false);
    assert.deepEqual(p.opened(), []);
  } finally { p.remove(); }
});

describe('a running instance', () => {
  let p, b;
  before(async () => { p = new Profile(); b = await Bureau.start(p); });
  after(async () => { await b.stop(); p.remove(); });

  const req = (lines, body = '') => Buffer.from(lines.join('\r\n') + '\r\n\r\n' + body, 'utf8');
  const host = () => `Host: 127.0.0.1:${b.port}`;
  const FR = 'Ravlo Zeveru : ouvrez la fen\u00eatre depuis le logiciel.\n';

  test('run.json names the port and keeps the token protected', () => {
    const file = path.join(p.confDir, 'run.json');
    const text = fs.readFileSync(file, 'utf8');
    assert.match(text, new RegExp(`^\\{"port":${b.port},"token":"[A-Za-z0-9+/=]+"\\}$`));
    assert.equal(text.includes(b.token), false);
    assert.equal(fs.statSync(file).mode & 0o777, 0o600);
    assert.equal(fs.statSync(p.confDir).mode & 0o777, 0o700);
  });

  test('the guard refuses alike whatever check fails', async () => {
    const cases = [
      ['GET', `/api/state`, host(), b.token],
      ['POST', `/api/state`, `Host: localhost:${b.port}`, b.token],
      ['POST', `/api/state`, `Host: 127.0.0.1`, b.token],
      ['POST', `/api/state`, host(), b.token.slice(1)],
      ['POST', `/api/state`, host(), 'f'.repeat(64)],
      ['post', `/api/state`, host(), b.token],
    ];
    for (const [method, target, hostLine, token] of cases) {
      const r = await rawExchange(b.port, req([`${method} ${target} HTTP/1.1`, hostLine, `X-Ravlo: ${token}`, 'Content-Length: 0']));
      assert.equal(r.status, 403, `${method} ${hostLine} ${token.length}`);
      assert.equal(r.body, 'forbidden\n');
      assert.equal(r.headers['content-type'], 'text/plain; charset=utf-8');
      assert.equal(r.headers['x-content-type-options'], 'nosniff');
    }
    // The first of two token headers counts, and its name matches in any case.
    const two = await rawExchange(b.port, req(['POST /api/gen HTTP/1.1', host(), `x-ravlo: ${'0'.repeat(64)}`, `X-Ravlo: ${b.token}`, 'Content-Length: 0']));
    assert.equal(two.status, 403);
    const lower = await rawExchange(b.port, req(['POST /api/state HTTP/1.1', host(), `x-ravlo: ${b.token}`, 'Content-Length: 0']));
    assert.equal(lower.status, 200);
    assert.equal(lower.headers['content-type'], 'application/json; charset=utf-8');
    assert.equal(lower.headers['cache-control'], 'no-store');
    assert.match(lower.body, /^\{"autostart":(true|false),"build":"14\/11\/2026 21:15",.*"version":"0\.1\.0"\}\n$/);
  });

  test('the page needs its Host, its path and its token', async () => {
    const page = (target, hostLine = host()) => rawExchange(b.port, req([`GET ${target} HTTP/1.1`, hostLine]));
    const ok = await page(`/?t=${b.token}`);
    assert.equal(ok.status, 200);
    assert.equal(ok.headers['content-type'], 'text/html; charset=utf-8');
    assert.equal(ok.headers['cache-control'], 'no-store');
    assert.equal(ok.headers['referrer-policy'], 'no-referrer');
    assert.equal(ok.headers['x-frame-options'], 'DENY');
    assert.equal(ok.headers['content-security-policy'],
      "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src 'self'; connect-src 'self'; frame-ancestors 'none'");
    assert.match(ok.body, /<html lang="fr"/);
    const post = await rawExchange(b.port, req([`POST /?t=${b.token} HTTP/1.1`, host(), 'Content-Length: 0']));
    assert.equal(post.status, 200);
    for (const [target, hostLine] of [['/', host()], ['/?t=x', host()], [`/?t=${b.token.slice(1)}`, host()],
      [`/index.html?t=${b.token}`, host()], [`/?t=${b.token}`, `Host: localhost:${b.port}`]]) {
      const r = await page(target, hostLine);
      assert.equal(r.status, 403, target);
      assert.equal(r.body, FR);
    }
    // An /api/ path the table lacks goes to the page handler, token or not.
    const unknown = await rawExchange(b.port, req(['POST /api/nope HTTP/1.1', host(), `X-Ravlo: ${b.token}`, 'Content-Length: 0']));
    assert.equal(unknown.status, 403);
    assert.equal(unknown.body, FR);
  });

  test('the icon answers any method and Host', async () => {
    for (const [method, hostLine] of [['GET', host()], ['DELETE', 'Host: example.com']]) {
      const r = await rawExchange(b.port, req([`${method} /icon.png HTTP/1.1`, hostLine, 'Content-Length: 0']));
      assert.equal(r.status, 200);
      assert.equal(r.headers['content-type'], 'image/png');
    }
  });

  test('cmd replies ok to anything and acts only on open', async () => {
    const opened = p.opened().length;
    for (const body of ['{"cmd":"background"}', '{"cmd":5}', '', 'null', '[1]']) {
      const r = await rawExchange(b.port, req(['POST /api/cmd HTTP/1.1', host(), `X-Ravlo: ${b.token}`, `Content-Length: ${Buffer.byteLength(body)}`], body));
      assert.equal(r.body, '{"ok":true}\n');
    }
    await sleep(300);
    assert.equal(p.opened().length, opened);
    assert.deepEqual(await b.api('cmd', { cmd: 'open' }), { ok: true });
    await waitFor(() => p.opened().length === opened + 1, 'a second page');
    assert.equal(p.opened().at(-1), b.pageUrl);
  });

  test('a second start hands its command over and leaves run.json alone', async () => {
    const file = path.join(p.confDir, 'run.json');
    const text = fs.readFileSync(file, 'utf8');
    const opened = p.opened().length;
    const plain = await run(bureauBin, [], p.env);
    assert.equal(plain.code, 0);
    await waitFor(() => p.opened().length === opened + 1, 'a new tab');
    const bg = await run(bureauBin, ['--background'], p.env);
    assert.equal(bg.code, 0);
    await sleep(400);
    assert.equal(p.opened().length, opened + 1);
    assert.equal(fs.readFileSync(file, 'utf8'), text);
  });
});

test('a stale, port-0 or plain-text run.json', async () => {
  const p = new Profile();
  try {
    fs.mkdirSync(p.confDir, { recursive: true, mode: 0o700 });
    const file = path.join(p.confDir, 'run.json');
    for (const stale of ['{"port":1,"token":"x"}', '{"port":0,"token":""}']) {
      fs.writeFileSync(file, stale);
      const b = await Bureau.start(p);
      assert.notEqual(fs.readFileSync(file, 'utf8'), stale);
      // A token stored in the clear is still accepted by the next start's hand-over.
      fs.writeFileSync(file, JSON.stringify({ port: b.port, token: b.token }));
      const opened = p.opened().length;
      assert.equal((await run(bureauBin, [], p.env)).code, 0);
      await waitFor(() => p.opened().length === opened + 1, 'hand-over with a plain token');
      await b.stop();
    }
  } finally { p.remove(); }
});

test('quit locks, removes run.json and exits with 0', async () => {
  const p = new Profile();
  try {
    const b = await Bureau.start(p);
    const r = await rawExchange(b.port, Buffer.from(`POST /api/quit HTTP/1.1\r\nHost: 127.0.0.1:${b.port}\r\nX-Ravlo: ${b.token}\r\nContent-Length: 0\r\n\r\n`));
    assert.equal(r.body, '{"ok":true}\n');
    assert.equal(fs.existsSync(path.join(p.confDir, 'run.json')), false);
    const end = await b.exited;
    assert.deepEqual(end, { code: 0, signal: null });
  } finally { p.remove(); }
});
