// The page aimed at an application: its list, "Taper" with and without association,
// "Dissocier", a new entry associated with it, and a pick.
//
// Linux has no foreground window to track, so the program's target stays empty; the page's
// /api/state replies get a target (or a pick) added on their way in (patchState),
// while every other request reaches the real program.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { closeBrowser, openPage, text, until, visible } from './browser.mjs';
import { entry, patchState, startPair, vaultOf } from './fixtures.mjs';

const NOTEPAD = { app: 'Notepad.EXE', title: 'Sans titre – Bloc-notes' };
const EMAIL = 'cible@ex.fr';
const NO_TARGET = 'Cliquez d’abord dans le logiciel à remplir, puis revenez ici.';

describe('aimed at an application', () => {
  let pair, ctx, page, watch;
  const inject = {};  // what the state replies carry besides the program's own members
  before(async () => {
    pair = await startPair();
    await pair.unlock(EMAIL, vaultOf([
      entry('bloc', 'Bloc-notes', { username: 'moi', password: 'np', apps: ['notepad.exe'] }),
      entry('brouillon', 'Brouillon', { username: 'b', password: 'bp', apps: [5, 'Notepad.app'] }),
    ]));
    ({ ctx, page, watch } = await openPage(pair.b, {
      before: (p) => patchState(p, (_, body) => {
        const add = { target: NOTEPAD, ...inject };
        if (body?.takePick === true) delete inject.pick;  // as the program does
        return add;
      }),
    }));
    await until(async () => assert.equal(await visible(page, '#vMain'), true));
    await until(async () => assert.equal(await page.locator('#listApp .row').count(), 2));
  });
  after(async () => { await ctx?.close(); await pair?.stop(); await closeBrowser(); });

  const rows = (list) => page.locator(`#${list} .row`);
  const titles = (list) => page.locator(`#${list} .row .ttl`).allTextContents();
  const row = (list, title) => rows(list).filter({ has: page.locator('.ttl').getByText(title, { exact: true }) });
  const toastText = () => page.locator('.toast').textContent();
  const appsOf = async (id) => (await pair.vault(EMAIL)).entries.find((e) => e.id === id).apps;

  test('the target card and the application list', async () => {
    assert.equal(await text(page, '#tApp'), 'Notepad');
    assert.equal(await text(page, '#tTitle'), NOTEPAD.title);
    assert.equal(await page.locator('#tDot').getAttribute('class'), '');
    assert.equal(await text(page, '#hApp'), 'Pour Notepad');
    assert.deepEqual(await titles('listApp'), ['Bloc-notes', 'Brouillon']);
    assert.deepEqual(await row('listApp', 'Bloc-notes').locator('button').allTextContents(),
      ['Taper', 'Copier', 'Identifiant', 'Dissocier']);
    assert.equal(await text(page, '#listAll'), 'Aucun autre identifiant');
    assert.deepEqual(watch.sent('list').at(-1), { q: '', app: 'Notepad.EXE' });
  });

  test('a hotkey is named in the help line; a typing warning shows while it is sent', async () => {
    inject.hotkey = 'Ctrl + Alt + Espace';
    inject.typing = 'Saisie en cours dans Notepad…';
    await until(async () => assert.equal(await text(page, '#tHelp'),
      'Dans n’importe quel logiciel, appuyez sur Ctrl + Alt + Espace : Ravlo tape l’identifiant, ou ouvre cette fenêtre s’il faut choisir.'));
    await until(async () => assert.equal(await text(page, '#typeWarn'), inject.typing));
    assert.equal(await visible(page, '#typeWarn'), true);
    delete inject.hotkey;
    delete inject.typing;
    await until(async () => assert.equal(await visible(page, '#typeWarn'), false));
    assert.match(await text(page, '#tHelp'), /^Cliquez dans le logiciel/);
  });

  test('"Taper" on the application’s own list never asks for association', async () => {
    watch.clear();
    await row('listApp', 'Bloc-notes').getByRole('button', { name: 'Taper' }).click();
    await until(async () => assert.equal(await toastText(), NO_TARGET));
    assert.deepEqual(watch.sent('type'), [{ id: 'bloc', assoc: false }]);
    assert.equal(await page.isChecked('#assoc'), true);
  });

  test('"Dissocier" removes the application and moves the entry to the whole vault', async () => {
    watch.clear();
    await row('listApp', 'Brouillon').getByRole('button', { name: 'Dissocier' }).click();
    await until(async () => assert.deepEqual(await titles('listAll'), ['Brouillon']));
    assert.deepEqual(await titles('listApp'), ['Bloc-notes']);
    assert.deepEqual(watch.sent('unassoc'), [{ id: 'brouillon', app: 'Notepad.EXE' }]);
    assert.deepEqual(await appsOf('brouillon'), []);
    assert.deepEqual(await row('listAll', 'Brouillon').locator('button').allTextContents(),
      ['Taper', 'Copier', 'Identifiant']);
  });

  test('"Taper" on the whole vault sends the setting: ticked, then not', async () => {
    watch.clear();
    const taper = row('listAll', 'Brouillon').getByRole('button', { name: 'Taper' });
    await taper.click();
    await until(async () => assert.equal(watch.sent('type').length, 1));
    await until(async () => assert.equal(await taper.isEnabled(), true));
    await page.uncheck('#assoc');
    await taper.click();
    await until(async () => assert.equal(watch.sent('type').length, 2));
    assert.deepEqual(watch.sent('type'), [{ id: 'brouillon', assoc: true }, { id: 'brouillon', assoc: false }]);
    await page.check('#assoc');
  });

  test('the last association gone, the list says how to make one', async () => {
    await row('listApp', 'Bloc-notes').getByRole('button', { name: 'Dissocier' }).click();
    await until(async () => assert.equal(await text(page, '#listApp'),
      'Aucun identifiant associé. Utilisez « Taper » sur un identifiant du coffre : il sera retenu pour cette application.'));
    assert.deepEqual(await titles('listAll'), ['Bloc-notes', 'Brouillon']);
  });

  test('a new entry is associated with the application by default', async () => {
    await page.click('#btnNew');
    assert.equal(await page.inputValue('#nTitle'), 'Notepad');
    assert.equal(await text(page, '#nApp'), 'Notepad');
    assert.equal(await page.isEnabled('#nAssoc'), true);
    assert.equal(await page.isChecked('#nAssoc'), true);
    await page.fill('#nUser', 'auteur');
    await page.fill('#nPass', '  à garder tel quel ');
    watch.clear();
    await page.click('#btnSave');
    await until(async () => assert.deepEqual(await titles('listApp'), ['Notepad']));
    assert.deepEqual(watch.sent('save'),
      [{ title: 'Notepad', username: 'auteur', password: '  à garder tel quel ', sso: '', app: 'Notepad.EXE' }]);
    const added = (await pair.vault(EMAIL)).entries.at(-1);
    assert.deepEqual([added.title, added.password, added.apps], ['Notepad', '  à garder tel quel ', ['Notepad.EXE']]);
    assert.equal(await visible(page, '#formNew'), false);
  });

  test('a pick takes the card and the lists, then is cleared with "takePick"', async () => {
    watch.clear();
    inject.pick = { app: 'Calc.app', title: 'Calculatrice' };
    await until(async () => assert.equal(await text(page, '#tApp'), 'Calc'));
    assert.equal(await text(page, '#tTitle'), 'Calculatrice');
    await until(async () => assert.equal(await text(page, '#hApp'), 'Pour Calc'));
    const states = watch.sent('state');
    const first = states.findIndex((b) => b.takePick === true);
    assert.ok(first > 0);
    assert.deepEqual(states[first], { takePick: true });
    for (const b of states.slice(0, first)) assert.deepEqual(b, {});
    assert.equal(watch.sent('list').some((b) => b.app === 'Calc.app'), true);
    // Once taken, the tracked target is back at the next poll.
    await until(async () => assert.equal(await text(page, '#tApp'), 'Notepad'));
    assert.equal(watch.sent('state').filter((b) => b.takePick === true).length, 1);
    await until(async () => assert.equal(await text(page, '#hApp'), 'Pour Notepad'));
  });

  test('no console error, no CSP violation', () => watch.check());
});
