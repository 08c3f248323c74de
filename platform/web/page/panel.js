// The panel beside the screen: opening issues, the file and issue lists,
// and the end of the reader.
let ready = false;          // the storage is loaded and the reader's exports answer
let pendingOpen = null;     // a file given while the page loaded: opened once it is ready
let pendingSwitch = null;   // work to do between the reader's runs (restored files)

function switchIssue(name) {
  settings.set('gp58.issue', name);
  if (started && !ended) askToSwitch(name);
  else location.reload();
}
// Asks the running reader to leave where it is and start again in `name`'s
// folder (switchFolder below, between its runs).
function askToSwitch(name) {
  switchTo = name;
  queueInput(INPUT_SWITCH);
}
// Called by the reader between two runs: the folder of the next one. Work
// that must not happen under a running reader (restored files) happens here.
function switchFolder() {
  folder = switchTo;
  if (pendingSwitch) {
    const work = pendingSwitch;
    pendingSwitch = null;
    work();
  }
  takeIssueLanguage(folderPath(folder));
  listFiles();
  return folderPath(folder);
}

// Checks an issue file as the reader does at its start and puts it into its
// folder; resolves with the folder's name, or '' when it cannot be opened
// (the line on the page says why).
async function takeIssueFile(file) {
  // The same checks, and the same words, as the reader's own at its start.
  if (file.size > LARGEST_ISSUE) {
    showMessage(file.name + ': gp58: ' + ISSUE_FILE + ' cannot be read as an issue file.');
    return '';
  }
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    showMessage(file.name + ': could not be read (' + describeError(error) + ').');
    return '';
  }
  const problem = issueProblem(bytes);
  if (problem) {
    showMessage(file.name + ': ' + problem);
    return '';
  }
  const kept = await keepIssue(file.name.replace(/\.exe$/i, '') || 'issue', bytes);
  showMessage(notKeptLine(file.name, kept.problem));
  return kept.name;
}

async function openFile(file) {
  if (!file || testMode) return;  // the test entry keeps no issues
  unlockSound();
  if (!ready) {
    // Opened once the reader has loaded (the page's start takes it).
    pendingOpen = file;
    showMessage(file.name + ' opens once the reader has loaded.');
    return;
  }
  const name = await takeIssueFile(file);
  if (name) switchIssue(name);
}
$('open-file').addEventListener('change', (event) => {
  openFile(event.target.files[0]);
  event.target.value = '';
});
$('open-demo').addEventListener('click', async () => {
  if (!ready) return;
  unlockSound();
  const kept = await keepIssue('demo', demoBytes());
  showMessage(notKeptLine('The demo issue', kept.problem));
  switchIssue(kept.name);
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
  const transfer = event.dataTransfer;
  const item = transfer.items && transfer.items[0];
  const entry = item && typeof item.webkitGetAsEntry === 'function' ? item.webkitGetAsEntry() : null;
  if (entry && entry.isDirectory) {
    showMessage(entry.name + ' is a folder: drop the issue file (' + ISSUE_FILE + ') itself.');
    return;
  }
  openFile(transfer.files[0]);
});

function readerEnded(code, message) {
  ended = true;
  inputs.length = 0;
  // A close the storage refused ended it: the reader's line says which file,
  // the page why.
  const line = message && refusedClose ? message + ' (' + refusedClose + ')' : message;
  $('ended-text').textContent = line || (code === 0 ? 'The reader has ended.' : 'The reader has ended (exit code ' + code + ').');
  $('ended').hidden = false;
  if (line) showMessage(line);
  listFiles();
}

// --- the file and issue lists --------------------------------------------------
let blobUrls = [];
function listFiles() {
  for (const url of blobUrls) URL.revokeObjectURL(url);
  blobUrls = [];
  const list = $('files');
  list.textContent = '';
  const path = folderPath(folder);
  const names = folder && exists(path) ? Module.FS.readdir(path).filter(isReaderFile).sort() : [];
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
  showStorageState();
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

// Forgets an issue's folder: everything kept for it (from the issue list),
// or the reader's files only (the button under the file list: the issue
// stays, and the reader starts on it afresh). The removal is written, after
// any write still going, before the page starts the reader again.
async function forgetIssue(name, { keepIssue = false } = {}) {
  if (!ready || !name) return;
  const what = keepIssue ? 'the reader\'s files of ' + name + ' (its settings, music files and what you saved)'
    : 'everything kept for ' + name + ' (the issue, its settings and saved files)';
  if (!confirm('Forget ' + what + ' in this browser?')) return;
  const current = name === folder;
  if (current) forgetting = folderPath(name);
  const problem = await forgetFolder(name, { keepIssue });
  if (problem) showMessage('Could not forget ' + name + ' in this browser: ' + problem + '.');
  if (current && !problem) {
    // The reader starts again from the beginning, asking its questions anew.
    if (!keepIssue) settings.remove('gp58.issue');
    location.reload();
    return;
  }
  forgetting = '';
  listFiles();
}
$('forget').addEventListener('click', () => forgetIssue(folder, { keepIssue: true }));
