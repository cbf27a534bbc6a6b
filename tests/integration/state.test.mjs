// The state endpoint, the start-up switch and the type endpoint on Linux, where no desktop is
// reachable: no hotkey, no target.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Bureau, DevService, Profile, bureauBin, waitFor } from './harness.mjs';

const SECRET = 'ABCDE-FGHJK-LMNPQ-RSTUV-WXYZ2';

describe('state, start-up and typing on Linux', () => {
  let p, svc, b;
  before(async () => {
    p = new Profile();
    svc = await DevService.start(p);
    await svc.control('accounts', { email: 'st@ex.fr', master: 'm', secret: SECRET, iter: 100000,
      vaultText: '{"entries":[{"type":"login","id":"e","username":"u","password":"p"},{"type":"login","id":"v"}]}' });
    b = await Bureau.start(p);
  });
  after(async () => { await b.stop(); await svc.stop(); p.remove(); });

  test('members in key order, the same locked and unlocked', async () => {
    const locked = await b.api('state');
    assert.deepEqual(Object.keys(locked), ['autostart', 'build', 'email', 'hotkey', 'msg', 'os', 'server', 'target', 'typing', 'unlocked', 'version']);
    assert.deepEqual(locked, { autostart: false, build: '14/11/2026 21:15', email: '', hotkey: '', msg: '', os: 'linux',
      server: 'https://coffre.tamberlode.com', target: { app: '', title: '' }, typing: '', unlocked: false, version: '0.1.0' });
    await b.api('login', { server: svc.url, email: 'ST@ex.fr', master: 'm', secret: SECRET });
    const open = await b.api('state');
    assert.deepEqual(Object.keys(open), Object.keys(locked));
    assert.equal(open.unlocked, true);
    assert.equal(open.email, 'st@ex.fr');
    assert.equal(open.server, svc.url);
  });

  test('a pick from a fill is returned until taken, once', async () => {
    const opened = p.opened().length;
    await b.api('cmd', { cmd: 'fill' });
    await waitFor(() => p.opened().length === opened + 1, 'the page opened by the fill');
    const pick = { app: '', title: '' };
    assert.deepEqual((await b.api('state')).pick, pick);
    assert.deepEqual((await b.api('state', { takePick: 'true' })).pick, pick);
    assert.deepEqual((await b.api('state', { takePick: 1 })).pick, pick);
    assert.deepEqual((await b.api('state', { takePick: true })).pick, pick);
    assert.equal('pick' in (await b.api('state')), false);
  });

  test('the type endpoint answers without a desktop', async () => {
    assert.deepEqual(await b.api('type', { id: 'e' }), { error: 'no_target' });
    assert.deepEqual(await b.api('type', { id: 'v' }), { error: 'not_found' });
    assert.deepEqual(await b.api('type', { id: 'nope' }), { error: 'not_found' });
    await b.api('lock');
    assert.deepEqual(await b.api('type', { id: 'e' }), { error: 'locked' });
  });

  test('start-up registration is an XDG autostart file', async () => {
    const file = path.join(p.env.XDG_CONFIG_HOME, 'autostart', 'ravlo-bureau.desktop');
    assert.deepEqual(await b.api('autostart', { on: false }), { ok: true, autostart: false });
    for (let i = 0; i < 2; i++) assert.deepEqual(await b.api('autostart', { on: true }), { ok: true, autostart: true });
    const text = fs.readFileSync(file, 'utf8');
    assert.match(text, /^\[Desktop Entry\]$/m);
    assert.match(text, /^Type=Application$/m);
    assert.match(text, /^Name=Ravlo Zeveru$/m);
    assert.ok(text.includes(`Exec="${fs.realpathSync(bureauBin)}" --background`), text);
    assert.equal((await b.api('state')).autostart, true);
    assert.deepEqual(await b.api('autostart', { on: 'true' }), { ok: true, autostart: false });
    assert.equal(fs.existsSync(file), false);
  });
});
