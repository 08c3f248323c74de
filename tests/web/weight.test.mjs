// The built page: what a visitor downloads (compressed, without the demo
// issue) stays small, and the page needs nothing from another server.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import zlib from 'node:zlib';

import { requireBuilds, SITE } from './support.mjs';

// The reader's code and data: the page without the demo issue.
const PAGE_FILES = ['index.html', 'early-keys.js', 'page.js', 'page.css', 'gp58.js', 'manifest.webmanifest', 'sw.js',
  'icons/gp58-32.png', 'icons/gp58-180.png', 'icons/gp58-192.png', 'icons/gp58-512.png'];
const LIMIT = 1.5e6;

before(() => requireBuilds());

describe('the built page', () => {
  it('is under 1.5 MB compressed without the demo issue', () => {
    const sizes = PAGE_FILES.map((name) => {
      const bytes = fs.readFileSync(path.join(SITE, name));
      return { name, raw: bytes.length, gzip: zlib.gzipSync(bytes, { level: 9 }).length };
    });
    const total = sizes.reduce((sum, s) => sum + s.gzip, 0);
    const demo = zlib.gzipSync(fs.readFileSync(path.join(SITE, 'demo-issue.js')), { level: 9 }).length;
    console.log(`measure: page weight (gzip -9): ${sizes.map((s) => `${s.name} ${s.gzip} (${s.raw} raw)`).join(', ')}; ` +
      `total ${total} bytes (goal: under ${LIMIT}); demo-issue.js ${demo} more`);
    assert.ok(total < LIMIT, `the page is ${total} bytes compressed`);
  });

  it('loads only its own files (it works from file:// and offline)', () => {
    const html = fs.readFileSync(path.join(SITE, 'index.html'), 'utf8');
    const references = [...html.matchAll(/\b(?:src|href)="([^"]*)"/g)].map((m) => m[1]);
    assert.ok(references.includes('gp58.js') && references.includes('page.js'), `the page loads: ${references.join(', ')}`);
    for (const reference of references) {
      assert.doesNotMatch(reference, /^[a-z]+:|^\/\//i, `${reference} is not one of the site's files`);
      assert.ok(fs.existsSync(path.join(SITE, reference)), `${reference} is in the site`);
    }
    // The WebAssembly is inside gp58.js: a page opened from file:// cannot fetch a .wasm file.
    assert.deepEqual(fs.readdirSync(SITE).filter((f) => f.endsWith('.wasm')), []);
  });
});
