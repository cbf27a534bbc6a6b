// End-to-end figures through the real programs (a benchmark, not a test):
//   RZ_BIN_DIR=build/native node bench/e2e.mjs
// start-up to the first answered request next to starting /bin/true; a whole login next to the
// derivations it needs; a save on a 5,000-entry vault; /api/list on 5,000 and 100,000 entries.
import { spawn, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { Bureau, DevService, Profile, bureauBin } from '../tests/integration/harness.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(2)} ms`;

async function startup(runs = 15) {
  const ours = [], trivial = [];
  for (let i = 0; i < runs; i++) {
    const p = new Profile();
    const t0 = performance.now();
    const child = spawn(bureauBin, ['--background'], { env: p.env, stdio: 'ignore' });
    const file = path.join(p.confDir, 'run.json');
    let port = 0;
    for (;;) {
      try { port = JSON.parse(fs.readFileSync(file, 'utf8')).port; } catch { /* not yet */ }
      if (port) {
        try { if ((await fetch(`http://127.0.0.1:${port}/icon.png`)).ok) break; } catch { /* not yet */ }
      }
      await new Promise((r) => setImmediate(r));
    }
    ours.push(performance.now() - t0);
    child.kill('SIGKILL');
    const t1 = performance.now();
    spawnSync('/bin/true');
    trivial.push(performance.now() - t1);
    p.remove();
  }
  const a = median(ours), b = median(trivial);
  console.log(`start-up to first answer: ${ms(a)}; /bin/true: ${ms(b)}; own share ${ms(a - b)} (target < 25 ms)`);
}

function vaultText(n) {
  const entries = [];
  for (let i = 0; i < n; i++) {
    entries.push({ type: 'login', id: crypto.randomUUID(), title: `Site ${i} ${crypto.randomBytes(3).toString('hex')}`,
      username: `user${i}@exemple.fr`, password: crypto.randomBytes(15).toString('base64'), url: `https://site${i}.example`,
      apps: i % 50 === 0 ? ['notepad.exe'] : [], notes: '', tags: [], custom: [], history: [], urls: [],
      created: '2026-11-14T21:15:00.000Z', updated: '2026-11-14T21:15:00.000Z' });
  }
  return JSON.stringify({ entries, groups: [], trash: [], settings: {} });
}

async function vaultFigures() {
  const p = new Profile();
  const svc = await DevService.start(p);
  const b = await Bureau.start(p);
  const SECRET = 'ABCDE-FGHJK-LMNPQ-RSTUV-WXYZ2';
  const salt = crypto.randomBytes(16).toString('base64');
  try {
    for (const n of [5000, 100000]) {
      const email = `bench${n}@ex.fr`;
      await svc.control('accounts', { email, master: 'm', secret: SECRET, salt, iter: 600000, vaultText: vaultText(n) });
      await b.api('lock');
      await b.api('login', { server: svc.url, email, master: 'm', secret: SECRET });  // stores the sealed copy
      if (n === 5000) {
        await b.api('lock');
        const t0 = performance.now();
        const r = await b.api('login', { server: svc.url, email, master: 'm' });
        const login = performance.now() - t0;
        const t1 = performance.now();
        crypto.pbkdf2Sync(Buffer.from('m\0' + SECRET), Buffer.from(salt, 'base64'), 600000, 64, 'sha256');
        crypto.pbkdf2Sync(Buffer.from('m\0'), Buffer.from(salt, 'base64'), 100000, 64, 'sha256');
        const bare = performance.now() - t1;
        console.log(`login with the stored copy (${JSON.stringify(r)}): ${ms(login)}; bare derivations: ${ms(bare)}; ratio ${(login / bare).toFixed(2)} (target <= 1.1)`);
        const saves = [];
        for (let i = 0; i < 7; i++) {
          const t = performance.now();
          await b.api('save', { title: `Nouveau ${i}`, username: 'u', password: 'p' });
          saves.push(performance.now() - t);
        }
        console.log(`save on ${n} entries, end to end: median ${ms(median(saves))} (target < 100 ms)`);
      }
      const lists = [];
      for (let i = 0; i < 31; i++) {
        const t = performance.now();
        await b.api('list', { q: 'ab', app: 'notepad.exe' });
        lists.push(performance.now() - t);
      }
      console.log(`/api/list on ${n} entries ("ab", notepad.exe): median ${ms(median(lists))} (target ${n === 5000 ? '3' : '60'} ms)`);
    }
  } finally {
    await b.stop();
    await svc.stop();
    p.remove();
  }
}

await startup();
await vaultFigures();
