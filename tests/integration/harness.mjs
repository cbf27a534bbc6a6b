// Starts the real programs for integration tests: the development account service and
// ravlo-bureau in a profile of their own, with a recording opener first on PATH.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../..');
export const binDir = process.env.RZ_BIN_DIR || path.join(repo, 'build/native');
export const bureauBin = path.join(binDir, 'src/ravlo-bureau');
export const devserviceBin = path.join(binDir, 'tools/devservice/ravlo-devservice');

export async function waitFor(check, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

// A user profile: HOME and XDG folders in a scratch folder, and the recording opener.
export class Profile {
  constructor() {
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'rz-it-'));
    this.home = path.join(this.root, 'home');
    fs.mkdirSync(this.home);
    this.openLog = path.join(this.root, 'opened.log');
    this.env = {
      PATH: `${path.join(here, 'bin')}:${process.env.PATH}`,
      HOME: this.home,
      XDG_CONFIG_HOME: path.join(this.home, '.config'),
      XDG_STATE_HOME: path.join(this.home, '.local/state'),
      RZ_OPEN_LOG: this.openLog,
    };
  }
  get confDir() { return path.join(this.env.XDG_CONFIG_HOME, 'Ravlo'); }
  opened() {
    try { return fs.readFileSync(this.openLog, 'utf8').split('\n').filter(Boolean); }
    catch { return []; }
  }
  remove() { fs.rmSync(this.root, { recursive: true, force: true }); }
}

// Runs a program to its end; resolves with its exit code and output.
export function run(bin, args, env, timeoutMs = 15000) {
  return new Promise((resolve, reject) => {
    const child = spawn(bin, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = Buffer.alloc(0), stderr = Buffer.alloc(0);
    child.stdout.on('data', (d) => { stdout = Buffer.concat([stdout, d]); });
    child.stderr.on('data', (d) => { stderr = Buffer.concat([stderr, d]); });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(`${bin} timed out`)); }, timeoutMs);
    child.on('exit', (code, signal) => { clearTimeout(timer); resolve({ code, signal, stdout, stderr }); });
    child.on('error', reject);
  });
}

// The development account service with its control interface.
export class DevService {
  static async start(profile, extraArgs = []) {
    const s = new DevService();
    const portFile = path.join(profile.root, `devservice-${Date.now()}-${Math.random()}.port`);
    s.child = spawn(devserviceBin, ['--control', '--port-file', portFile, ...extraArgs],
      { env: profile.env, stdio: ['ignore', 'pipe', 'pipe'] });
    s.output = '';
    s.child.stdout.on('data', (d) => { s.output += d; });
    s.child.stderr.on('data', (d) => { s.output += d; });
    const port = await waitFor(() => { try { return Number(fs.readFileSync(portFile, 'utf8')); } catch { return 0; } }, 'dev service port');
    s.port = port;
    s.url = `http://127.0.0.1:${port}`;
    return s;
  }
  async control(name, body = {}) {
    const res = await fetch(`${this.url}/__dev/${name}`, { method: 'POST', body: JSON.stringify(body) });
    return res.json();
  }
  async requests(clear = true) { return (await this.control('requests', { clear })).requests; }
  async stop() {
    if (this.child.exitCode === null) { this.child.kill('SIGTERM'); await new Promise((r) => this.child.once('exit', r)); }
  }
}

// ravlo-bureau started as the running instance; learns port and token from the opened address.
export class Bureau {
  static async start(profile, args = []) {
    const b = new Bureau();
    b.profile = profile;
    const before = profile.opened().length;
    b.child = spawn(bureauBin, args, { env: profile.env, stdio: ['ignore', 'pipe', 'pipe'] });
    b.exited = new Promise((resolve) => b.child.once('exit', (code, signal) => resolve({ code, signal })));
    b.stderr = '';
    b.child.stderr.on('data', (d) => { b.stderr += d; });
    if (args.some((a) => /background|fill/.test(a))) {
      const info = await waitFor(() => b.readRunFileAddress(), 'run.json');
      Object.assign(b, info);
    } else {
      const url = await waitFor(() => profile.opened()[before], 'page address');
      b.pageUrl = url;
      const m = /^http:\/\/127\.0\.0\.1:(\d+)\/\?t=([0-9a-f]{64})$/.exec(url);
      if (!m) throw new Error(`unexpected page address ${url}`);
      b.port = Number(m[1]);
      b.token = m[2];
    }
    return b;
  }
  // Without an opened page, the port is read from run.json and the token found by asking the
  // process's own page handler is not possible: tests that need it start with "open".
  readRunFileAddress() {
    try {
      const info = JSON.parse(fs.readFileSync(path.join(this.profile.confDir, 'run.json'), 'utf8'));
      return info.port ? { port: info.port } : null;
    } catch { return null; }
  }
  async api(name, body = {}) {
    const res = await fetch(`http://127.0.0.1:${this.port}/api/${name}`, {
      method: 'POST', headers: { 'X-Ravlo': this.token, 'Content-Type': 'application/json' },
      body: typeof body === 'string' ? body : JSON.stringify(body),
    });
    return res.json();
  }
  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.child.kill('SIGKILL');
      await this.exited;
    }
  }
}

// One raw HTTP exchange: the request's exact bytes in, the reply's exact bytes out.
export function rawExchange(port, request) {
  return new Promise((resolve, reject) => {
    const sock = net.connect(port, '127.0.0.1');
    let data = Buffer.alloc(0);
    sock.on('connect', () => sock.write(request));
    sock.on('data', (d) => {
      data = Buffer.concat([data, d]);
      const text = data.toString('latin1');
      const end = text.indexOf('\r\n\r\n');
      if (end >= 0) {
        const m = /\r\ncontent-length: *(\d+)/i.exec(text.slice(0, end));
        if (m && data.length >= end + 4 + Number(m[1])) { sock.end(); resolve(parseReply(data)); }
      }
    });
    sock.on('error', reject);
    sock.on('end', () => resolve(parseReply(data)));
    sock.setTimeout(5000, () => { sock.destroy(); reject(new Error('raw exchange timed out')); });
  });
}

export function parseReply(buf) {
  const text = buf.toString('latin1');
  const end = text.indexOf('\r\n\r\n');
  const lines = text.slice(0, end).split('\r\n');
  const status = Number(lines[0].split(' ')[1]);
  const headers = {};
  for (const l of lines.slice(1)) {
    const i = l.indexOf(':');
    const k = l.slice(0, i).toLowerCase();
    if (!(k in headers)) headers[k] = l.slice(i + 1).trim();
  }
  return { status, headers, body: buf.subarray(end + 4).toString('utf8') };
}
