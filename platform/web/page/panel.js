// The panel beside the screen: opening issues, the file and issue lists,
// and the end of the reader.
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
  takeIssueLanguage(folderPath(folder));
  listFiles();
  return folderPath(folder);
}

async function openFile(file) {
  if (!file || testMode) return;  // the test entry keeps no issues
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

// --- the file and issue lists --------------------------------------------------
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
