// Login with an authenticator code, then vault synchronisation: ravlo-bureau.exe reaching the
// development account service on the Linux side through WinHTTP, with CNG doing the crypto.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { derive, sealJSON } from '../integration/sealing.mjs';
import { DevService, WineBureau, WineProfile } from './wine_harness.mjs';

const email = 'fenetres@ex.fr';
const master = 'mot de passe maître';
const SECRET = 'ABCDE-FGHJK-LMNPQ-RSTUV-WXYZ2';
const SALT = Buffer.from('sel-de-fenetres!').toString('base64');
const ITER = 100000;

let p, svc, b;
before(async () => {
  p = new WineProfile();
  svc = await DevService.start(p);
  await svc.control('accounts', { email, master, secret: SECRET, salt: SALT, iter: ITER, factor: 'totp',
    vaultText: '{"entries":[{"type":"login","id":"init","title":"Déjà là","username":"u","password":"p"}]}' });
  b = await WineBureau.start(p);
});
after(async () => { await b?.quit(); await svc?.stop(); p?.remove(); });

test('login with an authenticator code', async () => {
  assert.deepEqual(await b.call('login', { server: svc.url, email, master, secret: SECRET }),
    { need: 'totp', hint: '' });
  const { code } = await svc.control('totp', { email });
  assert.match(code, /^\d{6}$/);
  assert.deepEqual(await b.call('factor', { code }), { need: '' });
  assert.equal((await b.call('state')).unlocked, true);

  const reqs = await svc.requests();
  assert.deepEqual(reqs.map((r) => `${r.method} ${r.target}`),
    ['POST /api/auth/prelogin', 'POST /api/auth/login', 'POST /api/auth/2fa', 'GET /api/vault']);
  const login = reqs[1];
  const headers = Object.fromEntries(login.headers.map(([k, v]) => [k.toLowerCase(), v]));
  assert.equal(headers['user-agent'], 'RavloZeveru/0.1.0 (windows)');
  assert.match(headers.cookie ?? '', /rzdev=/);  // WinHTTP's session kept the prelogin's cookie
  const body = JSON.parse(login.body);
  assert.equal(body.label, 'Ravlo Zeveru Windows');
  assert.equal(body.auth_hash, derive(master, SECRET, SALT, ITER).proof);
  assert.deepEqual(JSON.parse(reqs[2].body), { code, ticket: JSON.parse(login.reply).ticket });
});

test('save, sync and list', async () => {
  assert.deepEqual(await b.call('save', { title: 'Réseau', username: 'alice', password: 'pässwörd', app: 'outil.exe' }),
    { ok: true });
  const opened = await svc.control('open', { email, master, secret: SECRET });
  assert.equal(opened.entry_count, 2);
  const saved = opened.vault.entries.find((e) => e.title === 'Réseau');
  assert.equal(saved.password, 'pässwörd');
  assert.deepEqual(saved.apps, ['outil.exe']);

  // Another client's upload, sealed on this side, reaches the list after a sync.
  const key = derive(master, SECRET, SALT, ITER).key;
  const doc = { entries: [...opened.vault.entries, { type: 'login', id: 'ext', title: 'Ailleurs', username: 'bob', password: 'x' }] };
  await svc.control('vault', { email, blob: sealJSON(key, JSON.stringify(doc)) });
  assert.deepEqual(await b.call('sync'), { ok: true });

  const list = await b.call('list', { app: 'outil.exe' });
  assert.deepEqual(list.forApp.map((s) => s.title), ['Réseau']);
  assert.deepEqual(list.forApp[0].apps, ['outil.exe']);
  assert.equal(list.forApp[0].hasPw, true);
  assert.deepEqual(list.others.map((s) => s.title).sort(), ['Ailleurs', 'Déjà là']);
});
