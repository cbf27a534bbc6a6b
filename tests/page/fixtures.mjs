// Accounts and vaults for the page tests, and the program pair each test file runs against.
import { Bureau, DevService, Profile } from '../integration/harness.mjs';
import { visible } from './browser.mjs';

export const SECRET = 'ABCDE-FGHJK-LMNPQ-RSTUV-WXYZ2';
export const MASTER = 'maître du coffre';

// A login entry as another client would have stored it.
export function entry(id, title, more = {}) {
  return { id, type: 'login', title, username: '', password: '', sso: '', url: '', apps: [], ...more };
}

export function vaultOf(entries) {
  return { groups: [], entries, trash: [], settings: { fill: 'auto', noFill: '', equiv: '', sites: {} } };
}

// A profile, the dev service and ravlo-bureau, started together and stopped together.
export async function startPair() {
  const profile = new Profile();
  const svc = await DevService.start(profile);
  const b = await Bureau.start(profile);
  // A test file that dies half-way must not leave its programs running.
  process.once('exit', () => {
    for (const child of [b.child, svc.child]) if (child.exitCode === null) child.kill('SIGKILL');
  });
  const pair = {
    profile, svc, b,
    account: (email, more = {}) => svc.control('accounts',
      { email, master: MASTER, secret: SECRET, iter: 100000, hint: 'ABCDE', factor: 'none', ...more }),
    // Unlocks through the API, so that a test of the lists starts on the main view.
    async unlock(email, vault, more = {}) {
      await pair.account(email, { vault, ...more });
      const r = await b.api('login', { server: svc.url, email, master: MASTER, secret: SECRET });
      if (r.error || r.need) throw new Error(`unlock failed: ${JSON.stringify(r)}`);
    },
    // The vault as the service holds it, opened.
    async vault(email) {
      return (await svc.control('open', { email, master: MASTER, secret: SECRET })).vault;
    },
    async stop() {
      await b.stop();
      await svc.stop();
      profile.remove();
    },
  };
  return pair;
}

// Makes every /api/state reply of the page carry what `patch` adds, the rest being the
// program's own reply. On Linux there is no foreground window to track, so this is how the
// page gets a target application, a pick or a pending message.
export async function patchState(page, patch) {
  await page.route('**/api/state', async (route) => {
    const response = await route.fetch();
    const json = await response.json();
    const add = typeof patch === 'function' ? patch(json, route.request().postDataJSON()) : patch;
    await route.fulfill({ response, json: { ...json, ...add } });
  });
}

// The address field sits in the collapsed "Serveur" disclosure.
export async function fillServer(page, url) {
  if (!(await page.locator('details').evaluate((d) => d.open))) await page.click('summary');
  await page.fill('#server', url);
}

// Clicks "Déverrouiller" and waits for the request to end (the button is busy meanwhile).
export async function submitLogin(page) {
  await page.click('#btnLogin');
  await page.locator('#btnLogin:enabled').waitFor({ state: 'attached' });
}

// Logs in through the form, typing the secret key when it is asked for.
export async function loginWithForm(page, { server, email, master = MASTER }) {
  await fillServer(page, server);
  await page.fill('#email', email);
  await page.fill('#master', master);
  await submitLogin(page);
  if (await visible(page, '#secretWrap')) {
    await page.fill('#secret', SECRET);
    await submitLogin(page);
  }
}
