// Pictures of the login view and the main view, light and dark, wide and narrow, into
// build/screenshots/ for a person to look at; also checks what the narrow layout promises.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { closeBrowser, openPage, screenshot, until, visible } from './browser.mjs';
import { entry, patchState, startPair, vaultOf } from './fixtures.mjs';

const entries = [
  entry('1', 'Banque Populaire', { username: 'client.4821', password: 'p', apps: ['Banque.exe'] }),
  entry('2', 'Messagerie', { username: 'claire.martin@exemple.fr', password: 'p', apps: ['banque.exe'] }),
  entry('3', 'Agenda', { username: 'claire.martin@gmail.com', sso: 'google' }),
  entry('4', 'Code source', { sso: 'github' }),
  entry('5', 'Impôts', { username: '1234567890123', password: 'p' }),
  entry('6', 'Mutuelle santé', { username: 'cmartin', password: 'p' }),
  entry('7', 'Wifi maison', { password: 'p' }),
  entry('8', 'Électricité', { username: 'claire.martin@exemple.fr', password: 'p' }),
  entry('9', 'Forum des jardiniers amateurs de la région et de ses environs', { username: 'un-nom-d-utilisateur-vraiment-très-long@exemple.fr', password: 'p' }),
  entry('10', 'Jeux', { username: 'claire_m', sso: 'steam' }),
  entry('11', 'Nas', { username: 'admin', password: 'p' }),
  entry('12', 'Opérateur mobile', { username: '06 12 34 56 78', password: 'p' }),
];

describe('screenshots', () => {
  let pair, ctx, page, watch;
  before(async () => {
    pair = await startPair();
    await pair.account('photo@ex.fr', { vault: vaultOf(entries) });
    ({ ctx, page, watch } = await openPage(pair.b, {
      width: 1280,
      height: 800,
      before: (p) => patchState(p, { target: { app: 'Banque.exe', title: 'Banque Populaire – Espace client' } }),
    }));
  });
  after(async () => { await ctx?.close(); await pair?.stop(); await closeBrowser(); });

  const sizes = [[1280, 800], [480, 860]];
  async function shoot(name) {
    for (const scheme of ['light', 'dark']) {
      for (const [width, height] of sizes) {
        await page.emulateMedia({ colorScheme: scheme });
        await page.setViewportSize({ width, height });
        await screenshot(page, `${name}-${scheme}-${width}`);
      }
    }
  }

  test('login view', async () => {
    await until(async () => assert.equal(await visible(page, '#vLogin'), true));
    await page.click('summary');
    await page.fill('#server', pair.svc.url);
    await page.fill('#email', 'photo@ex.fr');
    await page.fill('#master', 'maître du coffre');
    await page.click('#btnLogin');
    await until(async () => assert.equal(await visible(page, '#secretWrap'), true));
    await shoot('login');
  });

  test('main view', async () => {
    const r = await pair.b.api('login', { server: pair.svc.url, email: 'photo@ex.fr', master: 'maître du coffre', secret: 'ABCDE-FGHJK-LMNPQ-RSTUV-WXYZ2' });
    assert.deepEqual(r, { need: '', hint: '' });
    await until(async () => assert.equal(await page.locator('#listAll .row').count(), 10));
    await page.evaluate(() => document.activeElement?.blur());
    await shoot('main');
  });

  test('at 560 px and less the buttons of a row go under it', async () => {
    const row = page.locator('#listApp .row').first();
    const place = () => row.evaluate((r) => {
      const [tile, acts] = [r.querySelector('.tile'), r.querySelector('.acts')];
      return { tileBottom: tile.getBoundingClientRect().bottom, actsTop: acts.getBoundingClientRect().top };
    });
    for (const [width, under] of [[561, false], [560, true], [480, true]]) {
      await page.setViewportSize({ width, height: 800 });
      const { tileBottom, actsTop } = await place();
      assert.equal(actsTop >= tileBottom, under, `${width} px`);
    }
    // And never wider than the window: nothing scrolls sideways.
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), true);
    watch.check();
  });
});
