// The row buttons, the toast, the new-entry form, sync, the start-up switch, lock and quit.
// The page's clock is Playwright's: polls and timers run only when a test moves time on.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';
import { clipboard, closeBrowser, focusedId, openPage, text, until, visible } from './browser.mjs';
import { entry, patchState, startPair, vaultOf } from './fixtures.mjs';

const EMAIL = 'actions@ex.fr';
const PW_CHARS = /^[abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!@#$%^&*\-_=+]{20}$/;

describe('page actions', () => {
  let pair, ctx, page, watch;
  const inject = {};
  before(async () => {
    pair = await startPair();
    await pair.unlock(EMAIL, vaultOf([
      entry('banque', 'Banque', { username: 'client42', password: 'S3cr3t! é' }),
      entry('wifi', 'Wifi', { password: 'w' }),
    ]));
    ({ ctx, page, watch } = await openPage(pair.b, {
      clock: true,
      before: (p) => patchState(p, () => {
        const add = { ...inject };
        delete inject.msg;  // a message is handed over once
        return add;
      }),
    }));
    await until(async () => assert.equal(await page.locator('#listAll .row').count(), 2));
  });
  after(async () => { await ctx?.close(); await pair?.stop(); await closeBrowser(); });
  afterEach(() => watch.check());

  const row = (title) => page.locator('#listAll .row').filter({ has: page.locator('.ttl').getByText(title, { exact: true }) });
  const button = (title, name) => row(title).getByRole('button', { name, exact: true });
  const toastText = () => page.locator('.toast').textContent();
  const poll = () => page.clock.runFor(1500);

  test('"Copier" copies the password, and 30 s later the clipboard is empty', async () => {
    watch.clear();
    await button('Banque', 'Copier').click();
    await until(async () => assert.equal(await toastText(), 'Mot de passe copié (effacé dans 30 s)'));
    assert.equal(await clipboard(page), 'S3cr3t! é');
    assert.deepEqual(watch.sent('secret'), [{ id: 'banque' }]);
    await page.clock.runFor(29000);
    assert.equal(await clipboard(page), 'S3cr3t! é');
    await page.clock.runFor(1000);
    await until(async () => assert.equal(await clipboard(page), ''));
  });

  test('"Identifiant" copies the user name from the list, and it stays', async () => {
    watch.clear();
    await button('Banque', 'Identifiant').click();
    await until(async () => assert.equal(await toastText(), 'Identifiant copié'));
    assert.equal(await clipboard(page), 'client42');
    assert.deepEqual(watch.sent('secret'), []);
    await page.clock.runFor(31000);
    assert.equal(await clipboard(page), 'client42');
  });

  test('a refused clipboard is reported', async () => {
    await page.evaluate(() => {
      window.realWrite = navigator.clipboard.writeText.bind(navigator.clipboard);
      navigator.clipboard.writeText = () => Promise.reject(new DOMException('refusé', 'NotAllowedError'));
    });
    for (const name of ['Copier', 'Identifiant']) {
      await page.evaluate(() => document.querySelector('.toast')?.remove());
      await button('Banque', name).click();
      await until(async () => assert.equal(await toastText(), 'Copie refusée par le navigateur'));
    }
    await page.evaluate(() => { navigator.clipboard.writeText = window.realWrite; });
  });

  test('one toast at a time, gone after 3.2 s; a pending message is shown once', async () => {
    await button('Banque', 'Identifiant').click();
    await until(async () => assert.equal(await toastText(), 'Identifiant copié'));
    await watch.idle();  // no earlier poll may take the message
    inject.msg = 'Frappe impossible : la fenêtre a disparu.';
    await poll();
    await until(async () => assert.equal(await toastText(), 'Frappe impossible : la fenêtre a disparu.'));
    assert.equal(await page.locator('.toast').count(), 1);
    // Two more polls meanwhile: the message is not shown again, so the toast does not last.
    await page.clock.runFor(3100);
    assert.equal(await page.locator('.toast').count(), 1);
    await page.clock.runFor(100);
    await until(async () => assert.equal(await page.locator('.toast').count(), 0));
    assert.equal(await page.locator('.toast').count(), 0);
  });

  test('"Taper": every outcome gives its toast', async () => {
    // The program's own answer first (no target on Linux), then answers it cannot give here.
    watch.clear();
    await button('Wifi', 'Taper').click();
    await until(async () => assert.equal(await toastText(), 'Cliquez d’abord dans le logiciel à remplir, puis revenez ici.'));
    assert.deepEqual(watch.sent('type'), [{ id: 'wifi', assoc: true }]);
    const cases = [
      [{ error: 'type', detail: 'La fenêtre visée ne répond plus.' }, 'La fenêtre visée ne répond plus.'],
      [{ error: 'http_429', status: 429 }, 'Trop de tentatives, patientez quelques minutes.'],
      [{ error: 'inconnu' }, 'Erreur : inconnu'],
      [{ ok: true, app: 'Notepad.exe' }, 'Tapé dans Notepad'],
      [{ ok: true }, 'Tapé dans l’application'],
    ];
    for (const [reply, shown] of cases) {
      await page.route('**/api/type', (r) => r.fulfill({ json: reply }));
      const lists = watch.sent('list').length;
      await button('Wifi', 'Taper').click();
      await until(async () => assert.equal(await toastText(), shown));
      if (reply.ok) await until(() => assert.equal(watch.sent('list').length, lists + 1));
      await page.unroute('**/api/type');
    }
  });

  test('the new-entry form without a target: generate, refuse, provider, cancel', async () => {
    await page.click('#btnNew');
    assert.equal(await visible(page, '#formNew'), true);
    assert.equal(await focusedId(page), 'nTitle');
    assert.equal(await page.inputValue('#nTitle'), '');
    assert.equal(await text(page, '#nApp'), '—');
    assert.equal(await page.isDisabled('#nAssoc'), true);
    assert.equal(await page.isChecked('#nAssoc'), false);
    const options = await page.locator('#nSso option').evaluateAll((os) => os.map((o) => [o.value, o.textContent]));
    assert.deepEqual(options.slice(0, 3), [['', 'Identifiant et mot de passe'], ['google', 'Via Google'], ['apple', 'Via Apple']]);
    assert.deepEqual(options.at(-1), ['twitch', 'Via Twitch']);
    assert.equal(options.length, 15);

    await page.click('#btnGen');
    await until(async () => assert.match(await page.inputValue('#nPass'), PW_CHARS));
    const generated = await page.inputValue('#nPass');

    watch.clear();
    await page.click('#btnSave');
    await until(async () => assert.equal(await text(page, '#err3'), 'Indiquez un nom et un mot de passe.'));
    assert.equal(await visible(page, '#err3'), true);
    assert.equal(await visible(page, '#formNew'), true);

    await page.fill('#nTitle', 'Nouveau');
    await page.click('#btnSave');
    await until(async () => assert.equal(await visible(page, '#formNew'), false));
    assert.equal(await toastText(), 'Identifiant enregistré');
    await until(async () => assert.equal(await row('Nouveau').count(), 1));
    assert.deepEqual(watch.sent('save').at(-1), { title: 'Nouveau', username: '', password: generated, sso: '', app: '' });
    const saved = (await pair.vault(EMAIL)).entries.at(-1);
    assert.deepEqual([saved.title, saved.password, saved.apps], ['Nouveau', generated, []]);

    // Opened again: emptied. A provider hides the password and sends it empty.
    await page.click('#btnNew');
    assert.equal(await visible(page, '#err3'), false);
    assert.deepEqual([await page.inputValue('#nUser'), await page.inputValue('#nPass'), await page.inputValue('#nSso')], ['', '', '']);
    await page.fill('#nTitle', 'Jeu');
    await page.fill('#nUser', 'joueur');
    await page.fill('#nPass', 'ne pas envoyer');
    await page.selectOption('#nSso', 'steam');
    assert.equal(await visible(page, '#nPwWrap'), false);
    await page.selectOption('#nSso', '');
    assert.equal(await visible(page, '#nPwWrap'), true);
    await page.selectOption('#nSso', 'steam');
    await page.click('#btnSave');
    await until(async () => assert.equal(await row('Jeu').count(), 1));
    assert.deepEqual(watch.sent('save').at(-1), { title: 'Jeu', username: 'joueur', password: '', sso: 'steam', app: '' });
    assert.equal(await row('Jeu').locator('.sub').textContent(), 'Connexion via Steam · joueur');

    // "Annuler" closes the form and keeps what was typed until it is opened again.
    await page.click('#btnNew');
    await page.fill('#nTitle', 'Abandon');
    await page.click('#btnCancel');
    assert.equal(await visible(page, '#formNew'), false);
    assert.equal(await page.inputValue('#nTitle'), 'Abandon');
  });

  test('"Synchroniser" reloads the list, and reports a failure', async () => {
    // Saved behind the page's back: only the list after the sync shows it.
    await pair.b.api('save', { title: 'Ailleurs', password: 'a' });
    await page.click('#btnSync');
    await until(async () => assert.equal(await row('Ailleurs').count(), 1));
    assert.equal(await toastText(), 'Coffre à jour');
    for (const [fault, shown] of [
      [{ status: 429, body: '{}' }, 'Trop de tentatives, patientez quelques minutes.'],
      [{ status: 503, body: '' }, 'Erreur : http_503'],
      [{ status: 401, body: '{"error":"bad_credentials"}' }, 'Email, mot de passe maître ou clé secrète incorrect.'],
    ]) {
      await pair.svc.control('faults', { method: 'GET', path: '/api/vault', ...fault });
      await page.click('#btnSync');
      await until(async () => assert.equal(await toastText(), shown));
    }
  });

  test('the start-up checkbox, and its revert on failure', async () => {
    const dir = path.join(pair.profile.env.XDG_CONFIG_HOME, 'autostart');
    const file = path.join(dir, 'ravlo-bureau.desktop');
    // Clicks the checkbox and gives the program's reply.
    const toggle = async () => {
      const reply = page.waitForResponse('**/api/autostart');
      await page.click('#auto');
      return (await reply).json();
    };
    assert.equal(await page.isChecked('#auto'), false);
    watch.clear();
    assert.deepEqual(await toggle(), { ok: true, autostart: true });
    assert.equal(fs.existsSync(file), true);
    assert.deepEqual(await toggle(), { ok: true, autostart: false });
    assert.equal(fs.existsSync(file), false);
    assert.deepEqual(watch.sent('autostart'), [{ on: true }, { on: false }]);
    assert.equal(await page.isChecked('#auto'), false);

    // A plain file where the folder should be: the program cannot register.
    fs.rmSync(dir, { recursive: true, force: true });
    fs.writeFileSync(dir, '');
    const { error } = await toggle();
    assert.equal(typeof error, 'string');
    await until(async () => assert.equal(await toastText(), `Impossible : ${error}`));
    assert.equal(await page.isChecked('#auto'), false);
    fs.rmSync(dir);
  });

  test('saving on a locked vault, then "Verrouiller" back to the login view', async () => {
    await pair.b.api('lock');
    await page.click('#btnNew');
    await page.fill('#nTitle', 'Trop tard');
    await page.fill('#nPass', 'x');
    await page.click('#btnSave');
    await until(async () => assert.equal(await text(page, '#err3'), 'Coffre verrouillé.'));
    assert.equal(await visible(page, '#formNew'), true);

    // Unlocked again elsewhere; the lock button locks and shows the login view at once.
    await pair.b.api('login', { server: pair.svc.url, email: EMAIL, master: 'maître du coffre', secret: '' });
    await poll();
    watch.clear();
    await page.click('#btnLock');
    await until(async () => assert.equal(await visible(page, '#vLogin'), true));
    assert.deepEqual(watch.sent('lock'), [{}]);
    assert.equal(await visible(page, '#vMain'), false);
    assert.equal(await visible(page, '#btnLock'), false);
    assert.equal(await focusedId(page), 'master');
    assert.equal((await pair.b.api('state')).unlocked, false);
  });

  test('"Quitter" ends the program and replaces the page', async () => {
    await pair.b.api('login', { server: pair.svc.url, email: EMAIL, master: 'maître du coffre', secret: '' });
    await poll();
    await until(async () => assert.equal(await visible(page, '#vMain'), true));
    await page.click('#btnQuit');
    await until(async () => assert.equal(await page.evaluate(() => document.body.textContent),
      'Ravlo Zeveru est fermé. Vous pouvez fermer cet onglet.'));
    assert.deepEqual(await pair.b.exited, { code: 0, signal: null });
    assert.equal(fs.existsSync(path.join(pair.profile.confDir, 'run.json')), false);
    // Time goes on: the page stays as it is and asks nothing more.
    watch.clear();
    await page.clock.runFor(5000);
    assert.equal(watch.requests.length, 0);
  });
});
