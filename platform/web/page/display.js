// The screen on the page (its size and place, full screen) and the reader's
// frame clock.
const FRAME_MS = 1000 / 60;
const IDLE_FRAMES = 3;                // the longest wait of a reader polling for input, in frames
// The canvas holds the screen at its own size. On the page it fills one
// of two boxes (every mode fills the 4:3 picture, as on a VGA monitor),
// centred with black around it:
// - whole pixels: the largest 4:3 box that is a whole number of device
//   pixels per screen pixel, unsmoothed;
// - fill: the largest 4:3 box; the picture is scaled up by whole pixels
//   into a second canvas (sharp), which the browser then scales smoothly
//   down to the box. The screen's canvas stays on top, transparent, for the
//   pointer and for anyone reading its pixels.
// The automatic choice fills where whole pixels would use less than three
// quarters of the box's width (a phone, a small window). The choice is
// remembered where the browser keeps site data.
const sharp = $('screen-sharp');
const sharpContext = sharp.getContext('2d', { alpha: false });
let filled = false;
let scaleChoice = settings.get('gp58.scale') || 'auto';
function fit() {
  const stage = $('stage');
  const ratio = window.devicePixelRatio || 1;
  const width = Math.floor(stage.clientWidth * ratio);
  const height = Math.floor(stage.clientHeight * ratio);
  const whole = Math.min(Math.floor(width / 640), Math.floor(height / 480));
  const fillWidth = Math.min(width, Math.floor((height * 4) / 3));
  filled = scaleChoice === 'fill' || (scaleChoice === 'auto' && 640 * whole < 0.75 * fillWidth);
  let cssWidth, cssHeight;
  if (whole >= 1 && !filled) {
    cssWidth = (640 * whole) / ratio;
    cssHeight = (480 * whole) / ratio;
  } else {  // the largest box of the screen's shape
    const scale = Math.min(width / 640, height / 480);
    cssWidth = Math.floor(640 * scale) / ratio;
    cssHeight = Math.floor(480 * scale) / ratio;
  }
  // Centred on a whole device pixel, so no screen pixel straddles two.
  const left = Math.floor((width - cssWidth * ratio) / 2) / ratio + 'px';
  const top = Math.floor((height - cssHeight * ratio) / 2) / ratio + 'px';
  for (const element of [canvas, sharp]) {
    element.style.width = cssWidth + 'px';
    element.style.height = cssHeight + 'px';
    element.style.left = left;
    element.style.top = top;
  }
  canvas.classList.toggle('filled', filled);
  sharp.hidden = !filled;
  drawSharp();
  placeTextLayer();
}
// The fill scale's picture: the screen scaled up by the smallest whole
// number that covers the box's device pixels.
function drawSharp() {
  if (!filled) return;
  const ratio = window.devicePixelRatio || 1;
  const times = Math.max(1, Math.ceil((parseFloat(sharp.style.width) * ratio) / canvas.width));
  if (sharp.width !== canvas.width * times || sharp.height !== canvas.height * times) {
    sharp.width = canvas.width * times;
    sharp.height = canvas.height * times;
  }
  sharpContext.imageSmoothingEnabled = false;
  sharpContext.drawImage(canvas, 0, 0, sharp.width, sharp.height);
}
function setScale(choice) {
  scaleChoice = choice;
  settings.set('gp58.scale', choice);
  fit();
}
$('scale').value = scaleChoice;
$('scale').addEventListener('change', () => setScale($('scale').value));
window.addEventListener('resize', fit);
if (window.ResizeObserver) new ResizeObserver(fit).observe($('stage'));
let ratioQuery = null;
function watchRatio() {
  if (ratioQuery) ratioQuery.removeEventListener('change', onRatio);
  ratioQuery = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
  ratioQuery.addEventListener('change', onRatio);
}
function onRatio() { fit(); watchRatio(); }
watchRatio();
document.addEventListener('fullscreenchange', fit);

function show(pointer, width, height) {
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  const pixels = new Uint8ClampedArray(Module.HEAPU8.buffer, pointer, width * height * 4);
  context2d.putImageData(new ImageData(new Uint8ClampedArray(pixels), width, height), 0, 0);
  drawSharp();
}

// Where the page cannot go full screen (iPhone Safari has no Fullscreen API;
// a frame may not be allowed it) the control is hidden and Alt+Enter does
// nothing.
const canFullscreen = document.fullscreenEnabled === true && typeof $('stage').requestFullscreen === 'function';
$('fullscreen').hidden = !canFullscreen;
function toggleFullscreen() {
  if (!canFullscreen) return;
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else $('stage').requestFullscreen().catch(() => {});
}

// --- time ----------------------------------------------------------------------
// The reader's frames follow 60 a second by the clock, whatever the
// monitor's rate: each wait ends at its frame's time, on a timer, so the
// browser draws only when the picture changed and a waiting reader costs
// little. While the tab is hidden the reader (and its music) pause until it
// shows again. A reader far behind (a busy machine, a tab coming back)
// starts counting afresh instead of rushing.
let nextFrameAt = 0;
let hiddenWaits = [];
const wake = new MessageChannel();   // a task that runs at once, after pending input
let wakeNow = [];
wake.port1.onmessage = () => { const due = wakeNow; wakeNow = []; due.forEach((resolve) => resolve()); };
// A wait of a reader that polled for input and found none (`idle`) may
// last up to IDLE_FRAMES frames, ending early when input comes: the reader
// cannot tell (nothing it shows changes while it waits), and a waiting tab
// wakes a third as often.
let inputWaiter = null;
function waitFrame(idle) {
  return new Promise((resolve) => {
    const go = () => {
      if (document.hidden) { hiddenWaits.push(go); return; }
      const now = performance.now();
      if (nextFrameAt === 0 || now - nextFrameAt > 5 * FRAME_MS) nextFrameAt = now;
      if (idle && inputs.length === 0) {
        const until = nextFrameAt + (IDLE_FRAMES - 1) * FRAME_MS;
        const done = () => {
          clearTimeout(timer);
          inputWaiter = null;
          nextFrameAt = Math.max(nextFrameAt, performance.now()) + FRAME_MS;
          resolve();
        };
        const timer = setTimeout(done, Math.max(0, until - now));
        inputWaiter = done;
        return;
      }
      const delay = nextFrameAt - now;
      nextFrameAt += FRAME_MS;
      if (delay >= 1) setTimeout(resolve, delay);
      else { wakeNow.push(resolve); wake.port2.postMessage(0); }
    };
    go();
  });
}
// New input ends an idle wait at once.
function inputCame() { if (inputWaiter) inputWaiter(); }
document.addEventListener('visibilitychange', () => {
  nextFrameAt = 0;
  if (!document.hidden) { const waits = hiddenWaits; hiddenWaits = []; waits.forEach((go) => go()); }
});
