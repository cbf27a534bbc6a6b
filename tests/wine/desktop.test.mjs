// The desktop layer under Wine: the hotkey fill, the pick, the type endpoint and start-up
// registration, typing into a real EDIT-based login window.
import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';
import {
  bureauExe, deskCtl, DevService, regQuery, Target, waitFor, winPath, WineBureau, WineProfile,
} from './wine_harness.mjs';

const email = 'bureau@ex.fr';
const master = 'maître';
const SECRET = 'ABCDE-FGHJK-LMNPQ-RSTUV-WXYZ2';
const APP = 'target_app.exe';
// Accented letters in both planes' worth of UTF-16: a surrogate pair must arrive whole.
const PASSWORD = 'Mötdepässe-é😀ÿ';

let p, svc, b;
const targets = [];
const startTarget = async (title) => {
  const t = await Target.start(p, title);
  targets.push(t);
  await deskCtl('front', title);
  return t;
};
const entryId = async (title) => {
  const all = await b.call('list', {});
  const s = [...all.forApp, ...all.others].find((e) => e.title === title);
  assert.ok(s, `entry ${title}`);
  return s.id;
};
// The whole content once typing has settled: the target rewrites its file on every key.
const typed = (t, want) => waitFor(() => t.fields() === want, `"${want}" in ${t.title}`, 15000)
  .catch(() => assert.equal(t.fields(), want, t.title));

before(async () => {
  p = new WineProfile();
  svc = await DevService.start(p);
  await svc.control('accounts', { email, master, secret: SECRET,
    salt: Buffer.from('sel-du-bureau-01').toString('base64'), iter: 100000, vaultText: '{"entries":[]}' });
  b = await WineBureau.start(p);
  assert.deepEqual(await b.call('login', { server: svc.url, email, master, secret: SECRET }), { need: '', hint: '' });
});
afterEach(async () => {
  for (const t of targets.splice(0)) await t.close();
});
after(async () => {
  for (const t of targets) await t.stop();
  await b?.quit();
  await svc?.stop();
  p?.remove();
});

test('the hotkey types the one entry of the application in front', async () => {
  assert.deepEqual(await b.call('save', { title: 'Unique', username: 'élodie', password: PASSWORD, app: APP }), { ok: true });
  const t = await startTarget('Cible A');
  const state = await waitFor(async () => {
    const s = await b.call('state');
    return s.target.title === 'Cible A' && s;
  }, 'the tracker to see the target', 15000);
  assert.deepEqual(state.target, { app: APP, title: 'Cible A' });

  const opened = p.opened().length;
  await deskCtl('hotkey');
  await typed(t, `élodie\n${PASSWORD}\n`);
  assert.equal(p.opened().length, opened);
});

test('with two entries the hotkey opens the page with a pick; /api/type fills the target', async () => {
  assert.deepEqual(await b.call('save', { title: 'Seconde', username: 'bob', password: 'autre', app: APP }), { ok: true });
  assert.deepEqual(await b.call('save', { title: 'Libre', username: 'zoé', password: 'ça-😀' }), { ok: true });
  const t = await startTarget('Cible B');
  const opened = p.opened().length;
  await deskCtl('hotkey');
  assert.equal(await waitFor(() => p.opened()[opened], 'the page to open', 15000), b.pageUrl);
  const state = await b.call('state', { takePick: true });
  assert.deepEqual(state.pick, { app: APP, title: 'Cible B' });
  assert.deepEqual(state.target, { app: APP, title: 'Cible B' });
  assert.equal('pick' in (await b.call('state')), false);
  assert.equal(t.fields(), null);

  // The browser comes to the front; the pick's window stays the one typed into.
  const page = await startTarget('Ravlo Zeveru - page');
  const id = await entryId('Libre');
  assert.deepEqual(await b.call('type', { id, assoc: true }), { ok: true, app: APP });
  await typed(t, 'zoé\nça-😀\n');
  assert.equal(page.fields(), null);

  const { vault } = await svc.control('open', { email, master, secret: SECRET });
  assert.deepEqual(vault.entries.find((e) => e.id === id).apps, [APP]);
});

test('a target closed since it was remembered is reported, nothing typed', async () => {
  await startTarget('Cible C');
  await waitFor(async () => (await b.call('state')).target.title === 'Cible C', 'the tracker', 15000);
  // The page's "open" holds the tracker, so the closed window stays the remembered target.
  assert.deepEqual(await b.call('cmd', { cmd: 'open' }), { ok: true });
  await targets.pop().close();
  assert.deepEqual(await b.call('type', { id: await entryId('Unique') }),
    { error: 'type', detail: 'la fenêtre visée a été fermée' });
});

test('autostart writes, reads and removes the Run value', async () => {
  assert.deepEqual(await b.call('autostart', { on: true }), { ok: true, autostart: true });
  assert.equal((await b.call('state')).autostart, true);
  const q = await regQuery();
  assert.equal(q.code, 0);
  assert.equal(q.data, `"${winPath(bureauExe)}" --background`);

  for (let i = 0; i < 2; i++) {
    assert.deepEqual(await b.call('autostart', { on: false }), { ok: true, autostart: false });
    assert.equal((await regQuery()).code, 1);
  }
  assert.equal((await b.call('state')).autostart, false);
});
