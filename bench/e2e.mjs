// End-to-end figures through the real programs and the local API (a benchmark, not a test):
//   RZ_BIN_DIR=build/native node bench/e2e.mjs
// a whole login next to the derivations it needs; a save on a 5,000-entry vault; /api/list on
// 5,000 and 100,000 entries. Start-up and the phases of login and save: bench/startup_bench.cpp
// and bench/session_bench.cpp.
import crypto from 'node:crypto';
import net from 'node:net';
import { performance } from 'node:perf_hooks';
import { Bureau, DevService, Profile } from '../tests/integration/harness.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(2)} ms`;

// One kept-alive connection that sends a request and reads its reply to the Content-Length: the
// local API's own time, without the 1-2 ms that fetch adds to every request here.
class RawClient {
  static async open(bureau) {
    const c = new RawClient();
    c.bureau = bureau;
    c.buf = Buffer.alloc(0);
    c.sock = net.connect(bureau.port, '127.0.0.1');
    c.sock.setNoDelay(true);
    c.sock.on('data', (d) => { c.buf = Buffer.concat([c.buf, d]); c.wake?.(); });
    await new Promise((r) => c.sock.once('connect', r));
    return c;
  }
  async api(name, body) {
    const text = JSON.stringify(body);
    this.sock.write(`POST /api/${name} HTTP/1.1\r\nHost: 127.0.0.1:${this.bureau.port}\r\n` +
      `X-Ravlo: ${this.bureau.token}\r\nContent-Type: application/json\r\n` +
      `Content-Length: ${Buffer.byteLength(text)}\r\n\r\n${text}`);
    for (;;) {
      const end = this.buf.indexOf('\r\n\r\n');
      if (end >= 0) {
        const len = Number(/content-length: *(\d+)/i.exec(this.buf.subarray(0, end).toString())[1]);
        if (this.buf.length >= end + 4 + len) {
          const reply = JSON.parse(this.buf.subarray(end + 4, end + 4 + len).toString());
          this.buf = this.buf.subarray(end + 4 + len);
          return reply;
        }
      }
      await new Promise((r) => { this.wake = r; });
    }
  }
  close() { this.sock.destroy(); }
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
        // Login and the bare derivations in turns, so that both see the same machine.
        const logins = [], bares = [];
        let r;
        for (let i = 0; i < 5; i++) {
          await b.api('lock');
          const t0 = performance.now();
          r = await b.api('login', { server: svc.url, email, master: 'm' });
          logins.push(performance.now() - t0);
          const t1 = performance.now();
          crypto.pbkdf2Sync(Buffer.from('m\0' + SECRET), Buffer.from(salt, 'base64'), 600000, 64, 'sha256');
          // The local key is the first 32 bytes only.
          crypto.pbkdf2Sync(Buffer.from('m\0'), Buffer.from(salt, 'base64'), 100000, 32, 'sha256');
          bares.push(performance.now() - t1);
        }
        const login = median(logins), bare = median(bares);
        console.log(`login with the stored copy (${JSON.stringify(r)}): median ${ms(login)}; bare derivations (node's OpenSSL): median ${ms(bare)}; ratio ${(login / bare).toFixed(2)} (target <= 1.1)`);
        const saves = [];
        for (let i = 0; i < 7; i++) {
          const t = performance.now();
          await b.api('save', { title: `Nouveau ${i}`, username: 'u', password: 'p' });
          saves.push(performance.now() - t);
        }
        console.log(`save on ${n} entries, end to end: median ${ms(median(saves))} (target < 100 ms)`);
      }
      const lists = [], fetched = [];
      const raw = await RawClient.open(b);
      let listed;
      for (let i = 0; i < 31; i++) {
        let t = performance.now();
        listed = await raw.api('list', { q: 'ab', app: 'notepad.exe' });
        lists.push(performance.now() - t);
        t = performance.now();
        await b.api('list', { q: 'ab', app: 'notepad.exe' });
        fetched.push(performance.now() - t);
      }
      raw.close();
      console.log(`/api/list on ${n} entries ("ab", notepad.exe; ${listed.forApp.length}+${listed.others.length} listed): ` +
        `median ${ms(median(lists))} (target ${n === 5000 ? '3' : '60'} ms); through fetch ${ms(median(fetched))}`);
    }
  } finally {
    await b.stop();
    await svc.stop();
    p.remove();
  }
}

await vaultFigures();
