// Debian's Chromium driven by playwright-core: one browser for the whole run (run.mjs shares
// it through RZ_PAGE_WS), one fresh context per page, and a watch on everything that would
// betray a broken page: console errors, script errors, CSP violations, requests elsewhere.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { chromium } from 'playwright-core';
import { repo } from '../integration/harness.mjs';

export const launchOptions = {
  executablePath: process.env.RZ_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
};

export const screenshotDir = path.join(repo, 'build/screenshots');

let shared = null;
function browser() {
  shared ??= process.env.RZ_PAGE_WS
    ? chromium.connect(process.env.RZ_PAGE_WS)
    : chromium.launch(launchOptions);
  return shared;
}

// Disconnects from the shared browser, or closes the one this file launched.
export async function closeBrowser() {
  if (shared) await (await shared).close();
  shared = null;
}

export class Watch {
  constructor(page, origin) {
    this.problems = [];
    this.requests = [];
    this.inFlight = 0;
    page.on('console', (m) => {
      if (m.type() === 'error' || m.type() === 'warning') this.problems.push(`console ${m.type()}: ${m.text()}`);
    });
    page.on('pageerror', (e) => this.problems.push(`page error: ${e.message}`));
    page.on('request', (r) => {
      if (!r.url().startsWith(`${origin}/`)) this.problems.push(`request elsewhere: ${r.url()}`);
      const m = /^\/api\/(\w+)$/.exec(new URL(r.url()).pathname);
      if (m) {
        this.requests.push({ name: m[1], body: r.postDataJSON(), headers: r.headers() });
        this.inFlight++;
        r.response().catch(() => {}).finally(() => this.inFlight--);
      }
    });
  }
  // Bodies of the page's calls to one endpoint, oldest first.
  sent(name) { return this.requests.filter((r) => r.name === name).map((r) => r.body); }
  clear() { this.requests.length = 0; }
  reset() { this.clear(); this.problems.length = 0; }
  // Waits until every call the page made has its answer (polls queue up when time is fast).
  idle() { return until(() => assert.equal(this.inFlight, 0)); }
  // No problem but those matching `allowed` (a failing fetch, for one, is logged by Chromium).
  check(allowed = []) {
    assert.deepEqual(this.problems.filter((p) => !allowed.some((re) => re.test(p))), []);
  }
}

// A new context and page on the program's page address.
export async function openPage(b, { width = 1100, height = 900, scheme = 'light', clock = false, before } = {}) {
  const ctx = await (await browser()).newContext({
    viewport: { width, height }, colorScheme: scheme, locale: 'fr-FR', timezoneId: 'Europe/Paris',
  });
  const origin = `http://127.0.0.1:${b.port}`;
  await ctx.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
  const page = await ctx.newPage();
  page.setDefaultTimeout(10000);
  const watch = new Watch(page, origin);
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      console.error(`CSP violation: ${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  if (clock) {
    // Held still from the start: timers fire only when a test moves time on (runFor).
    const start = Date.now();
    await page.clock.install({ time: start });
    await page.clock.pauseAt(start + 1000);
  }
  if (before) await before(page);
  await page.goto(b.pageUrl);
  return { ctx, page, watch };
}

// Retries an assertion until it holds or `ms` has passed, then lets its failure through.
export async function until(check, ms = 8000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      return await check();
    } catch (e) {
      if (Date.now() > end) throw e;
      await sleep(40);
    }
  }
}

export const text = (page, sel) => page.locator(sel).textContent();
export const visible = (page, sel) => page.locator(sel).isVisible();
export const focusedId = (page) => page.evaluate(() => document.activeElement?.id ?? '');
export const clipboard = (page) => page.evaluate(() => navigator.clipboard.readText());

export async function screenshot(page, name) {
  fs.mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, `${name}.png`), fullPage: true });
}
