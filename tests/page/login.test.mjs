// The first poll, the closed-process text, and login with the secret key.
import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { closeBrowser, focusedId, openPage, text, until, visible } from './browser.mjs';
import { fillServer, loginWithForm, MASTER, SECRET, startPair } from './fixtures.mjs';

const CLOSED = 'Ravlo Zeveru est fermé : relancez-le.';

describe('first poll and login', () => {
  let pair, page, ctx, watch;
  before(async () => {
    pair = await startPair();
    ({ ctx, page, watch } = await openPage(pair.b));
  });
  after(async () => { await ctx?.close(); await pair?.stop(); await closeBrowser(); });
  beforeEach(async () => {
    await pair.b.api('lock');
    await pair.svc.control('faults/clear');
  });
  afterEach(() => page.unrouteAll());
  // The page loaded anew, with whatever `route` does to its calls.
  const open = async ({ route } = {}) => {
    if (route) await route(page);
    watch.reset();
    await page.goto(pair.b.pageUrl);
  };

  test('the first poll shows the login view filled from the state', async () => {
    await open();
    await until(async () => assert.equal(await visible(page, '#vLogin'), true));
    assert.equal(await page.title(), 'Ravlo Zeveru');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'fr');
    assert.equal(await page.evaluate(() => document.characterSet), 'UTF-8');
    assert.equal(await page.locator('link[rel=icon]').getAttribute('href'), '/icon.png');
    for (const id of ['#vFactor', '#vMain', '#btnLock', '#secretWrap', '#err']) {
      assert.equal(await visible(page, id), false, id);
    }
    assert.equal(await text(page, '#ver'), 'Ravlo Zeveru by Tamberlode · v0.1.0 · 14/11/2026 21:15');
    assert.equal(await page.inputValue('#server'), 'https://coffre.tamberlode.com');
    assert.equal(await page.inputValue('#email'), '');
    assert.equal(await page.isChecked('#auto'), false);
    assert.equal(await focusedId(page), 'email');
    // Registered for start-up: the box is ticked at load.
    assert.deepEqual(await pair.b.api('autostart', { on: true }), { ok: true, autostart: true });
    await open();
    await until(async () => assert.equal(await page.isChecked('#auto'), true));
    await pair.b.api('autostart', { on: false });
    // The header icon and the tab icon came from the program itself.
    assert.equal(await page.locator('header img').evaluate((img) => img.naturalWidth), 128);
    watch.check();
  });

  // The program ended after serving the page, or a reply is the guard's refusal.
  for (const [name, answer] of [
    ['no process', (route) => route.abort('connectionrefused')],
    ['guard refusal', (route) => route.fulfill({ status: 403, contentType: 'text/plain', body: 'forbidden\n' })],
  ]) {
    test(`a failed first poll leaves only the closed text: ${name}`, async () => {
      await open({ route: (p) => p.route('**/api/state', answer) });
      await until(async () => assert.equal(await page.evaluate(() => document.body.textContent), CLOSED));
      watch.check([/Failed to load resource/]);
    });
  }

  test('the secret key is asked with its hint, then the vault opens', async () => {
    await pair.account('alice@ex.fr');
    await open();
    await page.fill('#email', 'alice@ex.fr');
    await page.fill('#master', MASTER);
    await fillServer(page, pair.svc.url);
    // A slow service keeps the button busy long enough to be seen.
    await pair.svc.control('faults', { path: '/api/auth/prelogin', delayMs: 600 });
    await page.click('#btnLogin');
    await until(async () => {
      assert.equal(await text(page, '#btnLogin'), 'Dérivation de la clé…');
      assert.equal(await page.isDisabled('#btnLogin'), true);
    });
    await until(async () => assert.equal(await visible(page, '#secretWrap'), true));
    assert.equal(await text(page, '#btnLogin'), 'Déverrouiller');
    assert.equal(await page.isEnabled('#btnLogin'), true);
    assert.equal(await text(page, '#hint'), 'Commence par ABCDE');
    assert.equal(await focusedId(page), 'secret');
    assert.equal(await page.getAttribute('#secret', 'placeholder'), 'XXXXX-XXXXX-XXXXX-XXXXX-XXXXX');

    await page.fill('#secret', SECRET);
    await page.press('#master', 'Enter');
    await until(async () => assert.equal(await visible(page, '#vMain'), true));
    assert.equal(await visible(page, '#vLogin'), false);
    assert.equal(await visible(page, '#btnLock'), true);
    assert.equal(await page.inputValue('#master'), '');
    assert.equal(await page.inputValue('#secret'), '');
    const sent = watch.sent('login');
    assert.deepEqual(sent.at(-1), { server: pair.svc.url, email: 'alice@ex.fr', master: MASTER, secret: SECRET });
    assert.equal(watch.requests.every((r) => r.headers['x-ravlo'] === pair.b.token), true);

    // Reloaded after a lock, the page remembers the address and waits for the password.
    await pair.b.api('lock');
    await page.reload();
    await until(async () => assert.equal(await visible(page, '#vLogin'), true));
    assert.equal(await page.inputValue('#email'), 'alice@ex.fr');
    assert.equal(await page.inputValue('#server'), pair.svc.url);
    assert.equal(await focusedId(page), 'master');
    watch.check();
  });

  test('a failed login shows its message and keeps the fields', async () => {
    await pair.account('bob@ex.fr');
    for (const [fault, fill, expected] of [
      [null, { master: 'faux' }, 'Email, mot de passe maître ou clé secrète incorrect.'],
      [null, { server: 'http://coffre.example' }, 'L’adresse du serveur doit commencer par https://'],
      [{ status: 429, body: '{}' }, {}, 'Trop de tentatives, patientez quelques minutes.'],
      [{ status: 418, body: '{"error":"teapot"}' }, {}, 'Erreur : teapot'],
      // libcurl tries a dead reused connection twice: both attempts are dropped.
      [{ close: true, count: 2 }, {}, 'Serveur injoignable : vérifiez votre connexion.'],
    ]) {
      await pair.svc.control('faults/clear');
      if (fault) await pair.svc.control('faults', { path: '/api/auth/prelogin', ...fault });
      await open();
      await until(async () => assert.equal(await visible(page, '#vLogin'), true));
      const fields = { server: pair.svc.url, email: 'bob@ex.fr', master: MASTER, ...fill };
      await loginWithForm(page, fields);
      assert.equal(await visible(page, '#err'), true, expected);
      assert.equal(await text(page, '#err'), expected);
      assert.equal(await page.inputValue('#master'), fields.master);
      assert.equal(await visible(page, '#vLogin'), true);
    }
    watch.check();
  });
});
