// The page's service worker: keeps the page, the two programs and the demo folder in the browser's
// cache, so that the page works without the network after the first visit. The network comes first (a
// player online always gets the site as it is, and each answer refreshes the copy); the copy answers
// when the network does not. The build writes the site's version below, so a new build installs this
// worker anew and the whole copy is made again.
'use strict';

const version = '@KOR_SITE_VERSION@';
const cachePrefix = 'korvanthelm ' + self.registration.scope + ' ';
const cacheName = cachePrefix + version;
// What any visit may need besides the demo folder's files, which demo/files.json lists.
const siteFiles = ['index.html', 'page.js', 'START.js', 'START.wasm', 'KOR.js', 'KOR.wasm', 'demo/files.json'];

// Past any cache of the browser's own, so that the copy is what the server holds now.
const fresh = (url) => new Request(url, {cache: 'no-cache'});

async function copySite() {
  const response = await fetch(fresh('demo/files.json'));
  if (!response.ok) throw new Error('demo/files.json: ' + response.status);
  const list = await response.json();
  const urls = new Set(siteFiles.concat(list.files.map((entry) => entry[1])));
  const cache = await caches.open(cacheName);
  await cache.addAll(Array.from(urls, fresh));
}

self.addEventListener('install', (event) => {
  event.waitUntil(copySite().then(() => self.skipWaiting()));
});

// The copies of earlier versions go; the open pages are served from now on (the network still first).
// The browser asks the network for a page while it starts the worker (navigation preload), so the
// worker costs a navigation no time of its own.
self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(cachePrefix) && name !== cacheName) await caches.delete(name);
    if (self.registration.navigationPreload) await self.registration.navigationPreload.enable();
    await self.clients.claim();
  })());
});

// Where a request is kept: its address without the query (which only says what the page runs), and
// index.html for the folder itself.
function keyOf(request) {
  const url = new URL(request.url);
  url.search = '';
  if (url.pathname.endsWith('/')) url.pathname += 'index.html';
  return url.href;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope)) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    try {
      const response = (request.mode === 'navigate' && (await event.preloadResponse)) || (await fetch(request));
      if (response.status === 200 && response.type === 'basic')
        event.waitUntil(cache.put(keyOf(request), response.clone()).catch(() => {})); // a full cache keeps the old copy
      return response;
    } catch (failure) {
      const copy = await cache.match(keyOf(request));
      if (copy) return copy;
      throw failure;
    }
  })());
});
