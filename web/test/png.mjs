// Reads the PNG files the native programs write: 8-bit indexed or RGB (the
// CRT look's upscale), the five row filters. Gives each pixel's RGB, through
// the palette where there is one.
import fs from 'node:fs';
import zlib from 'node:zlib';

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

export function readPng(path) {
  const data = fs.readFileSync(path);
  let at = 8;
  let width = 0;
  let height = 0;
  let palette = null;
  let bytes = 1;  // a pixel's bytes
  const idat = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 3 && body[9] !== 2))
        throw new Error(`${path}: not 8-bit indexed or RGB`);
      bytes = body[9] === 2 ? 3 : 1;
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * bytes;
  const indices = new Uint8Array(stride * height);
  const previous = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = indices.subarray(y * stride, (y + 1) * stride);
    for (let x = 0; x < stride; ++x) {
      const a = x >= bytes ? out[x - bytes] : 0;
      const b = previous[x];
      const c = x >= bytes ? previous[x - bytes] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      out[x] = (row[x] + predictor) & 0xff;
    }
    previous.set(out);
  }
  if (bytes === 3) return { width, height, rgb: indices };
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0; i < indices.length; ++i) rgb.set(palette.subarray(3 * indices[i], 3 * indices[i] + 3), 3 * i);
  return { width, height, rgb };
}
