// Reads the PNG files the native headless reader writes (8-bit, not
// interlaced; RGB, RGBA, grey or palette) into RGB pixels, three bytes a
// pixel, rows top to bottom; and compares pictures for the tests.
import fs from 'node:fs';
import zlib from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// {width, height, rgb} of a PNG file's bytes.
export function decodePng(bytes, name = 'PNG') {
  if (bytes.length < 8 || !bytes.subarray(0, 8).equals(SIGNATURE)) throw new Error(`${name}: not a PNG file`);
  let offset = 8;
  let header = null;
  let palette = null;
  const data = [];
  while (offset + 12 <= bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (body.length !== length) throw new Error(`${name}: chunk ${type} runs past the end`);
    if (type === 'IHDR') {
      header = {
        width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12],
      };
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      break;
    }
    offset += 12 + length;
  }
  if (!header) throw new Error(`${name}: no IHDR chunk`);
  const { width, height, depth, colour, interlace } = header;
  const channels = CHANNELS[colour];
  if (depth !== 8 || !channels || interlace !== 0) {
    throw new Error(`${name}: unsupported PNG (bit depth ${depth}, colour type ${colour}, interlace ${interlace})`);
  }
  if (colour === 3 && !palette) throw new Error(`${name}: palette image without PLTE`);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  if (raw.length < height * (stride + 1)) throw new Error(`${name}: image data too short`);

  // Undo the row filters into `rows`, one row after another.
  const rows = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const source = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = rows.subarray(y * stride, (y + 1) * stride);
    const above = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : null;
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? row[x - channels] : 0;
      const b = above ? above[x] : 0;
      const c = above && x >= channels ? above[x - channels] : 0;
      let value;
      switch (filter) {
        case 0: value = source[x]; break;
        case 1: value = source[x] + a; break;
        case 2: value = source[x] + b; break;
        case 3: value = source[x] + ((a + b) >> 1); break;
        case 4: value = source[x] + paeth(a, b, c); break;
        default: throw new Error(`${name}: row ${y} has unknown filter ${filter}`);
      }
      row[x] = value & 0xff;
    }
  }

  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; i++) {
    const p = i * channels;
    if (colour === 2 || colour === 6) {
      rgb[i * 3] = rows[p];
      rgb[i * 3 + 1] = rows[p + 1];
      rgb[i * 3 + 2] = rows[p + 2];
    } else if (colour === 3) {
      const index = rows[p];
      if (index * 3 + 2 >= palette.length) throw new Error(`${name}: palette index ${index} out of range`);
      palette.copy(rgb, i * 3, index * 3, index * 3 + 3);
    } else {  // grey, grey with alpha
      rgb.fill(rows[p], i * 3, i * 3 + 3);
    }
  }
  return { width, height, rgb };
}

export function readPng(file) {
  return decodePng(fs.readFileSync(file), file);
}

// RGB from RGBA (as a canvas's getImageData gives it).
export function rgbFromRgba(rgba) {
  const pixels = rgba.length / 4;
  const rgb = Buffer.alloc(pixels * 3);
  for (let i = 0; i < pixels; i++) {
    rgb[i * 3] = rgba[i * 4];
    rgb[i * 3 + 1] = rgba[i * 4 + 1];
    rgb[i * 3 + 2] = rgba[i * 4 + 2];
  }
  return rgb;
}

// How two pictures differ: null when they are the same, else a sentence
// (size, or how many pixels differ and where the first one is).
export function pictureDifference(actual, expected) {
  if (actual.width !== expected.width || actual.height !== expected.height) {
    return `size ${actual.width}x${actual.height}, expected ${expected.width}x${expected.height}`;
  }
  let differing = 0;
  let first = -1;
  for (let i = 0; i < actual.width * actual.height; i++) {
    const p = i * 3;
    if (actual.rgb[p] !== expected.rgb[p] || actual.rgb[p + 1] !== expected.rgb[p + 1] || actual.rgb[p + 2] !== expected.rgb[p + 2]) {
      if (first < 0) first = i;
      differing++;
    }
  }
  if (!differing) return null;
  const x = first % actual.width;
  const y = Math.floor(first / actual.width);
  const at = (pic) => Array.from(pic.rgb.subarray(first * 3, first * 3 + 3)).join(',');
  return `${differing} of ${actual.width * actual.height} pixels differ; the first at (${x}, ${y}): ` +
    `rgb(${at(actual)}), expected rgb(${at(expected)})`;
}

// Writes RGB pixels as a PNG file (no filters), to look at after a failure.
export function writePng(file, { width, height, rgb }) {
  const raw = Buffer.alloc(height * (width * 3 + 1));
  for (let y = 0; y < height; y++) rgb.copy(raw, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  const chunk = (type, body) => {
    const out = Buffer.alloc(12 + body.length);
    out.writeUInt32BE(body.length, 0);
    out.write(type, 4, 'latin1');
    body.copy(out, 8);
    out.writeUInt32BE(zlib.crc32 ? zlib.crc32(out.subarray(4, 8 + body.length)) : crc32(out.subarray(4, 8 + body.length)), 8 + body.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  fs.writeFileSync(file, Buffer.concat([SIGNATURE, chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]));
}

let crcTable = null;
function crc32(bytes) {
  if (!crcTable) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
  }
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
