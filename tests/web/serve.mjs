// A small static web server on 127.0.0.1 for the tests of the page served
// over http: the site from a folder, each file with its type, pages of the
// test's own (`pages` maps paths to HTML), a file held back for a while when
// asked (to widen a race a test looks at), and a stop that drops every
// connection at once, as a network gone away.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};

export async function serve(root, { pages = {} } = {}) {
  const delays = new Map();          // URL path -> milliseconds held back
  const requests = [];               // the paths asked for, in order
  const sockets = new Set();
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    let name = decodeURIComponent(url.pathname);
    if (name.endsWith('/')) name += 'index.html';
    requests.push(name);
    const file = path.join(root, path.normalize(name));
    const answer = () => {
      if (Object.hasOwn(pages, name)) {
        response.writeHead(200, { 'Content-Type': TYPES['.html'] });
        response.end(pages[name]);
        return;
      }
      if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        response.writeHead(404, { 'Content-Type': 'text/plain' });
        response.end('not found');
        return;
      }
      const body = fs.readFileSync(file);
      response.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Content-Length': body.length,
      });
      response.end(body);
    };
    const delay = delays.get(name) || 0;
    if (delay) setTimeout(answer, delay); else answer();
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const origin = `http://127.0.0.1:${server.address().port}`;
  let stopped = false;
  return {
    origin,
    requests,
    url: (name = 'index.html') => `${origin}/${name}`,
    delay(name, ms) { delays.set(name, ms); },
    async stop() {
      if (stopped) return;
      stopped = true;
      const closed = new Promise((resolve) => server.close(resolve));
      for (const socket of sockets) socket.destroy();
      await closed;
    },
  };
}
