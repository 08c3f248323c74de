// Keys typed before the page's own script runs: the screen shows while the
// rest of the page loads, and a person starts typing the answers to the
// setup questions as soon as it does. They are kept here, in order, for the
// page's script to take (page/input.js). Loaded first, in the head.
'use strict';
(function () {
  const keys = [];
  function keep(event) {
    // As the page's own handler: not the browser's shortcuts, not typing into a field.
    if (event.ctrlKey || event.metaKey || event.altKey || event.target instanceof HTMLInputElement) return;
    keys.push({ code: event.code, key: event.key });
  }
  addEventListener('keydown', keep);
  // Hands over the keys kept so far and stops keeping them.
  window.gp58EarlyKeys = function () {
    removeEventListener('keydown', keep);
    delete window.gp58EarlyKeys;
    return keys;
  };
})();
