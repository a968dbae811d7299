// Writes the objects of the demo files into the object store's folder, as the upload would have:
// the bytes under objects/<key> and {content_type, size} under meta/<key>.json. Reads
// "key<TAB>type<TAB>size" lines on standard input; a key that already has its object is left
// alone, so a second start changes nothing. Pictures are real PNGs (a gradient per key) padded
// after their end to the recorded size; other types are filler after a short header.
//
// Usage: node objects.mjs STORAGE_DIR < rows.tsv
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { deflateSync } from 'node:zlib';

const root = process.argv[2];
if (!root) throw new Error('usage: objects.mjs STORAGE_DIR');

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A 320 × 200 gradient whose colours come from the key, so each picture looks different. */
function png(key) {
  const [r0, g0, b0, r1, g1, b1] = createHash('sha256').update(key).digest();
  const w = 320;
  const h = 200;
  const raw = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; y++) {
    const row = y * (w * 3 + 1);
    for (let x = 0; x < w; x++) {
      const t = (x + y) / (w + h);
      const at = row + 1 + x * 3;
      raw[at] = r0 + (r1 - r0) * t;
      raw[at + 1] = g0 + (g1 - g0) * t;
      raw[at + 2] = b0 + (b1 - b0) * t;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function bytesFor(key, type, size) {
  const head = type.startsWith('image/') ? png(key) : Buffer.from(type === 'application/pdf' ? '%PDF-1.4\n' : 'demo\n');
  if (head.length >= size) return head;
  const out = Buffer.alloc(size, 0x20);
  head.copy(out);
  return out;
}

const input = await new Promise((done) => {
  let text = '';
  process.stdin.setEncoding('utf8');
  process.stdin.on('data', (d) => (text += d));
  process.stdin.on('end', () => done(text));
});

let written = 0;
for (const line of input.split('\n')) {
  const [key, type, size] = line.split('\t');
  if (!key || !/^[A-Za-z0-9_-][A-Za-z0-9._-]*(\/[A-Za-z0-9_-][A-Za-z0-9._-]*)*$/.test(key)) continue;
  const object = join(root, 'objects', key);
  if (existsSync(object)) continue;
  const bytes = bytesFor(key, type || 'application/octet-stream', Number(size) || 0);
  mkdirSync(dirname(object), { recursive: true });
  mkdirSync(dirname(join(root, 'meta', key)), { recursive: true });
  writeFileSync(object, bytes);
  writeFileSync(join(root, 'meta', `${key}.json`), JSON.stringify({ content_type: type || 'application/octet-stream', size: bytes.length }));
  written += 1;
}
if (written) console.log(`seed objects: ${written} written`);
