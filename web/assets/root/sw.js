// The offline copy of the game. Pages are fetched from the network first so a new release
// arrives at once. Files with a content-hashed name never change and come from the cache first;
// files with a fixed name (pictures, icons, the manifest) come from the cache at once and are
// asked for again behind it, so a release that only changes art still reaches the player.
// Every build has its own cache, named after its content; older ones go when it takes over.
const CACHE = 'zaqpop-{{build}}';
const FILES = {{assets}};
const HASHED = /\/assets\/[^/]+-[0-9a-z]{8}\.[a-z0-9]+$/i;

self.addEventListener('install', (event) => {
  self.skipWaiting();
  event.waitUntil(
    caches
      .open(CACHE)
      // Past the HTTP cache, so a fixed-name file of the previous release is not copied over.
      .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' }))))
      .catch(() => undefined),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((name) => name !== CACHE).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

function keep(request, response) {
  const copy = response.clone();
  caches
    .open(CACHE)
    .then((cache) => cache.put(request, copy))
    .catch(() => undefined);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // Requests that ask for no caching (the seasons calendar, update manifests) always go to the
  // network; a cached copy would hide every newer edition.
  if (request.cache === 'no-store') return;

  if (request.mode === 'navigate') {
    event.respondWith(
      fetch(request)
        .then((response) => {
          if (response.ok) keep(request, response);
          return response;
        })
        .catch(() => caches.match(request).then((cached) => cached || caches.match('./'))),
    );
    return;
  }

  const fresh = () =>
    fetch(request, HASHED.test(new URL(request.url).pathname) ? undefined : { cache: 'no-cache' }).then((response) => {
      if (response.ok) keep(request, response);
      return response;
    });
  event.respondWith(
    caches.match(request).then((cached) => {
      if (!cached) return fresh();
      if (!HASHED.test(new URL(request.url).pathname)) event.waitUntil(fresh().catch(() => undefined));
      return cached;
    }),
  );
});
