// The README's run command, as a newcomer would use it: demo account ready, page address shown,
// Ctrl+C stops everything.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { Profile, binDir, repo, waitFor } from './harness.mjs';

// Processes whose environment names this profile.
function processesOf(profileDir) {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const env = fs.readFileSync(`/proc/${pid}/environ`, 'latin1');
      if (env.includes(`XDG_CONFIG_HOME=${profileDir}/config`)) found.push(pid);
    } catch { /* gone or not ours */ }
  }
  return found;
}

test('bash scripts/run.sh: log in with the printed credentials, then Ctrl+C', async () => {
  const p = new Profile();
  const profileDir = path.join(p.root, 'demo');
  const skipBuild = path.resolve(binDir) !== path.join(repo, 'build/native');
  const child = spawn('bash', [path.join(repo, 'scripts/run.sh')], {
    env: { ...process.env, PATH: p.env.PATH, RZ_OPEN_LOG: p.openLog, RZ_PROFILE: profileDir,
      RZ_BUILD_DIR: binDir, RZ_SKIP_BUILD: skipBuild ? '1' : '' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { out += d; });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  try {
    await waitFor(() => /Page +: http/.test(out), 'the printed page address', 120000);
    const field = (label) => new RegExp(`^${label} *: (.+)$`, 'm').exec(out)?.[1];
    const email = field('Email'), master = field('Mot de passe'), secret = field('Clé secrète');
    const page = /^Page +: (http:\/\/127\.0\.0\.1:(\d+)\/\?t=([0-9a-f]{64}))$/m.exec(out);
    assert.ok(email && master && secret && page, out);
    assert.equal(p.opened().at(-1), page[1]);  // the browser got the same address
    const api = async (name, body = {}) => (await fetch(`http://127.0.0.1:${page[2]}/api/${name}`, {
      method: 'POST', headers: { 'X-Ravlo': page[3] }, body: JSON.stringify(body) })).json();
    const state = await api('state');
    assert.equal(state.email, email);
    assert.match(state.server, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.deepEqual(await api('login', { server: state.server, email, master, secret }), { need: '', hint: '' });
    const list = await api('list', { q: '' });
    assert.ok(list.others.length >= 10, JSON.stringify(list));
    assert.ok(list.others.some((s) => s.title === 'Messagerie'));
    assert.ok(processesOf(profileDir).length >= 2);
  } finally {
    child.kill('SIGINT');
    const end = await exited;
    assert.notEqual(end.code, null);
    await waitFor(() => processesOf(profileDir).length === 0, 'no process left', 5000);
    p.remove();
  }
});
