// What every part of the page shares: the page's elements, whether the
// reader runs, the current issue's folder and the input queue the reader
// takes at its next frame.
const ROOT = '/issues';              // one folder per issue, kept in IndexedDB
const ISSUE_FILE = 'GP#58.EXE';
const LARGEST_ISSUE = 64 * 1024 * 1024;
const testMode = location.hash === '#test';

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const context2d = canvas.getContext('2d', { alpha: false });
let started = false;                 // the reader runs (main was called)
let ended = false;
let folder = '';                     // the current issue's folder name
let switchTo = '';                   // the folder a requested switch goes to
const inputs = [];                   // what the reader takes at its next frame

function showMessage(text) {
  const box = $('message');
  box.textContent = text;
  box.hidden = !text;
}

// The page's remembered settings (the volume, the issue last opened) in
// localStorage. Where site data is blocked, or in a sandboxed frame, merely
// touching localStorage throws: there they last for this visit only.
const settings = (() => {
  let stored = null;
  try {
    stored = window.localStorage;
    stored.getItem('gp58.issue');
  } catch (e) {
    stored = null;
  }
  const visit = new Map();
  return {
    kept: stored !== null,
    get(key) {
      if (stored) {
        try { return stored.getItem(key); } catch (e) { /* as if never set */ }
      }
      return visit.has(key) ? visit.get(key) : null;
    },
    set(key, value) {
      visit.set(key, String(value));
      if (stored) {
        try { stored.setItem(key, String(value)); } catch (e) { /* kept for the visit */ }
      }
    },
    remove(key) {
      visit.delete(key);
      if (stored) {
        try { stored.removeItem(key); } catch (e) { /* nothing kept to remove */ }
      }
    },
  };
})();
