// The second factor: authenticator code, e-mailed code, and the factor the page cannot handle.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { closeBrowser, focusedId, openPage, text, until, visible } from './browser.mjs';
import { loginWithForm, startPair } from './fixtures.mjs';

describe('second factor', () => {
  let pair, page, ctx, watch;
  before(async () => {
    pair = await startPair();
    ({ ctx, page, watch } = await openPage(pair.b, { clock: true }));
  });
  after(async () => { await ctx?.close(); await pair?.stop(); await closeBrowser(); });
  beforeEach(async () => {
    await pair.b.api('lock');
    await pair.svc.control('faults/clear');
  });
  const open = async () => {
    watch.reset();
    await page.goto(pair.b.pageUrl);
  };

  test('an authenticator code: a wrong one is refused, the right one opens the vault', async () => {
    await pair.account('carol@ex.fr', { factor: 'totp' });
    await open();
    await until(async () => assert.equal(await visible(page, '#vLogin'), true));
    await loginWithForm(page, { server: pair.svc.url, email: 'carol@ex.fr' });
    await until(async () => assert.equal(await visible(page, '#vFactor'), true));
    assert.equal(await text(page, '#factorTxt'), 'Code de votre application d’authentification');
    assert.equal(await focusedId(page), 'code');
    assert.equal(await page.getAttribute('#code', 'placeholder'), '••••••');
    assert.equal(await page.getAttribute('#code', 'inputmode'), 'numeric');
    assert.equal(await page.inputValue('#master'), '');

    await page.fill('#code', '000000');
    await page.click('#btnFactor');
    await until(async () => assert.equal(await text(page, '#err2'), 'Code incorrect.'));
    assert.equal(await visible(page, '#err2'), true);
    // A poll never takes the page back from the code to the password.
    await page.clock.runFor(3000);
    await watch.idle();
    assert.equal(await visible(page, '#vFactor'), true);

    const { code } = await pair.svc.control('totp', { email: 'carol@ex.fr' });
    await page.fill('#code', ` ${code} `);
    await page.click('#btnFactor');
    await until(async () => assert.equal(await visible(page, '#vMain'), true));
    assert.deepEqual(watch.sent('factor').at(-1), { code: ` ${code} ` });
    watch.check();
  });

  test('an e-mailed code, with the service unreachable first', async () => {
    await pair.account('dan@ex.fr', { factor: 'email' });
    await open();
    await until(async () => assert.equal(await visible(page, '#vLogin'), true));
    await loginWithForm(page, { server: pair.svc.url, email: 'dan@ex.fr' });
    await until(async () => assert.equal(await visible(page, '#vFactor'), true));
    assert.equal(await text(page, '#factorTxt'), 'Code reçu par email pour autoriser cet ordinateur');

    const code = (await pair.svc.control('codes'))['dan@ex.fr'];
    await pair.svc.control('faults', { path: '/api/auth/device-code', close: true, count: 2 });
    await page.fill('#code', code);
    await page.press('#code', 'Enter');
    await until(async () => assert.equal(await text(page, '#err2'), 'Serveur injoignable : vérifiez votre connexion.'));
    await page.press('#code', 'Enter');
    await until(async () => assert.equal(await visible(page, '#vMain'), true));
    watch.check();
  });

  test('the Google factor is not handled: back to the login view with its message', async () => {
    await pair.account('eve@ex.fr', { factor: 'google' });
    await open();
    await until(async () => assert.equal(await visible(page, '#vLogin'), true));
    await loginWithForm(page, { server: pair.svc.url, email: 'eve@ex.fr' });
    await until(async () => assert.equal(await visible(page, '#err'), true));
    assert.equal(await text(page, '#err'), 'La validation par compte Google n’est pas encore gérée par Ravlo Zeveru : utilisez le code par email ou l’application d’authentification.');
    assert.equal(await visible(page, '#vLogin'), true);
    assert.equal(await visible(page, '#vFactor'), false);
    watch.check();
  });
});
