// The vault lists: rows, tiles, sign-in providers, the 200-row cap, search and its notes.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { closeBrowser, openPage, text, until, visible } from './browser.mjs';
import { entry, startPair, vaultOf } from './fixtures.mjs';

const HOSTILE = '<img src=x onerror="document.title=1">';

const fillers = Array.from({ length: 250 }, (_, i) =>
  entry(`f${i}`, `zz remplissage ${String(i).padStart(3, '0')}`, { username: `u${i}`, password: 'p' }));
const special = [
  { id: 'untitled', type: 'login', username: 'sans.titre', password: 'x' },  // no "title" at all
  entry('abc', 'abc', { username: 'alice', password: 'pw-abc' }),
  entry('agenda', 'Agenda', { sso: 'google', username: 'alice@gmail.com' }),
  entry('code', 'Code', { sso: 'github' }),
  entry('forum', 'Forum', { sso: 'myspace', username: 'al' }),
  entry('hybride', 'Hybride', { sso: 'google', username: 'h', password: 'p' }),
  entry('wifi', 'Wifi', { password: 'w' }),
  entry('hostile', HOSTILE, { username: '<b>moi</b>', password: 'p' }),
  { id: 'card', type: 'card', title: 'Carte bleue', number: '4970' },  // not a login entry
];

describe('lists', () => {
  let pair, ctx, page, watch;
  before(async () => {
    pair = await startPair();
    await pair.unlock('liste@ex.fr', vaultOf([...fillers, ...special]));
    ({ ctx, page, watch } = await openPage(pair.b));
    await until(async () => assert.equal(await visible(page, '#vMain'), true));
    await until(async () => assert.equal(await page.locator('#listAll .row').count(), 200));
  });
  after(async () => { await ctx?.close(); await pair?.stop(); await closeBrowser(); });

  const rowOf = (title) => page.locator('#listAll .row').filter({
    has: page.locator('.ttl').getByText(title, { exact: true }),
  });
  // The entry without a title sorts first.
  const rowOfId = (id) => (id === 'untitled'
    ? page.locator('#listAll .row').first()
    : rowOf(special.find((e) => e.id === id).title));
  const buttons = (row) => row.locator('.acts button').allTextContents();
  // What the browser makes of the colour a tile should have.
  const hsl = (h) => page.evaluate((hue) => {
    const d = document.createElement('div');
    d.style.backgroundColor = `hsl(${hue}, 62%, 48%)`;
    return d.style.backgroundColor;
  }, h);

  test('without a target only the whole vault is listed, first 200 rows, sorted by title', async () => {
    assert.equal(await visible(page, '#secApp'), false);
    assert.equal(await text(page, '#tApp'), 'Aucune pour l’instant');
    assert.equal(await page.locator('#tDot').getAttribute('class'), 'off');
    assert.equal(await text(page, '#tHelp'),
      'Cliquez dans le logiciel à remplir, revenez ici et choisissez l’identifiant. Pour un raccourci clavier : réglages clavier du bureau, commande « ravlo-bureau --fill ».');
    assert.equal(await visible(page, '#typeWarn'), false);
    const titles = await page.locator('#listAll .row .ttl').allTextContents();
    assert.deepEqual(titles.slice(0, 8), ['', HOSTILE, 'abc', 'Agenda', 'Code', 'Forum', 'Hybride', 'Wifi']);
    assert.equal(titles.at(-1), 'zz remplissage 191');
    assert.equal(titles.includes('Carte bleue'), false);
    assert.deepEqual(watch.sent('list')[0], { q: '', app: '' });
  });

  test('tiles: first letter in upper case on the title’s hue, "?" without a title', async () => {
    for (const [id, letter, hue] of [['untitled', '?', 63], ['abc', 'A', 234]]) {
      const tile = rowOfId(id).locator('.tile');
      assert.equal(await tile.textContent(), letter);
      assert.equal(await tile.evaluate((t) => t.style.backgroundColor), await hsl(hue));
    }
  });

  test('each kind of row has its line and its buttons', async () => {
    const cases = [
      ['abc', 'alice', ['Taper', 'Copier', 'Identifiant']],
      ['untitled', 'sans.titre', ['Taper', 'Copier', 'Identifiant']],
      ['agenda', 'Connexion via Google · alice@gmail.com', ['Identifiant']],
      ['code', 'Connexion via GitHub', []],
      ['forum', 'Connexion via myspace · al', ['Identifiant']],
      ['hybride', 'h', ['Taper', 'Copier', 'Identifiant']],
      ['wifi', '—', ['Taper', 'Copier']],
    ];
    for (const [id, line, expected] of cases) {
      const row = rowOfId(id);
      assert.equal(await row.locator('.sub').textContent(), line, id);
      assert.deepEqual(await buttons(row), expected, id);
    }
    for (const [id, provider] of [['agenda', 'Google'], ['code', 'GitHub'], ['forum', 'myspace']]) {
      assert.equal(await rowOfId(id).locator('.acts .muted').textContent(), `Utilisez le bouton ${provider}`);
    }
    const abc = rowOfId('abc');
    assert.equal(await abc.getByRole('button', { name: 'Taper' }).getAttribute('title'),
      'Taper l’identifiant et le mot de passe dans l’application visée');
    assert.equal(await abc.getByRole('button', { name: 'Copier' }).getAttribute('title'), 'Copier le mot de passe');
    assert.equal(await abc.getByRole('button', { name: 'Identifiant' }).getAttribute('title'), 'Copier l’identifiant');
  });

  test('titles and names are shown as text, never as markup', async () => {
    const row = rowOf(HOSTILE);
    assert.equal(await row.locator('.sub').textContent(), '<b>moi</b>');
    assert.equal(await page.locator('#listAll img, #listAll b').count(), 0);
    assert.equal(await page.title(), 'Ravlo Zeveru');
  });

  test('search reloads the list at each input, with its own notes', async () => {
    await page.fill('#q', 'remplissage');
    await until(async () => assert.equal(await page.locator('#listAll .row .ttl').first().textContent(), 'zz remplissage 000'));
    assert.equal(await page.locator('#listAll .row').count(), 200);

    await page.fill('#q', '  AGENDA ');
    await until(async () => assert.deepEqual(await page.locator('#listAll .row .ttl').allTextContents(), ['Agenda']));

    await page.fill('#q', 'introuvable');
    await until(async () => assert.equal(await text(page, '#listAll'), 'Aucun résultat'));
    assert.equal(await page.locator('#listAll .empty').count(), 1);

    // Typed one key at a time, each input asks again; the last answer stands.
    watch.clear();
    await page.fill('#q', '');
    await page.locator('#q').pressSequentially('wif');
    await until(async () => assert.deepEqual(await page.locator('#listAll .row .ttl').allTextContents(), ['Wifi']));
    assert.deepEqual(watch.sent('list').map((b) => b.q), ['', 'w', 'wi', 'wif']);

    await page.fill('#q', '');
    await until(async () => assert.equal(await page.locator('#listAll .row').count(), 200));
    watch.check();
  });
});
