// The page for use offline and as an installed app: served over http(s) it
// registers its service worker (sw.js, written by the build), which keeps
// this build's files. A page opened from file:// can have none and works as
// it is. When a newer build has been fetched and waits, the panel offers it;
// taking it reloads the page, so the page never runs half of one build and
// half of another.
function watchForUpdates(registration) {
  const offer = () => { if (registration.waiting && navigator.serviceWorker.controller) $('update').hidden = false; };
  const watch = (worker) => { if (worker) worker.addEventListener('statechange', offer); };
  offer();
  watch(registration.installing);
  registration.addEventListener('updatefound', () => watch(registration.installing));
  $('update-now').addEventListener('click', () => {
    if (!registration.waiting) return;
    navigator.serviceWorker.addEventListener('controllerchange', () => location.reload());
    registration.waiting.postMessage('gp58-take-over');
  });
}
if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol) && !testMode) {
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('sw.js').then(watchForUpdates,
      (error) => console.warn('gp58: the page cannot be kept for use offline: ' + error));
  });
}
