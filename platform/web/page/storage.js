// The magazine folders kept in the browser's storage, and the issue files
// put into them.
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

function removeTree(path) {
  for (const name of Module.FS.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const child = path + '/' + name;
    if (Module.FS.isDir(Module.FS.stat(child).mode)) removeTree(child);
    else Module.FS.unlink(child);
  }
  Module.FS.rmdir(path);
}
