// Starting the page: the reader, or the test entry (index.html#test), and
// the calls the reader's front end makes (Module.gp58Page).
async function start() {
  await loadStore();
  ready = true;
  let name = settings.get('gp58.issue');
  if (!name || !exists(folderPath(name) + '/' + ISSUE_FILE)) name = '';
  if (pendingOpen) {
    // A file given while the page loaded is the issue it opens.
    const file = pendingOpen;
    pendingOpen = null;
    const opened = await takeIssueFile(file);
    if (opened) {
      name = opened;
      settings.set('gp58.issue', name);
    }
  }
  if (!name) {
    const kept = await keepIssue('demo', demoBytes());
    name = kept.name;
    if (kept.problem) showMessage(notKeptLine('The demo issue', kept.problem));
  }
  folder = name;
  listFiles();
  $('loading').hidden = true;
  fit();
  canvas.focus();
  started = true;
  takeIssueLanguage(folderPath(folder));
  Module.callMain([folderPath(folder)]);
}

// The test entry (index.html#test): the reader does not start; a test runs
// headless scripts through window.gp58Test. Someone who opens it by hand is
// told so, and the panel, which needs the reader's storage, is off.
function startTests() {
  Module.FS.mkdir('/test');
  $('loading-progress').hidden = true;
  $('loading-text').textContent = 'This is the page\'s test entry (index.html#test): the reader does not start here. ';
  const link = document.createElement('a');
  link.href = 'index.html';
  link.textContent = 'Open the reader';
  $('loading-text').append(link);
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
          text: snapshotText(i),
        });
      }
      const soundPointer = Module._gp58_test_sound();
      const samples = Module._gp58_test_sound_samples();
      const sound = toBase64(Module.HEAPU8.subarray(soundPointer, soundPointer + samples * 2));
      return { code, message: Module.UTF8ToString(Module._gp58_test_message()), snapshots, sound, console: testConsole() };
    },
    files(path) { return Module.FS.readdir(path).filter((n) => n !== '.' && n !== '..').sort(); },
    readFile(path) { return toBase64(Module.FS.readFile(path)); },
  };
}
// A snapshot's screen text (the lines the native reader writes beside its
// picture) and the console output the native reader prints.
function snapshotText(i) {
  return Module._gp58_test_snapshot_text ? Module.UTF8ToString(Module._gp58_test_snapshot_text(i)) : null;
}
function testConsole() {
  return Module._gp58_test_console ? Module.UTF8ToString(Module._gp58_test_console()) : null;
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
    keepFile,
    ended: readerEnded,
    // For tests and the curious: 'locked' until the first key or click.
    soundState() { return audio ? audio.state : 'locked'; },
    soundQueued,
    screenText: setScreenText,
    language: setIssueLanguage,
    // For tests and the curious: the screen's text the page holds now.
    currentScreen() { return screenText; },
  },
};
$('loading-text').textContent = 'Loading the reader…';
if (testMode) $('panel').hidden = true;
fit();
