// Starts the Windows build under the Wine environment that run.sh prepared (WINEPREFIX, DISPLAY
// and a persistent wineserver are inherited). One prefix serves every test, so programs run one
// at a time and each test ends the instance it started.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { Profile, repo, run, waitFor } from '../integration/harness.mjs';

export { DevService, waitFor } from '../integration/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const winBinDir = process.env.RZ_WIN_BIN_DIR || path.join(repo, 'build/windows');
export const bureauExe = path.join(winBinDir, 'src/ravlo-bureau.exe');
export const deskCtlExe = path.join(winBinDir, 'tests/wine/desk_ctl.exe');
export const targetExe = path.join(winBinDir, 'tests/unit/desktop/target_app.exe');

// Wine starts slowly on a loaded machine; every wait is bounded all the same.
export const WINE_MS = 30000;

// The Windows form of a Unix path, through Wine's Z: drive.
export const winPath = (p) => `Z:${p.replaceAll('/', '\\')}`;

// The user's environment plus the recording opener, which Wine's browser launcher reaches
// through the Unix PATH. HOME stays the real one: Wine reads it.
export class WineProfile extends Profile {
  constructor() {
    super();
    this.env = {
      ...process.env,
      PATH: `${path.join(repo, 'tests/integration/bin')}:${process.env.PATH}`,
      RZ_OPEN_LOG: this.openLog,
    };
  }
}

export function confDir() {
  const users = path.join(process.env.WINEPREFIX, 'drive_c/users');
  for (const u of fs.readdirSync(users)) {
    const d = path.join(users, u, 'AppData/Roaming');
    if (u !== 'Public' && fs.existsSync(d)) return path.join(d, 'Ravlo');
  }
  throw new Error(`no user profile under ${users}`);
}
export const runFile = () => path.join(confDir(), 'run.json');

export function readRunInfo() {
  try { return JSON.parse(fs.readFileSync(runFile(), 'utf8')); } catch { return null; }
}

// Runs a Windows program to its end.
export const wine = (args, env = process.env, timeoutMs = WINE_MS) => run('wine', args, env, timeoutMs);

export async function deskCtl(...args) {
  const r = await wine([deskCtlExe, ...args]);
  if (r.code !== 0) throw new Error(`desk_ctl ${args.join(' ')} failed with ${r.code}`);
}

export async function regQuery() {
  const r = await wine(['reg', 'query', 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run',
    '/v', 'RavloZeveru']);
  const m = /RavloZeveru\s+REG_SZ\s+(.*?)\r?\n/.exec(r.stdout.toString('utf8'));
  return { code: r.code, data: m ? m[1] : null };
}

// A long-running Windows process whose end a test can await.
class WineProcess {
  constructor(args, env) {
    this.child = spawn('wine', args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.output = '';
    this.child.stdout.on('data', (d) => { this.output += d; });
    this.child.stderr.on('data', (d) => { this.output += d; });
    this.exited = new Promise((resolve) => this.child.once('exit', (code, signal) => resolve({ code, signal })));
  }
  get running() { return this.child.exitCode === null && this.child.signalCode === null; }
  async waitExit(timeoutMs = WINE_MS) {
    const timer = sleep(timeoutMs).then(() => { throw new Error('process did not end in time'); });
    return Promise.race([this.exited, timer]);
  }
  async stop() {
    if (this.running) { this.child.kill('SIGKILL'); await this.exited; }
  }
}

// ravlo-bureau.exe as the running instance; port and token come from the recorded page address.
export class WineBureau extends WineProcess {
  static async start(profile, args = []) {
    const before = profile.opened().length;
    const b = new WineBureau([bureauExe, ...args], profile.env);
    try {
      const url = await waitFor(() => profile.opened()[before] || !b.running, 'page address', WINE_MS);
      if (url === true) throw new Error(`ravlo-bureau.exe ended early: ${b.output}`);
      const m = /^http:\/\/127\.0\.0\.1:(\d+)\/\?t=([0-9a-f]{64})$/.exec(url);
      if (!m) throw new Error(`unexpected page address ${url}`);
      b.pageUrl = url;
      b.port = Number(m[1]);
      b.token = m[2];
    } catch (e) {
      await b.stop();
      throw e;
    }
    return b;
  }
  async api(name, body = {}, token = this.token) {
    const res = await fetch(`http://127.0.0.1:${this.port}/api/${name}`, {
      method: 'POST', headers: { 'X-Ravlo': token, 'Content-Type': 'application/json' },
      body: JSON.stringify(body), signal: AbortSignal.timeout(WINE_MS),
    });
    return { status: res.status, body: await res.text() };
  }
  async call(name, body = {}) {
    const r = await this.api(name, body);
    return JSON.parse(r.body);
  }
  // Ends the instance the way the page does, so that run.json does not outlive the test.
  async quit() {
    if (!this.running) return;
    try { await this.call('quit'); await this.waitExit(5000); } catch { await this.stop(); }
  }
}

// The login window to type into; OUTPUT receives both fields whenever they change.
export class Target extends WineProcess {
  static async start(profile, title) {
    const out = path.join(profile.root, `fields-${Math.random().toString(16).slice(2)}.txt`);
    const t = new Target([targetExe, winPath(out), title], profile.env);
    t.title = title;
    t.out = out;
    return t;
  }
  fields() {
    try { return fs.readFileSync(this.out, 'utf8'); } catch { return null; }
  }
  async close() {
    if (!this.running) return;
    try { await deskCtl('close', this.title); await this.waitExit(5000); } catch { await this.stop(); }
  }
}
