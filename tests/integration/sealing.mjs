// The key derivation and sealing of the vault, written independently for the tests to check the
// program's files and uploads against.
import crypto from 'node:crypto';

export function derive(master, secret, saltB64, iter) {
  const pw = Buffer.concat([Buffer.from(master, 'utf8'), Buffer.from([0]), Buffer.from(secret, 'utf8')]);
  const out = crypto.pbkdf2Sync(pw, Buffer.from(saltB64, 'base64'), iter, 64, 'sha256');
  return {
    key: out.subarray(0, 32),
    proof: crypto.createHash('sha256').update(out.subarray(32)).digest('base64'),
  };
}

export function openBlob(key, blob) {
  const iv = Buffer.from(blob.iv, 'base64');
  const ct = Buffer.from(blob.ct, 'base64');
  const d = crypto.createDecipheriv('aes-256-gcm', key, iv);
  d.setAuthTag(ct.subarray(ct.length - 16));
  return Buffer.concat([d.update(ct.subarray(0, ct.length - 16)), d.final()]).toString('utf8');
}

export function sealJSON(key, text) {
  const iv = crypto.randomBytes(12);
  const c = crypto.createCipheriv('aes-256-gcm', key, iv);
  const ct = Buffer.concat([c.update(Buffer.from(text, 'utf8')), c.final(), c.getAuthTag()]);
  return { iv: iv.toString('base64'), ct: ct.toString('base64') };
}
