// gp58's service worker, for the page served over http(s) (a page opened
// from file:// has none). It keeps every file of the page, the reader and the
// demo issue included, in a cache named by the build, and answers the page
// from it, so after one visit the page opens without the network and can be
// installed as an app.
//
// The build writes this file (platform/web/service_worker_script.cmake) with
// the SHA-256 of each of the site's files and a build name made from them: a
// new build is a new worker with a new cache, filled whole and checked file
// by file before it is used, and the old build's cache goes when the new one
// takes over. A page is always answered by one build, never a mix.
'use strict';

const BUILD = '@GP58_BUILD@';
const FILES = @GP58_SITE_FILES@;
const CACHE = 'gp58-' + BUILD;
const CACHE_PREFIX = 'gp58-';

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

// Fetches each file as the server has it now (what the browser's HTTP cache
// holds only when the server confirms it) and checks it against the hash the
// build wrote: a server that holds part of another build (a publication half
// done) fails the install, and the build in use stays.
async function fill() {
  const fetched = await Promise.all(Object.entries(FILES).map(async ([path, hash]) => {
    const response = await fetch(new Request(path, { cache: 'no-cache' }));
    if (!response.ok) throw new Error(`${path}: the server answered ${response.status}`);
    const bytes = await response.arrayBuffer();
    const seen = hex(await crypto.subtle.digest('SHA-256', bytes));
    if (seen !== hash) throw new Error(`${path} on the server is not of build ${BUILD}`);
    // Kept as bytes with their type (the body is already decoded: no
    // Content-Encoding or length of the transfer go with it).
    const type = response.headers.get('Content-Type');
    return [path, new Response(bytes, { status: 200, headers: type ? { 'Content-Type': type } : {} })];
  }));
  const cache = await caches.open(CACHE);
  try {
    for (const [path, response] of fetched) await cache.put(path, response);
  } catch (error) {
    // Out of storage: no half-filled cache is left behind.
    await caches.delete(CACHE);
    throw error;
  }
}

self.addEventListener('install', (event) => event.waitUntil(fill()));

// The build that takes over removes every other build's files.
self.addEventListener('activate', (event) => event.waitUntil((async () => {
  for (const name of await caches.keys()) {
    if (name.startsWith(CACHE_PREFIX) && name !== CACHE) await caches.delete(name);
  }
  await self.clients.claim();
})()));

// A page that has loaded whole may ask a waiting new build to take over (the
// page's "Use it now"; it reloads then).
self.addEventListener('message', (event) => {
  if (event.data === 'gp58-take-over') self.skipWaiting();
});

// The site's path of a request inside this worker's scope, or null.
function sitePath(request) {
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const path = url.pathname.slice(scope.pathname.length);
  if (path === '' && request.mode === 'navigate') return 'index.html';
  return Object.prototype.hasOwnProperty.call(FILES, path) ? path : null;
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const path = sitePath(event.request);
  if (path === null) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(path);
    // Missing only when the browser has cleared the cache under a running
    // worker: the network still serves.
    return kept || fetch(event.request);
  })());
});
