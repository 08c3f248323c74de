// The pointer, touch and keys, turned into the input the front end reads.
const LONG_PRESS_MS = 500;
// Encoded as the front end reads them (web_frontend.cpp): kind << 24 | value.
const INPUT_MOVE = 1, INPUT_BUTTONS = 2, INPUT_KEY = 3, INPUT_QUIT = 4, INPUT_SWITCH = 5;
let buttons = 0;

function nextInput() { return inputs.length ? inputs.shift() : -1; }
// Hands the reader one input; an idle wait ends at once.
function queueInput(kind, value = 0) {
  inputs.push((kind << 24) | value);
  inputCame();
}
// The pointer at (x, y) of the 640 x 480 picture (clamped to it), in the
// mouse driver's half-pixel units.
function queuePointer(x, y) {
  const px = Math.min(639, Math.max(0, Math.floor(x)));
  const py = Math.min(479, Math.max(0, Math.floor(y)));
  queueInput(INPUT_MOVE, ((2 * px) << 12) | (2 * py));
}

// The pointer mapped absolutely onto the picture, as the window maps it.
function move(event) {
  const box = canvas.getBoundingClientRect();
  if (box.width === 0 || box.height === 0) return;
  queuePointer(((event.clientX - box.left) * 640) / box.width, ((event.clientY - box.top) * 480) / box.height);
}
function setButtons(value) {
  buttons = value;
  queueInput(INPUT_BUTTONS, value);
}

let pressTimer = 0;
let longPress = false;
// The same on the canvas and on the text layer over it, except that a mouse
// on the layer's text may also select it (no capture, no default prevented).
function pointerDown(event) {
  unlockSound();
  const onText = event.pointerType === 'mouse' && event.target !== canvas;
  if (!onText) {
    canvas.focus({ preventScroll: true });
    canvas.setPointerCapture(event.pointerId);
    event.preventDefault();
  }
  move(event);
  if (event.pointerType === 'touch') {
    // A tap is a left click; a long press, a right click.
    longPress = false;
    clearTimeout(pressTimer);
    pressTimer = setTimeout(() => { longPress = true; setButtons(2); }, LONG_PRESS_MS);
    return;
  }
  if (event.button === 0) setButtons(buttons | 1);
  if (event.button === 2) setButtons(buttons | 2);
}
function pointerMove(event) { move(event); }
function pointerUp(event) {
  move(event);
  if (event.pointerType === 'touch') {
    clearTimeout(pressTimer);
    if (longPress) setButtons(0);
    else { setButtons(1); setButtons(0); }
    return;
  }
  if (event.button === 0) setButtons(buttons & ~1);
  if (event.button === 2) setButtons(buttons & ~2);
}
function pointerCancel() { clearTimeout(pressTimer); if (buttons) setButtons(0); }
canvas.addEventListener('pointerdown', pointerDown);
canvas.addEventListener('pointermove', pointerMove);
canvas.addEventListener('pointerup', pointerUp);
canvas.addEventListener('pointercancel', pointerCancel);
canvas.addEventListener('contextmenu', (event) => event.preventDefault());

// PC scan codes of the keys a reader may press, by KeyboardEvent.code.
const SCAN = { Escape: 0x01, Minus: 0x0C, Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F, Enter: 0x1C,
  NumpadEnter: 0x1C, Space: 0x39 };
'1234567890'.split('').forEach((c, i) => { SCAN['Digit' + c] = 0x02 + i; });
'QWERTYUIOP'.split('').forEach((c, i) => { SCAN['Key' + c] = 0x10 + i; });
'ASDFGHJKL'.split('').forEach((c, i) => { SCAN['Key' + c] = 0x1E + i; });
'ZXCVBNM'.split('').forEach((c, i) => { SCAN['Key' + c] = 0x2C + i; });
const NAMED = { Escape: 0x1B, Enter: 0x0D, Backspace: 0x08, Tab: 0x09 };

// The BIOS key (scan << 8 | character) for a key as the browser names it.
function biosKey(code, key) {
  const scan = SCAN[code] || 0;
  let ch = NAMED[key] || 0;
  if (!ch && key.length === 1 && key.charCodeAt(0) >= 0x20 && key.charCodeAt(0) <= 0x7E) ch = key.charCodeAt(0);
  return (scan << 8) | ch;
}
function pushKey(code, key) {
  const value = biosKey(code, key);
  if (value !== 0) queueInput(INPUT_KEY, value);
  return value !== 0;
}

// Keys: where the program reads the keyboard (the setup questions) it gets
// them; elsewhere Enter, Space, PageUp, PageDown, Home, End and Esc become
// the clicks a person would make (text.js). Tab is never the reader's: it
// moves the focus through the screen's rows and buttons and on to the page.
document.addEventListener('keydown', (event) => {
  if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement ||
      event.target instanceof HTMLTextAreaElement) return;
  unlockSound();
  if (event.key === 'Enter' && event.altKey) {
    toggleFullscreen();
    event.preventDefault();
    return;
  }
  if (event.ctrlKey || event.metaKey || event.altKey) return;  // the browser's own shortcuts
  if (event.key === 'Tab') return;
  if (keyAsClick(event)) {
    event.preventDefault();
    return;
  }
  // A focused control of the page answers Enter and Space itself.
  if ((event.key === 'Enter' || event.key === ' ') && isPageControl(event.target)) return;
  if (pushKey(event.code, event.key)) event.preventDefault();
});
// Keys typed before this script ran (kept by early-keys.js) come first.
if (window.gp58EarlyKeys) {
  const early = window.gp58EarlyKeys();
  if (early.length) unlockSound();
  for (const { code, key } of early) pushKey(code, key);
}
// On-screen keys for the setup questions, where there is no keyboard.
for (const button of document.querySelectorAll('#keys button')) {
  button.addEventListener('click', () => {
    unlockSound();
    const key = button.dataset.key;
    const code = key.length === 1 ? (/\d/.test(key) ? 'Digit' + key : 'Key' + key.toUpperCase()) : key;
    pushKey(code, key);
  });
}
// Leaving the page ends the reader through its own shutdown; a page kept in
// the back/forward cache (persisted: Back brings it again, as it was) goes on.
window.addEventListener('pagehide', (event) => {
  if (started && !event.persisted) queueInput(INPUT_QUIT);
});
