// Login, second factor and vault synchronisation: the real program against the dev service.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { Bureau, DevService, Profile } from './harness.mjs';
import { derive, openBlob, sealJSON } from './sealing.mjs';

const ITER = 100000;
const SECRET = 'ABCDE-FGHJK-LMNPQ-RSTUV-WXYZ2';
const SALT = Buffer.from('sel-de-test-0123').toString('base64');

describe('login and second factor', () => {
  let p, svc, b;
  before(async () => {
    p = new Profile();
    svc = await DevService.start(p);
    b = await Bureau.start(p);
  });
  after(async () => { await b.stop(); await svc.stop(); p.remove(); });
  beforeEach(async () => { await b.api('lock'); await svc.control('faults/clear'); await svc.requests(); });

  const account = (email, extra = {}) => svc.control('accounts',
    { email, master: 'maître', secret: SECRET, salt: SALT, iter: ITER, hint: 'ABCDE', ...extra });
  const login = (email, more = {}) => b.api('login', { server: ` ${svc.url}// `, email, master: 'maître', secret: '', ...more });
  const config = () => JSON.parse(fs.readFileSync(path.join(p.confDir, 'zeveru.json'), 'utf8'));

  test('the secret key is asked once, then the sealed copy serves', async () => {
    await account('alice@ex.fr');
    assert.deepEqual(await login(' Alice@EX.fr '), { need: 'secret', hint: 'ABCDE' });
    let reqs = await svc.requests();
    assert.deepEqual(reqs.map((r) => r.target), ['/api/auth/prelogin']);

    assert.deepEqual(await login('Alice@ex.fr', { secret: 'abcde fghjk lmnpq rstuv wxyz2' }), { need: '', hint: '' });
    assert.equal((await b.api('state')).unlocked, true);
    reqs = await svc.requests();
    assert.deepEqual(reqs.map((r) => `${r.method} ${r.target}`),
      ['POST /api/auth/prelogin', 'POST /api/auth/login', 'GET /api/vault']);
    const headers = Object.fromEntries(reqs[1].headers.map(([k, v]) => [k.toLowerCase(), v]));
    assert.equal(headers['content-type'], 'application/json');
    assert.equal(headers.accept, 'application/json');
    assert.equal(headers['user-agent'], 'RavloZeveru/0.1.0 (linux)');
    assert.equal(headers.authorization, undefined);
    assert.match(headers.cookie ?? '', /rzdev=/);  // the prelogin's cookie came back
    const body = JSON.parse(reqs[1].body);
    assert.deepEqual(Object.keys(body), ['auth_hash', 'email', 'kind', 'label']);
    assert.equal(body.email, 'alice@ex.fr');
    assert.equal(body.kind, 'desktop');
    assert.equal(body.label, 'Ravlo Zeveru Linux');
    assert.equal(body.auth_hash, derive('maître', SECRET, SALT, ITER).proof);
    const vaultGet = Object.fromEntries(reqs[2].headers.map(([k, v]) => [k.toLowerCase(), v]));
    assert.match(vaultGet.authorization, /^Bearer [0-9a-f]{64}$/);
    assert.equal(vaultGet['x-vop-token'], vaultGet.authorization.slice(7));
    assert.equal(vaultGet['content-type'], 'application/json');

    const cfg = config();
    assert.deepEqual(Object.keys(cfg), ['server', 'email', 'token', 'secrets']);
    assert.equal(cfg.server, svc.url);
    assert.equal(cfg.email, 'alice@ex.fr');
    const token = vaultGet['x-vop-token'];
    assert.equal(fs.readFileSync(path.join(p.confDir, 'zeveru.json'), 'utf8').includes(token), false);
    const local = derive('maître', '', SALT, 100000).key;
    const sealed = JSON.parse(cfg.secrets['alice@ex.fr']);
    assert.deepEqual(Object.keys(sealed), ['iv', 'ct']);
    assert.equal(openBlob(local, sealed), JSON.stringify({ sk: SECRET }));

    // Next time: no key typed (a wrong one is ignored), the device token goes back.
    await b.api('lock');
    assert.deepEqual(await login('alice@ex.fr', { secret: 'ZZZZZ' }), { need: '', hint: '' });
    reqs = await svc.requests();
    const again = JSON.parse(reqs[1].body);
    assert.equal(again.device_token, token);
    assert.notEqual(JSON.parse(config().secrets['alice@ex.fr']).iv, sealed.iv);

    // A wrong master password cannot open the copy: the key is asked again, not a failure.
    await b.api('lock');
    assert.deepEqual(await login('alice@ex.fr', { master: 'autre' }), { need: 'secret', hint: 'ABCDE' });
  });

  test('authenticator and e-mailed codes', async () => {
    await account('totp@ex.fr', { factor: 'totp' });
    assert.deepEqual(await login('totp@ex.fr', { secret: SECRET }), { need: 'totp', hint: '' });
    const { ticket } = JSON.parse((await svc.requests()).find((r) => r.target === '/api/auth/login').reply);
    assert.deepEqual(await b.api('factor', { code: '000000x' }), { error: 'bad_code', status: 401 });
    const { code } = await svc.control('totp', { email: 'totp@ex.fr' });
    assert.deepEqual(await b.api('factor', { code: `  ${code} ` }), { need: '' });
    const reqs = await svc.requests();
    const factor = reqs.filter((r) => r.target === '/api/auth/2fa');
    assert.equal(factor.length, 2);
    assert.deepEqual(JSON.parse(factor[1].body), { code, ticket });
    assert.equal((await b.api('state')).unlocked, true);

    await b.api('lock');
    await account('mail@ex.fr', { factor: 'email' });
    assert.deepEqual(await login('mail@ex.fr', { secret: SECRET }), { need: 'email', hint: '' });
    const codes = await svc.control('codes');
    assert.deepEqual(await b.api('factor', { code: codes['mail@ex.fr'] }), { need: '' });
    assert.ok((await svc.requests()).some((r) => r.target === '/api/auth/device-code'));
    // The configuration keeps only the last login's token: the totp account sends none now.
    await b.api('lock');
    await login('totp@ex.fr');
    const sent = JSON.parse((await svc.requests()).find((r) => r.target === '/api/auth/login').body);
    assert.equal('device_token' in sent, false);
  });

  test('factor without a waiting login', async () => {
    assert.deepEqual(await b.api('factor', { code: '1' }), { error: 'no_ticket', status: 0 });
  });

  test('plain http only to localhost and 127.0.0.1 themselves', async () => {
    const hits = [];
    const trap = http.createServer((req, res) => { hits.push(req.url); res.end('{}'); });
    await new Promise((r) => trap.listen(0, '127.0.0.2', r));
    const port = trap.address().port;
    try {
      for (const server of [`http://localhost@127.0.0.2:${port}`, `http://127.0.0.10:${port}`,
        `http://127.0.0.2:${port}`, `HTTPS://127.0.0.2:${port}`, `http://localhost.evil.example:${port}`]) {
        assert.deepEqual(await b.api('login', { server, email: 'a@b.c', master: 'm' }), { error: 'server_https', status: 0 }, server);
      }
      assert.deepEqual(hits, []);
    } finally { trap.close(); }
  });
});

describe('vault synchronisation', () => {
  let p, svc, b;
  const email = 'sync@ex.fr';
  before(async () => {
    p = new Profile();
    svc = await DevService.start(p);
    await svc.control('accounts', { email, master: 'm', secret: SECRET, salt: SALT, iter: ITER,
      vaultText: '{"entries":[{"type":"login","id":"x","title":"Premier","password":"p"}],"extra":{"n":1.0}}' });
    b = await Bureau.start(p);
  });
  after(async () => { await b.stop(); await svc.stop(); p.remove(); });
  beforeEach(async () => {
    await svc.control('faults/clear');
    if (!(await b.api('state')).unlocked)
      assert.deepEqual(await b.api('login', { server: svc.url, email, master: 'm', secret: SECRET }), { need: '', hint: '' });
    await svc.requests();
  });
  const save = (title) => b.api('save', { title, username: 'u', password: 'pw' });
  const titles = async () => (await b.api('list')).others.map((s) => s.title).sort();
  const calls = async () => (await svc.requests()).map((r) => r.method).join(' ');

  test('one conflict: the change is applied again to the new vault and uploaded once more', async () => {
    await svc.control('faults', { method: 'PUT', path: '/api/vault', bump: true, count: 1 });
    assert.deepEqual(await save('Après conflit'), { ok: true });
    assert.equal(await calls(), 'GET PUT GET PUT');
    const open = await svc.control('open', { email, master: 'm', secret: SECRET });
    const mine = open.vault.entries.filter((e) => e.title === 'Après conflit');
    assert.equal(mine.length, 1);
    assert.equal(open.entry_count, open.vault.entries.length);
    assert.match(open.plain, /"extra":\{"n":1\.0\}/);
  });

  test('four conflicts in a row give up', async () => {
    await svc.control('faults', { method: 'PUT', path: '/api/vault', status: 409, body: '{"error":"conflict"}', count: 4 });
    assert.deepEqual(await save('Jamais'), { error: 'conflict', status: 0 });
    assert.equal(await calls(), 'GET PUT GET PUT GET PUT GET PUT GET');
    assert.equal((await titles()).includes('Jamais'), false);
  });

  test('another upload failure: one more download, the change gone', async () => {
    await svc.control('faults', { method: 'PUT', path: '/api/vault', status: 500, body: '<html>oops</html>', contentType: 'text/html' });
    assert.deepEqual(await save('Perdu'), { error: 'http_500', status: 500 });
    assert.equal(await calls(), 'GET PUT GET');
    assert.equal((await titles()).includes('Perdu'), false);
  });

  test('no reply to the first download: offline, nothing uploaded', async () => {
    // The client may retry a request whose reused connection was dropped: drop every try.
    await svc.control('faults', { method: 'GET', path: '/api/vault', close: true, count: 5 });
    assert.deepEqual(await save('Hors ligne'), { error: 'offline', status: 0 });
    assert.match(await calls(), /^GET( GET)?$/);  // at most the client's own retry, no upload
  });

  test('a vault sealed under another key cannot be read', async () => {
    const before = await svc.control('vault', { email });
    await svc.control('vault', { email, blob: sealJSON(Buffer.alloc(32, 7), '{"entries":[]}') });
    assert.deepEqual(await b.api('sync'), { error: 'decrypt', status: 0 });
    assert.equal((await titles()).length > 0, true);  // the previous vault stays
    await svc.control('vault', { email, blob: before.blob });
  });

  test('lock twice, and a lock waits for an upload in progress', async () => {
    await svc.control('faults', { method: 'PUT', path: '/api/vault', delayMs: 1500 });
    // The upload cannot end before the service's 1.5 s delay has passed, so a lock that waits
    // for it cannot answer earlier either. (Which of the two replies is read first is a race.)
    const start = performance.now();
    const saving = save('Lent');
    await sleep(300);
    const locking = b.api('lock').then((r) => ({ r, after: performance.now() - start }));
    assert.deepEqual(await saving, { ok: true });
    const locked = await locking;
    assert.deepEqual(locked.r, { ok: true });
    assert.ok(locked.after >= 1500, `the lock answered after ${locked.after} ms`);
    const open = await svc.control('open', { email, master: 'm', secret: SECRET });
    assert.equal(open.vault.entries.filter((e) => e.title === 'Lent').length, 1);
    assert.deepEqual(await b.api('lock'), { ok: true });
    const st = await b.api('state');
    assert.equal(st.unlocked, false);
    assert.deepEqual(await b.api('sync'), { error: 'locked', status: 0 });
    assert.deepEqual(await b.api('list'), { error: 'locked' });
  });
});
