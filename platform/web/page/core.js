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
