// The screen on the page (its size and place, full screen) and the reader's
// frame clock.
const FRAME_MS = 1000 / 60;
const IDLE_FRAMES = 3;                // the longest wait of a reader polling for input, in frames
// The canvas holds the screen at its own size; on the page it fills the
// largest 4:3 box that is a whole number of device pixels per screen pixel
// of the 640 x 480 picture (every mode fills the 4:3 picture, as on a VGA
// monitor), centred with black around it.
function fit() {
  const stage = $('stage');
  const ratio = window.devicePixelRatio || 1;
  const width = Math.floor(stage.clientWidth * ratio);
  const height = Math.floor(stage.clientHeight * ratio);
  const whole = Math.min(Math.floor(width / 640), Math.floor(height / 480));
  let cssWidth, cssHeight;
  if (whole >= 1) {
    cssWidth = (640 * whole) / ratio;
    cssHeight = (480 * whole) / ratio;
  } else {  // smaller than the screen itself: keep the shape
    const scale = Math.min(width / 640, height / 480);
    cssWidth = (640 * scale) / ratio;
    cssHeight = (480 * scale) / ratio;
  }
  canvas.style.width = cssWidth + 'px';
  canvas.style.height = cssHeight + 'px';
  // Centred on a whole device pixel, so no screen pixel straddles two.
  canvas.style.left = Math.floor((width - cssWidth * ratio) / 2) / ratio + 'px';
  canvas.style.top = Math.floor((height - cssHeight * ratio) / 2) / ratio + 'px';
}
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
