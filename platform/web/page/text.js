// The screen's text on the page: the reader hands over what its screen
// shows as text (Module.gp58Page.screenText, a JSON object), and the page
// lays it over the canvas as invisible text a person can select, copy and
// find and a screen reader can read, turns keys into the clicks a person
// would make, announces each new screen in one sentence and offers the
// article's page reflowed in the Text view.
//
// The object: kind, title, page, pages, sentence, width and height of the
// presented image, cellWidth and cellHeight, lines [{row, decoration,
// segments [{column, text, target}]}], targets [{kind "row"|"button",
// label, x, y, w, h}], pageText (the article page's lines) and generation.
const textLayer = $('text-layer');
const announcer = $('announce');
let screenText = null;               // the object last handed over
let issueLanguage = 'en';
let announced = '';
let layerShape = '';

// Screens on which the program itself reads the keyboard: every key goes to it.
const KEY_SCREENS = new Set(['none', 'setup', 'adapter']);
// Screens that wait for any click.
const ANY_CLICK_SCREENS = new Set(['title', 'cover', 'picture']);

function setIssueLanguage(tag) {
  issueLanguage = tag || 'en';
  textLayer.lang = issueLanguage;
  $('text-body').lang = issueLanguage;
}

// The language of the issue in `folder`, from the reader when it can tell
// ("en", "hu"), English otherwise.
function takeIssueLanguage(path) {
  let tag = 'en';
  try {
    if (Module._gp58_issue_language) {
      const bytes = Module.FS.readFile(path + '/' + ISSUE_FILE);
      tag = withHeapBytes(bytes, (pointer) => Module.UTF8ToString(Module._gp58_issue_language(pointer, bytes.length))) || 'en';
    }
  } catch (error) { /* English, as the demo */ }
  setIssueLanguage(tag);
}

// The screen's heading: its one sentence, which for the contents and an
// article is the title and "page p of P" ("Editorial, page 1 of 3").
function screenHeading(screen) {
  if (screen.sentence) return screen.sentence;
  if (screen.title && screen.pages > 0) return screen.title + ', page ' + screen.page + ' of ' + screen.pages;
  return screen.title || '';
}

function setScreenText(json) {
  let screen;
  try {
    screen = typeof json === 'string' ? JSON.parse(json) : json;
  } catch (error) {
    console.warn('gp58: the screen text could not be read: ' + error);
    return;
  }
  if (!screen || typeof screen !== 'object') return;
  screenText = screen;
  // Rebuilt only when what it shows changed (a rebuild moves a screen
  // reader's place and the focus).
  const shape = JSON.stringify([screen.title, screen.page, screen.pages, screen.width, screen.height,
    screen.cellWidth, screen.cellHeight, screen.lines, screen.targets]);
  if (shape !== layerShape) {
    layerShape = shape;
    buildTextLayer(screen);
  }
  if (screen.sentence && screen.sentence !== announced && screen.kind !== 'none') {
    announced = screen.sentence;
    announcer.textContent = screen.sentence;
  }
  updateTextView();
}

// --- the layer over the canvas ---------------------------------------------------
// In the image's own pixels, scaled onto the canvas's box by placeTextLayer.
// Each line is one element at its cell row, its segments padded with spaces
// to their columns so that a copied line keeps its shape; a monospace font
// stretched to the cell width puts each character on its cell.
let builtTargets = [];               // the targets the layer's elements stand for
function buildTextLayer(screen) {
  // Where the focus was, to put it back on the same row or button.
  const focused = textLayer.contains(document.activeElement) ? document.activeElement : null;
  const focusedTarget = focused && focused.dataset.target !== undefined
    ? builtTargets[Number(focused.dataset.target)] : null;

  const width = screen.width || 640;
  const height = screen.height || 480;
  const cellWidth = screen.cellWidth || 8;
  const cellHeight = screen.cellHeight || 16;
  textLayer.textContent = '';
  textLayer.style.width = width + 'px';
  textLayer.style.height = height + 'px';
  textLayer.style.setProperty('--cell-height', cellHeight + 'px');
  textLayer.style.setProperty('--stretch', String(cellWidth / monospaceAdvance(cellHeight)));

  const heading = document.createElement('h1');
  heading.className = 'visually-hidden';
  heading.tabIndex = -1;
  heading.textContent = screenHeading(screen) || 'The reader';
  textLayer.append(heading);

  const targets = screen.targets || [];
  builtTargets = targets;
  const shown = new Set();           // targets that got an element from a line
  const elements = [];               // target index -> the first element that acts on it
  for (const line of screen.lines || []) {
    const row = document.createElement('div');
    row.className = 'line';
    row.style.top = line.row * cellHeight + 'px';
    if (line.decoration) row.setAttribute('aria-hidden', 'true');
    let column = 0;
    for (const segment of line.segments || []) {
      if (segment.column > column) row.append(' '.repeat(segment.column - column));
      column = Math.max(column, segment.column) + [...segment.text].length;
      const target = targets[segment.target];
      if (!target || line.decoration) {
        row.append(segment.text);
        continue;
      }
      const span = document.createElement('span');
      span.textContent = segment.text;
      span.setAttribute('role', 'button');
      span.dataset.target = String(segment.target);
      // Named by its text as shown (what a voice-control user says to click it).
      // One stop for the keyboard per row, however many lines it spans.
      span.tabIndex = shown.has(segment.target) ? -1 : 0;
      if (!shown.has(segment.target)) elements[segment.target] = span;
      shown.add(segment.target);
      row.append(span);
    }
    // Copied text keeps its lines.
    row.append('\n');
    textLayer.append(row);
  }
  // The buttons, and rows without text of their own (a picture's row), as
  // named buttons on their boxes.
  targets.forEach((target, index) => {
    if (shown.has(index)) return;
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'hit';
    button.dataset.target = String(index);
    button.setAttribute('aria-label', target.label || (target.kind === 'row' ? 'Row ' + (index + 1) : 'Button'));
    button.style.left = target.x + 'px';
    button.style.top = target.y + 'px';
    button.style.width = target.w + 'px';
    button.style.height = target.h + 'px';
    elements[index] = button;
    textLayer.append(button);
  });
  placeTextLayer();

  if (focused) {
    let again = null;
    if (focusedTarget) {
      const index = targets.findIndex((t) => t.kind === focusedTarget.kind && t.label === focusedTarget.label);
      if (index >= 0) again = elements[index];
    }
    (again || heading).focus({ preventScroll: true });
  }
}

// The advance of one character of the page's monospace font at this size,
// in CSS pixels.
const advances = new Map();
function monospaceAdvance(size) {
  if (!advances.has(size)) {
    const measure = document.createElement('canvas').getContext('2d');
    measure.font = size + 'px ' + getComputedStyle(textLayer).fontFamily;
    advances.set(size, measure.measureText('MMMMMMMMMM').width / 10 || size * 0.6);
  }
  return advances.get(size);
}

// Lays the layer exactly over the canvas (called by fit).
function placeTextLayer() {
  if (!textLayer) return;
  const width = parseFloat(textLayer.style.width) || canvas.width;
  const height = parseFloat(textLayer.style.height) || canvas.height;
  const cssWidth = parseFloat(canvas.style.width) || 0;
  const cssHeight = parseFloat(canvas.style.height) || 0;
  textLayer.style.left = canvas.style.left;
  textLayer.style.top = canvas.style.top;
  textLayer.style.transform = 'scale(' + cssWidth / width + ',' + cssHeight / height + ')';
}

// --- clicks made for the keyboard and for assistive technology ----------------------
// A click where a person would click: the pointer moved to the point (in the
// image's pixels), then the button pressed and let go, through the same
// queue as the pointer's own input. The button stays down for a few frames,
// as under a finger: the reader may be busy for a frame or two (a screen
// coming back) and a press shorter than that would go unseen.
const CLICK_FRAMES = 4;
function press(button) {
  for (let i = 0; i < CLICK_FRAMES; i++) setButtons(button);
  setButtons(0);
}
function clickAt(x, y, button = 1) {
  const screen = screenText;
  const width = (screen && screen.width) || canvas.width;
  const height = (screen && screen.height) || canvas.height;
  queuePointer((x * 640) / width, (y * 480) / height);
  press(button);
}
function clickTarget(target, button = 1) {
  clickAt(target.x + Math.floor(target.w / 2), target.y + Math.floor(target.h / 2), button);
}
// A click where the pointer is now, for a screen that waits for any click.
function clickHere() {
  press(1);
}
// A target's click asked for by a control of the page (a gesture of the
// person's, which may start the sound); nothing without a target.
function activateTarget(target) {
  if (!target) return;
  unlockSound();
  clickTarget(target);
}

// The screen's button that does `what`, by its name.
const BUTTON_NAMES = {
  next: /\bnext page\b/i,
  previous: /\bprevious page\b/i,
  // What the close button (or the button that ends a mode) does.
  close: /\bclose\b|\bback to the contents\b|\bleave\b/i,
};
function findButton(what) {
  const targets = (screenText && screenText.targets) || [];
  return targets.find((t) => t.kind === 'button' && BUTTON_NAMES[what].test(t.label || ''));
}

function isPageControl(element) {
  return element instanceof Element && !textLayer.contains(element) &&
    element.matches('button, a[href], input, select, textarea, summary, [contenteditable], label');
}

// A key, on a screen where the program does not read the keyboard, turned
// into the click it stands for. Returns whether it was taken.
function keyAsClick(event) {
  const screen = screenText;
  if (!screen || KEY_SCREENS.has(screen.kind)) return false;
  const focused = event.target instanceof Element ? event.target.closest('[data-target]') : null;
  switch (event.key) {
    case 'Enter':
    case ' ':
      if (focused && textLayer.contains(focused)) {
        const target = screen.targets[Number(focused.dataset.target)];
        if (target) clickTarget(target);
        return true;
      }
      if (isPageControl(event.target)) return false;    // the control's own activation
      if (ANY_CLICK_SCREENS.has(screen.kind)) clickHere();
      return true;
    case 'PageDown':
    case 'PageUp':
    case 'Home':
    case 'End': {
      if (isPageControl(event.target) && event.target.matches('input, select, textarea')) return false;
      const forward = event.key === 'PageDown' || event.key === 'End';
      const hand = findButton(forward ? 'next' : 'previous');
      // A right click on a hand jumps to the first or last page.
      if (hand) clickTarget(hand, event.key === 'Home' || event.key === 'End' ? 2 : 1);
      return true;
    }
    case 'Escape': {
      const close = findButton('close');
      if (close) clickTarget(close);
      else if (screen.kind === 'picture') clickHere();  // a click closes a picture
      return true;
    }
    default:
      return false;
  }
}

// A screen reader activates a button with a click of its own, with no
// pointer behind it (detail 0); a person's click already reached the
// reader through the pointer.
textLayer.addEventListener('click', (event) => {
  if (event.detail !== 0) return;
  const element = event.target instanceof Element ? event.target.closest('[data-target]') : null;
  const target = element && screenText && screenText.targets[Number(element.dataset.target)];
  if (!target) return;
  event.preventDefault();
  activateTarget(target);
});
// The pointer over the layer is the pointer over the screen.
textLayer.addEventListener('pointerdown', pointerDown);
textLayer.addEventListener('pointermove', pointerMove);
textLayer.addEventListener('pointerup', pointerUp);
textLayer.addEventListener('pointercancel', pointerCancel);
textLayer.addEventListener('contextmenu', (event) => event.preventDefault());

// --- the Text view --------------------------------------------------------------------
// The article page's lines reflowed: a blank line or an indented line starts
// a paragraph; the lines of a paragraph run on as one.
function reflow(lines) {
  const paragraphs = [];
  let current = null;
  for (const line of lines) {
    const text = line.trim();
    if (!text) { current = null; continue; }
    if (!current || /^\s{2,}/.test(line)) {
      current = [];
      paragraphs.push(current);
    }
    current.push(text);
  }
  return paragraphs.map((words) => words.join(' '));
}

let textViewOpen = false;
// The article page's text; on a screen with rows (the contents, the music
// menu) its rows and buttons as full-size buttons, so that the Text view is
// a way through the whole issue on a small screen.
function updateTextView() {
  if (!textViewOpen) return;
  const screen = screenText || { kind: 'none', targets: [], pageText: [] };
  const lines = screen.pageText || [];
  const targets = screen.targets || [];
  const body = $('text-body');
  body.textContent = '';
  for (const paragraph of reflow(lines)) {
    const p = document.createElement('p');
    p.textContent = paragraph;
    body.append(p);
  }
  if (!lines.length && targets.length) {
    const list = document.createElement('ul');
    list.className = 'targets';
    targets.forEach((target, index) => {
      if (target.kind !== 'row') return;
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = target.label || 'Row ' + (index + 1);
      button.addEventListener('click', () => activateTarget(target));
      item.append(button);
      list.append(item);
    });
    if (list.childElementCount) body.append(list);
  }
  if (!lines.length && !body.childElementCount) {
    const p = document.createElement('p');
    p.lang = 'en';
    p.textContent = screen.sentence || 'Nothing to read on this screen.';
    body.append(p);
  }
  // The screen's own buttons, except the hands (Previous and Next page).
  const buttons = $('text-buttons');
  buttons.textContent = '';
  for (const target of targets) {
    if (target.kind !== 'button' || BUTTON_NAMES.next.test(target.label) || BUTTON_NAMES.previous.test(target.label)) continue;
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = target.label;
    button.addEventListener('click', () => activateTarget(target));
    buttons.append(button);
  }
  $('text-view-title').textContent = screenHeading(screen) || 'Text view';
  $('text-previous').disabled = !findButton('previous');
  $('text-next').disabled = !findButton('next');
  $('text-copy').disabled = !lines.length;
}
function setTextView(open) {
  textViewOpen = open;
  $('text-view').hidden = !open;
  document.body.classList.toggle('text-open', open);
  $('text-toggle').setAttribute('aria-pressed', String(open));
  updateTextView();
  fit();
  if (open) $('text-view-title').focus({ preventScroll: false });
}
$('text-toggle').addEventListener('click', () => setTextView(!textViewOpen));
$('text-close').addEventListener('click', () => { setTextView(false); $('text-toggle').focus(); });
$('text-previous').addEventListener('click', () => activateTarget(findButton('previous')));
$('text-next').addEventListener('click', () => activateTarget(findButton('next')));
$('text-copy').addEventListener('click', async () => {
  const text = reflow((screenText && screenText.pageText) || []).join('\n\n');
  const status = $('text-copied');
  try {
    await navigator.clipboard.writeText(text);
    status.textContent = 'Copied.';
    announcer.textContent = 'Copied.';
  } catch (error) {
    // Without clipboard access: select the text, for the browser's own Copy.
    const range = document.createRange();
    range.selectNodeContents($('text-body'));
    const selection = getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    status.textContent = 'Selected: copy it with the browser (Ctrl+C).';
    announcer.textContent = status.textContent;
  }
});
