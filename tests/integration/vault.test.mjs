// Vault entries through the local API: listing, lookup, new entries and associations.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Bureau, DevService, Profile } from './harness.mjs';

const SECRET = 'ABCDE-FGHJK-LMNPQ-RSTUV-WXYZ2';
const email = 'entries@ex.fr';

const vaultText = JSON.stringify({
  entries: [
    { type: 'login', id: 'g', title: 'gmail.com', username: 'claire', password: 'pw-g', url: 'mail.google.com' },
    { type: 'login', id: 'n', title: 'Bloc', username: 'alice', password: 'pw-n', apps: ['notepad.exe', 5, ''] },
    { type: 'login', id: 'w', title: 'a c', username: 'bob', password: '', sso: 'google', apps: ['NOTEPAD'] },
    { type: 'card', id: 'k', title: 'carte notepad', apps: ['Notepad.exe'] },
    { type: 'login', id: 'u', password: 'pw-u', apps: ['Word.exe'], custom: [{ k: 'v' }] },
  ],
  extra: { ratio: 'RATIO', big: 'BIG' },
}).replace('"RATIO"', '1.0').replace('"BIG"', '12345678901234567890');

describe('vault entries', () => {
  let p, svc, b;
  before(async () => {
    p = new Profile();
    svc = await DevService.start(p);
    // Numbers the test must see again byte for byte are written into the text by hand.
    await svc.control('accounts', { email, master: 'm', secret: SECRET, iter: 100000, vaultText });
    b = await Bureau.start(p);
  });
  after(async () => { await b.stop(); await svc.stop(); p.remove(); });

  const opened = async () => svc.control('open', { email, master: 'm', secret: SECRET });

  test('locked: list says so, secret finds nothing, gen still answers', async () => {
    assert.deepEqual(await b.api('list', { q: 'x' }), { error: 'locked' });
    assert.deepEqual(await b.api('secret', { id: 'g' }), { error: 'not_found' });
    assert.equal((await b.api('gen')).password.length, 20);
    assert.deepEqual(await b.api('save', { title: 't', password: 'p' }), { error: 'locked', status: 0 });
    assert.deepEqual(await b.api('save', { title: ' ', password: 'p' }), { error: 'fields' });
    assert.deepEqual(await b.api('login', { server: svc.url, email, master: 'm', secret: SECRET }), { need: '', hint: '' });
  });

  test('listing splits by application, searches and sorts', async () => {
    const all = await b.api('list', { q: 5, app: 'Notepad.EXE ' });
    assert.deepEqual(all.forApp.map((s) => s.id), ['w', 'n']);
    assert.deepEqual(all.others.map((s) => s.id), ['u', 'g']);
    assert.deepEqual(all.forApp[1], { apps: ['notepad.exe'], hasPw: true, id: 'n', sso: '', title: 'Bloc', url: '', username: 'alice' });
    assert.equal(all.others[0].apps.length, 1);
    const q = async (text) => (await b.api('list', { q: text })).others.map((s) => s.id);
    assert.deepEqual(await q(' GMail '), ['g']);
    assert.deepEqual(await q('notepad'), ['w', 'n']);
    assert.deepEqual(await q('ire mail.g'), ['g']);
    assert.deepEqual(await q('pw-g'), []);
    assert.deepEqual(await b.api('list', { q: 'zzz' }), { forApp: [], others: [] });
  });

  test('secret hands out one member of one login entry', async () => {
    assert.deepEqual(await b.api('secret', { id: 'g' }), { value: 'pw-g' });
    assert.deepEqual(await b.api('secret', { id: 'g', what: 'username' }), { value: 'claire' });
    assert.deepEqual(await b.api('secret', { id: 'g', what: 'USERNAME' }), { value: 'pw-g' });
    assert.deepEqual(await b.api('secret', { id: 'k' }), { error: 'not_found' });
    assert.deepEqual(await b.api('secret', {}), { error: 'not_found' });
  });

  test('limits are counted in bytes after trimming', async () => {
    const cases = [
      [{ title: 'x'.repeat(201), password: 'p' }, false],
      [{ title: '\u00e9'.repeat(101), password: 'p' }, false],
      [{ title: ` ${'\u00e9'.repeat(100)} `, password: 'p' }, true],
      [{ title: 't', username: 'u'.repeat(301), password: 'p' }, false],
      [{ title: 't', username: `  ${'u'.repeat(300)}  `, password: 'p' }, true],
      [{ title: 't', password: 'p'.repeat(501) }, false],
      [{ title: 't', password: 'p'.repeat(500) }, true],
      [{ title: 't' }, false],
      [{ title: 't', sso: 'google' }, true],
    ];
    for (const [body, ok] of cases) {
      assert.deepEqual(await b.api('save', body), ok ? { ok: true } : { error: 'fields' }, JSON.stringify(body).slice(0, 60));
    }
  });

  test('a saved entry as the service stores it, and the rest untouched', async () => {
    assert.deepEqual(await b.api('save', { title: '  Nouveau  ', username: ' moi ', password: ' secret ', sso: '', app: ' Notepad.exe ' }), { ok: true });
    const v = await opened();
    const e = v.vault.entries.at(-1);
    assert.equal(Object.keys(e).length, 22);
    assert.match(e.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.equal(e.title, 'Nouveau');
    assert.equal(e.username, 'moi');
    assert.equal(e.password, ' secret ');
    assert.deepEqual(e.apps, ['Notepad.exe']);
    assert.equal(e.created, e.updated);
    assert.equal(e.created, e.passwordChanged);
    assert.match(e.created, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.match(v.plain, /"extra":\{"big":12345678901234567890,"ratio":1\.0\}/);
    assert.match(v.plain, /\{"apps":\["Notepad\.exe"\],"id":"k","title":"carte notepad","type":"card"\}/);
    assert.equal(v.entry_count, v.vault.entries.length);
  });

  test('dissociation rewrites the names and always uploads', async () => {
    const before = await opened();
    assert.deepEqual(await b.api('unassoc', { id: 'n', app: 'NOTEPAD' }), { ok: true });
    const after1 = await opened();
    const n = after1.vault.entries.find((e) => e.id === 'n');
    assert.deepEqual(n.apps, []);
    assert.match(n.updated, /Z$/);
    assert.deepEqual(await b.api('unassoc', { id: 'nope', app: 'x' }), { ok: true });
    const after2 = await opened();
    assert.equal(after2.version, after1.version + 1);
    assert.ok(after1.version > before.version);
  });
});
