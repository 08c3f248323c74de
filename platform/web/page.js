// The page around the reader compiled to WebAssembly (gp58.js): the canvas,
// input, sound, the magazine folders kept in the browser's storage, opening
// issues, and the test entry. The reader's side of the seam is
// platform/web/web_frontend.cpp, which calls Module.gp58Page.
'use strict';

(function () {
  const ROOT = '/issues';              // one folder per issue, kept in IndexedDB
  const ISSUE_FILE = 'GP#58.EXE';
  const LARGEST_ISSUE = 64 * 1024 * 1024;
  const FRAME_MS = 1000 / 60;
  const SOUND_RATE = 48000;
  const SOUND_LOW = 3600;              // sound queued ahead, in frames: at least 75 ms (an idle wait and more)
  const SOUND_HIGH = 7200;             // and at most 150 ms
  const LONG_PRESS_MS = 500;
  const IDLE_FRAMES = 3;                // the longest wait of a reader polling for input, in frames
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

  // --- display -----------------------------------------------------------------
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

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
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
    if (!audio) return;
    if (document.hidden) audio.suspend();
    else if (musicPlaying) audio.resume();
  });

  // --- sound ---------------------------------------------------------------------
  // WebAudio at 48 kHz, created by the user's first key or click (browsers
  // allow sound only after one). What the reader's music kit renders is
  // scheduled as buffers played back to back on the audio clock, 75 to
  // 150 ms ahead of what is heard; no script runs on the audio thread.
  let audio = null;          // the AudioContext, once the user has given a gesture
  let gain = null;
  let playFrame = 0;         // where on the audio clock, in sample frames, the next buffer starts
  const savedVolume = Number(localStorage.getItem('gp58.volume') ?? 80);
  let muted = localStorage.getItem('gp58.muted') === '1';

  function unlockSound() {
    if (audio) {
      if (audio.state === 'suspended' && !document.hidden && musicPlaying) audio.resume();
      return;
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    audio = new Context({ sampleRate: SOUND_RATE, latencyHint: 'interactive' });
    gain = audio.createGain();
    applyVolume();
    gain.connect(audio.destination);
    if (audio.state === 'suspended') audio.resume();
    soundPlaying(musicPlaying);
  }

  // While the reader plays no music the AudioContext is suspended: a running
  // one costs the browser's audio service CPU even in silence. It resumes when
  // a module starts (what was queued plays out first when one stops).
  let musicPlaying = false;
  let quietTimer = 0;
  function soundPlaying(playing) {
    musicPlaying = playing;
    if (!audio) return;
    if (playing) {
      clearTimeout(quietTimer);
      quietTimer = 0;
      if (audio.state === 'suspended' && !document.hidden) audio.resume();
    } else if (!quietTimer && audio.state === 'running') {
      quietTimer = setTimeout(() => {
        quietTimer = 0;
        if (!musicPlaying) audio.suspend();
      }, 250);
    }
  }

  // Sample frames of sound queued ahead of what is heard now.
  function soundQueued() {
    return audio ? Math.max(0, playFrame - Math.floor(audio.currentTime * audio.sampleRate)) : 0;
  }

  // Refilled in few, larger buffers: when less than SOUND_LOW is queued, up
  // to SOUND_HIGH (each buffer costs the page a little work of its own).
  function soundWanted() {
    if (!audio || audio.state !== 'running' || document.hidden) return 0;
    const queued = soundQueued();
    return queued < SOUND_LOW ? SOUND_HIGH - queued : 0;
  }

  function soundPush(pointer, frames) {
    const samples = new Int16Array(Module.HEAP16.buffer, pointer, frames * 2);
    const buffer = audio.createBuffer(2, frames, SOUND_RATE);
    const left = buffer.getChannelData(0);
    const right = buffer.getChannelData(1);
    for (let i = 0; i < frames; i++) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(gain);
    // After a gap (the first sound, a busy page) start a little ahead of now.
    const now = Math.floor(audio.currentTime * audio.sampleRate);
    if (playFrame < now + 256) playFrame = now + 512;
    source.start(playFrame / audio.sampleRate);
    playFrame += Math.round(frames * (audio.sampleRate / SOUND_RATE));
  }

  function applyVolume() {
    const volume = Number($('volume').value) / 100;
    if (gain) gain.gain.value = muted ? 0 : volume * volume;
    $('mute').textContent = muted ? 'Unmute' : 'Mute';
    $('mute').setAttribute('aria-pressed', String(muted));
  }
  $('volume').value = String(savedVolume);
  $('volume').addEventListener('input', () => {
    localStorage.setItem('gp58.volume', $('volume').value);
    applyVolume();
  });
  $('mute').addEventListener('click', () => {
    muted = !muted;
    localStorage.setItem('gp58.muted', muted ? '1' : '0');
    applyVolume();
  });
  applyVolume();

  // --- input ---------------------------------------------------------------------
  // Encoded as the front end reads them (web_frontend.cpp): kind << 24 | value.
  const INPUT_MOVE = 1, INPUT_BUTTONS = 2, INPUT_KEY = 3, INPUT_QUIT = 4, INPUT_SWITCH = 5;
  let buttons = 0;

  function nextInput() { return inputs.length ? inputs.shift() : -1; }

  // The pointer mapped absolutely onto the 640 x 480 picture, in the mouse
  // driver's half-pixel units, as the window maps it.
  function move(event) {
    const box = canvas.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return;
    const x = Math.min(639, Math.max(0, Math.floor(((event.clientX - box.left) * 640) / box.width)));
    const y = Math.min(479, Math.max(0, Math.floor(((event.clientY - box.top) * 480) / box.height)));
    inputs.push((INPUT_MOVE << 24) | ((2 * x) << 12) | (2 * y));
    inputCame();
  }
  function setButtons(value) {
    buttons = value;
    inputs.push((INPUT_BUTTONS << 24) | value);
    inputCame();
  }

  let pressTimer = 0;
  let longPress = false;
  canvas.addEventListener('pointerdown', (event) => {
    unlockSound();
    canvas.focus();
    canvas.setPointerCapture(event.pointerId);
    move(event);
    event.preventDefault();
    if (event.pointerType === 'touch') {
      // A tap is a left click; a long press, a right click.
      longPress = false;
      clearTimeout(pressTimer);
      pressTimer = setTimeout(() => { longPress = true; setButtons(2); }, LONG_PRESS_MS);
      return;
    }
    if (event.button === 0) setButtons(buttons | 1);
    if (event.button === 2) setButtons(buttons | 2);
  });
  canvas.addEventListener('pointermove', (event) => move(event));
  canvas.addEventListener('pointerup', (event) => {
    move(event);
    if (event.pointerType === 'touch') {
      clearTimeout(pressTimer);
      if (longPress) setButtons(0);
      else { setButtons(1); setButtons(0); }
      return;
    }
    if (event.button === 0) setButtons(buttons & ~1);
    if (event.button === 2) setButtons(buttons & ~2);
  });
  canvas.addEventListener('pointercancel', () => { clearTimeout(pressTimer); if (buttons) setButtons(0); });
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
    if (value !== 0) { inputs.push((INPUT_KEY << 24) | value); inputCame(); }
    return value !== 0;
  }

  document.addEventListener('keydown', (event) => {
    if (event.target instanceof HTMLInputElement) return;
    unlockSound();
    if (event.key === 'Enter' && event.altKey) {
      toggleFullscreen();
      event.preventDefault();
      return;
    }
    if (event.ctrlKey || event.metaKey || event.altKey) return;  // the browser's own shortcuts
    if (pushKey(event.code, event.key)) event.preventDefault();
  });
  // On-screen keys for the setup questions, where there is no keyboard.
  for (const button of document.querySelectorAll('#keys button')) {
    button.addEventListener('click', () => {
      unlockSound();
      const key = button.dataset.key;
      const code = key.length === 1 ? (/\d/.test(key) ? 'Digit' + key : 'Key' + key.toUpperCase()) : key;
      pushKey(code, key);
      canvas.focus();
    });
  }
  window.addEventListener('pagehide', () => { if (started) { inputs.push(INPUT_QUIT << 24); inputCame(); } });

  // --- the magazine folders ----------------------------------------------------
  // Each issue's folder lives in IndexedDB. The reader writes into the page's
  // file system; after each file it closes the folder is written through.
  let syncing = false;
  let syncAgain = false;
  function save() {
    return new Promise((resolve) => {
      if (syncing) { syncAgain = true; resolve(); return; }
      syncing = true;
      Module.FS.syncfs(false, (error) => {
        syncing = false;
        if (error) showMessage('Could not keep the files in this browser: ' + error);
        if (syncAgain) { syncAgain = false; save().then(resolve); } else resolve();
      });
    });
  }
  function load() {
    return new Promise((resolve) => Module.FS.syncfs(true, (error) => {
      if (error) showMessage('Could not read the files kept in this browser: ' + error);
      resolve();
    }));
  }

  function exists(path) {
    try { Module.FS.stat(path); return true; } catch (e) { return false; }
  }
  function folderPath(name) { return ROOT + '/' + name; }

  // The reader's exports are called directly: while the reader waits for a
  // frame (Asyncify has unwound it), ccall answers with a promise instead.
  function folderName(label, bytes) {
    const text = new TextEncoder().encode(label + '\0');
    return withHeapBytes(text, (name) => withHeapBytes(bytes, (pointer) =>
      Module.UTF8ToString(Module._gp58_folder_name(name, pointer, bytes.length))));
  }
  function issueProblem(bytes) {
    return withHeapBytes(bytes, (pointer) => Module.UTF8ToString(Module._gp58_issue_problem(pointer, bytes.length)));
  }
  function withHeapBytes(bytes, use) {
    const pointer = Module._malloc(Math.max(1, bytes.length));
    try {
      Module.HEAPU8.set(bytes, pointer);
      return use(pointer);
    } finally {
      Module._free(pointer);
    }
  }

  // Puts an issue file into its folder (when it is not there as it is) and
  // returns the folder's name.
  function keepIssue(label, bytes) {
    const name = folderName(label, bytes);
    const path = folderPath(name);
    if (!exists(path)) Module.FS.mkdir(path);
    const file = path + '/' + ISSUE_FILE;
    let same = false;
    if (exists(file)) {
      const kept = Module.FS.readFile(file);
      same = kept.length === bytes.length && kept.every((b, i) => b === bytes[i]);
    }
    if (!same) Module.FS.writeFile(file, bytes);
    return name;
  }

  function demoBytes() {
    const text = atob(window.gp58DemoIssue);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  function isReaderFile(name) {
    return name !== ISSUE_FILE && !name.startsWith('.');
  }

  let blobUrls = [];
  function listFiles() {
    for (const url of blobUrls) URL.revokeObjectURL(url);
    blobUrls = [];
    const list = $('files');
    list.textContent = '';
    const path = folderPath(folder);
    const names = exists(path) ? Module.FS.readdir(path).filter(isReaderFile).sort() : [];
    for (const name of names) {
      const data = Module.FS.readFile(path + '/' + name);
      const url = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
      blobUrls.push(url);
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      link.textContent = name;
      item.append(link, ' (' + data.length.toLocaleString('en') + ' bytes)');
      list.append(item);
    }
    if (!names.length) {
      const item = document.createElement('li');
      item.textContent = 'none yet: the reader\'s settings, its music files and what you save appear here';
      list.append(item);
    }
    $('issue-name').textContent = folder;
    listIssues();
  }

  function listIssues() {
    const list = $('issues');
    list.textContent = '';
    for (const name of Module.FS.readdir(ROOT).filter((n) => n !== '.' && n !== '..').sort()) {
      const item = document.createElement('li');
      item.append(name + (name === folder ? ' (open) ' : ' '));
      if (name !== folder) {
        const open = document.createElement('button');
        open.textContent = 'Open';
        open.addEventListener('click', () => { unlockSound(); switchIssue(name); });
        item.append(open, ' ');
      }
      const forget = document.createElement('button');
      forget.textContent = 'Forget';
      forget.addEventListener('click', () => forgetIssue(name));
      item.append(forget);
      list.append(item);
    }
  }

  function removeTree(path) {
    for (const name of Module.FS.readdir(path)) {
      if (name === '.' || name === '..') continue;
      const child = path + '/' + name;
      if (Module.FS.isDir(Module.FS.stat(child).mode)) removeTree(child);
      else Module.FS.unlink(child);
    }
    Module.FS.rmdir(path);
  }

  async function forgetIssue(name) {
    if (!confirm('Forget everything kept for ' + name + ' in this browser (its settings and saved files)?')) return;
    removeTree(folderPath(name));
    await save();
    if (name === folder) {
      // The reader starts again from the beginning, asking its questions anew.
      localStorage.removeItem('gp58.issue');
      location.reload();
    } else {
      listIssues();
    }
  }

  // --- opening issues ----------------------------------------------------------
  function switchIssue(name) {
    localStorage.setItem('gp58.issue', name);
    showMessage('');
    if (started && !ended) {
      switchTo = name;
      inputs.push(INPUT_SWITCH << 24);
      inputCame();
    } else {
      location.reload();
    }
  }
  function switchFolder() {
    folder = switchTo;
    listFiles();
    return folderPath(folder);
  }

  async function openFile(file) {
    if (!file) return;
    unlockSound();
    // The same checks, and the same words, as the reader's own at its start.
    if (file.size > LARGEST_ISSUE) {
      showMessage(file.name + ': gp58: ' + ISSUE_FILE + ' cannot be read as an issue file.');
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const problem = issueProblem(bytes);
    if (problem) {
      showMessage(file.name + ': ' + problem);
      return;
    }
    const name = keepIssue(file.name.replace(/\.exe$/i, '') || 'issue', bytes);
    await save();
    switchIssue(name);
  }
  $('open-file').addEventListener('change', (event) => {
    openFile(event.target.files[0]);
    event.target.value = '';
  });
  $('open-demo').addEventListener('click', async () => {
    unlockSound();
    const name = keepIssue('demo', demoBytes());
    await save();
    switchIssue(name);
  });
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('restart').addEventListener('click', () => location.reload());
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    openFile(event.dataTransfer.files[0]);
  });

  function readerEnded(code, message) {
    ended = true;
    inputs.length = 0;
    $('ended-text').textContent = message || (code === 0 ? 'The reader has ended.' : 'The reader has ended (exit code ' + code + ').');
    $('ended').hidden = false;
    if (message) showMessage(message);
    listFiles();
  }

  // --- start -----------------------------------------------------------------------
  async function start() {
    Module.FS.mkdir(ROOT);
    Module.FS.mount(Module.FS.filesystems.IDBFS, {}, ROOT);
    await load();
    let name = localStorage.getItem('gp58.issue');
    if (!name || !exists(folderPath(name) + '/' + ISSUE_FILE)) name = keepIssue('demo', demoBytes());
    await save();
    folder = name;
    listFiles();
    $('loading').hidden = true;
    fit();
    canvas.focus();
    started = true;
    Module.callMain([folderPath(folder)]);
  }

  // The test entry (index.html#test): the reader does not start; a test runs
  // headless scripts through window.gp58Test.
  function startTests() {
    Module.FS.mkdir('/test');
    $('loading').hidden = true;
    fit();
    window.gp58Test = {
      demoFolder(path) {
        Module.FS.mkdir(path);
        Module.FS.writeFile(path + '/' + ISSUE_FILE, demoBytes());
      },
      runScript(path, script) {
        const code = Module.ccall('gp58_test_run_script', 'number', ['string', 'string'], [path, script]);
        const snapshots = [];
        const count = Module._gp58_test_snapshot_count();
        for (let i = 0; i < count; i++) {
          const width = Module._gp58_test_snapshot_width(i);
          const height = Module._gp58_test_snapshot_height(i);
          const pointer = Module._gp58_test_snapshot_pixels(i);
          snapshots.push({
            name: Module.UTF8ToString(Module._gp58_test_snapshot_name(i)), width, height,
            rgb: toBase64(Module.HEAPU8.subarray(pointer, pointer + width * height * 3)),
          });
        }
        const soundPointer = Module._gp58_test_sound();
        const samples = Module._gp58_test_sound_samples();
        const sound = toBase64(Module.HEAPU8.subarray(soundPointer, soundPointer + samples * 2));
        return { code, message: Module.UTF8ToString(Module._gp58_test_message()), snapshots, sound };
      },
      files(path) { return Module.FS.readdir(path).filter((n) => n !== '.' && n !== '..').sort(); },
      readFile(path) { return toBase64(Module.FS.readFile(path)); },
    };
  }
  function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  window.Module = {
    noInitialRun: true,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onRuntimeInitialized() {
      if (testMode) startTests();
      else start().catch((error) => showMessage('gp58 could not start: ' + error));
    },
    onAbort(what) { showMessage('gp58 stopped: ' + what); },
    gp58Page: {
      waitFrame, show, soundPlaying, soundWanted, soundPush, nextInput, switchFolder,
      filesWritten() { save().then(listFiles); },
      ended: readerEnded,
      // For tests and the curious: 'locked' until the first key or click.
      soundState() { return audio ? audio.state : 'locked'; },
      soundQueued,
    },
  };
  $('loading-text').textContent = 'Loading the reader…';
  fit();
})();
