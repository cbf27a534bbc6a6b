// Runs every page test file against one shared headless Chromium.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { launchOptions } from './browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const files = process.argv.length > 2
  ? process.argv.slice(2)
  : fs.readdirSync(here).filter((f) => f.endsWith('.test.mjs')).sort().map((f) => path.join(here, f));

const server = await chromium.launchServer(launchOptions);
const child = spawn(process.execPath, ['--test', '--test-concurrency=2', ...files], {
  stdio: 'inherit',
  env: { ...process.env, RZ_PAGE_WS: server.wsEndpoint() },
});
const code = await new Promise((resolve) => child.once('exit', (c, signal) => resolve(signal ? 1 : c)));
await server.close();
process.exit(code);
