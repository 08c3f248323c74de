// The magazine folders kept in the browser's storage, and the issue files
// put into them.
//
// The reader works in the page's file system (in memory); every file it
// closes is written through to IndexedDB before the close completes, one
// record per file, and a forgotten folder is removed by its records alone.
// So each window writes only what it changes: windows open on the same
// storage keep each other's files (each tells the others, which load what
// changed). A write the storage refuses (full, gone) fails the reader's close
// as a full disk does, and is tried again at the next write.
//
// The database keeps the layout the page used before (that of Emscripten's
// IDBFS): named after the mount point, records keyed by absolute path, a
// folder as {timestamp, mode} and a file as {timestamp, mode, contents}.
const STORE = 'FILE_DATA';
const STORE_VERSION = 21;
let database = null;        // the open IndexedDB database; null where storage cannot be had
let storageProblem = '';    // why no files are kept ('' while they are)
let storeFailure = '';      // why the last write refused was refused ('' once one is kept again)
let refusedClose = '';      // why the reader's last close was refused, for its last line
let storeQueue = Promise.resolve();  // store operations, one after another in the order asked
let forgetting = '';        // the folder being forgotten: the reader's writes to it are not kept
const changes = typeof BroadcastChannel === 'function' ? safely(() => new BroadcastChannel('gp58-files')) : null;

function safely(make) {
  try { return make(); } catch (e) { return null; }
}

function exists(path) {
  try { Module.FS.stat(path); return true; } catch (e) { return false; }
}
function folderPath(name) { return ROOT + '/' + name; }
function folderOf(path) { return path.slice(0, path.lastIndexOf('/')); }
function baseName(path) { return path.slice(path.lastIndexOf('/') + 1); }
// What a reader killed while writing left (the reader's hidden files).
function isLeftOver(path) { return baseName(path).startsWith('.gp58-write-'); }

function describeError(error) {
  if (!error) return 'unknown error';
  if (error.name === 'QuotaExceededError') return 'the browser\'s storage for this page is full';
  return (error.name || 'Error') + (error.message ? ': ' + error.message : '');
}

function openDatabase() {
  return new Promise((resolve, reject) => {
    let request;
    try {
      request = indexedDB.open(ROOT, STORE_VERSION);
    } catch (error) {
      reject(error);  // an opaque origin (a sandboxed frame), or storage blocked
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      const store = db.objectStoreNames.contains(STORE)
        ? request.transaction.objectStore(STORE) : db.createObjectStore(STORE);
      if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
    };
    request.onsuccess = () => {
      const db = request.result;
      // A later version of the page in another window may need to upgrade it.
      db.onversionchange = () => db.close();
      db.onclose = () => { if (database === db) database = null; };
      resolve(db);
    };
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error('another window holds an older version of the storage open'));
  });
}

// Runs `work(store)` in one transaction; resolves with what work's last
// request gave when the transaction has been written, rejects when it is
// refused or aborted (a full quota shows only as an abort).
function transaction(mode, work) {
  return new Promise((resolve, reject) => {
    if (!database) {
      reject(new Error('the browser\'s storage has gone'));
      return;
    }
    let result;
    try {
      const tx = database.transaction([STORE], mode);
      tx.oncomplete = () => resolve(result);
      tx.onabort = () => reject(tx.error || new Error('the write was aborted'));
      work(tx.objectStore(STORE), (value) => { result = value; });
    } catch (error) {
      reject(error);
    }
  });
}

// Queues a store operation behind the ones asked before it: a removal asked
// while a file is still being written is written after it.
function queued(operation) {
  const done = storeQueue.then(operation);
  storeQueue = done.catch(() => {});
  return done;
}

function folderRecord() {
  return { timestamp: new Date(), mode: 0o40777 };
}
// The record of a file of the page's file system.
function fileRecord(path) {
  const stat = Module.FS.stat(path);
  return { timestamp: stat.mtime, mode: stat.mode, contents: Module.FS.readFile(path) };
}

// Writes records (path -> record) and removes paths and key ranges, all or
// nothing; resolves with '' or why it was refused.
function writeRecords(records, removals = []) {
  return queued(() => transaction('readwrite', (store) => {
    for (const range of removals) store.delete(range);
    const folders = new Set();
    for (const path of Object.keys(records)) {
      for (let at = folderOf(path); at.length > ROOT.length; at = folderOf(at)) folders.add(at);
    }
    for (const at of folders) if (!(at in records)) store.put(folderRecord(), at);
    for (const [path, record] of Object.entries(records)) store.put(record, path);
  })).then(() => '', (error) => describeError(error));
}

function tellOthers(message) {
  if (changes) safely(() => changes.postMessage(message));
}

// --- what the page calls ----------------------------------------------------
// Opens the storage and loads every kept folder into the page's file system.
// Where storage cannot be had the page runs on with files for this visit.
async function loadStore() {
  Module.FS.mkdir(ROOT);
  try {
    if (typeof indexedDB === 'undefined' || !indexedDB) throw new Error('this browser has no IndexedDB');
    database = await openDatabase();
  } catch (error) {
    database = null;
    // Where site data is blocked localStorage throws as well (IndexedDB
    // itself may only say UnknownError).
    storageProblem = (error && error.name === 'SecurityError') || !settings.kept
      ? 'this browser keeps no files for this page (site data blocked, or a sandboxed frame)'
      : 'the browser\'s storage cannot be opened (' + describeError(error) + ')';
    return;
  }
  let entries = [];
  try {
    entries = await transaction('readonly', (store, answer) => {
      const found = [];
      store.openCursor().onsuccess = (event) => {
        const cursor = event.target.result;
        if (!cursor) { answer(found); return; }
        found.push([String(cursor.key), cursor.value]);
        cursor.continue();
      };
    });
  } catch (error) {
    showMessage('Could not read the files kept in this browser: ' + describeError(error));
  }
  const leftOver = [];
  entries.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));  // a folder before what it holds
  for (const [path, record] of entries) {
    if (!path.startsWith(ROOT + '/')) continue;
    if (isLeftOver(path)) { leftOver.push(path); continue; }
    placeRecord(path, record);
  }
  if (leftOver.length) writeRecords({}, leftOver);
  if (changes) changes.onmessage = (event) => otherWindowChanged(event.data);
}

// Puts a kept record into the page's file system. A file is replaced by a
// new one, so that a reader still reading the old one reads on as it was.
function placeRecord(path, record) {
  try {
    if (!record || typeof record.mode !== 'number') return;
    if (Module.FS.isDir(record.mode)) {
      if (!exists(path)) Module.FS.mkdirTree(path);
      return;
    }
    if (!(record.contents instanceof Uint8Array)) return;
    if (!exists(folderOf(path))) Module.FS.mkdirTree(folderOf(path));
    if (exists(path)) Module.FS.unlink(path);
    Module.FS.writeFile(path, record.contents);
    Module.FS.chmod(path, record.mode);
    if (record.timestamp instanceof Date) Module.FS.utime(path, record.timestamp.getTime(), record.timestamp.getTime());
  } catch (error) {
    console.warn('gp58: could not load ' + path + ' from the browser\'s storage: ' + error);
  }
}

// Called by the reader as it closes a file it wrote (its bytes at
// `written`, about to become `path`); resolves true once the file is kept,
// false when the storage refused it (the reader's close then fails).
async function keepFile(written, path) {
  const kept = await keepWritten(written, path);
  // The file takes its name when the reader goes on (at once, before any
  // timer runs): list it after that.
  setTimeout(listFiles, 0);
  return kept;
}
async function keepWritten(written, path) {
  if (!database || (forgetting && folderOf(path) === forgetting)) return true;
  let record;
  try {
    record = fileRecord(written);
  } catch (error) {
    storeFailure = refusedClose = describeError(error);
    return false;
  }
  const problem = await writeRecords({ [path]: record });
  if (problem) {
    storeFailure = refusedClose = problem;
    showStorageState();
    return false;
  }
  storeFailure = refusedClose = '';
  tellOthers({ changed: [path] });
  askToPersist();
  return true;
}

// Keeps files of the page's file system (an issue file put into its folder,
// restored files); resolves with '' or why they are not kept.
async function keepPaths(paths) {
  if (!database) return '';
  const records = {};
  try {
    for (const path of paths) records[path] = fileRecord(path);
  } catch (error) {
    return describeError(error);
  }
  const problem = await writeRecords(records);
  if (!problem) tellOthers({ changed: paths });
  return problem;
}

// Removes a folder from the page and the storage: all of it, or the reader's
// files only (`keepIssue`: the issue file stays). Files another window wrote
// there and this one never loaded go too.
async function forgetFolder(name, { keepIssue = false } = {}) {
  const path = folderPath(name);
  if (exists(path)) removeTree(path, keepIssue);
  if (!database) return '';
  const problem = await queued(() => transaction('readwrite', (store) => {
    const inside = IDBKeyRange.bound(path + '/', path + '/\uffff');
    if (!keepIssue) {
      store.delete(path);
      store.delete(inside);
      return;
    }
    store.getAllKeys(inside).onsuccess = (event) => {
      for (const key of event.target.result) if (key !== path + '/' + ISSUE_FILE) store.delete(key);
    };
  })).then(() => '', (error) => describeError(error));
  if (!problem) tellOthers({ forgot: path, keepIssue });
  return problem;
}

// Another window kept or forgot files: this one loads what changed.
async function otherWindowChanged(message) {
  if (!message || !database) return;
  if (message.forgot) {
    if (exists(message.forgot)) removeTree(message.forgot, message.keepIssue);
  } else if (Array.isArray(message.changed)) {
    const records = await queued(() => transaction('readonly', (store, answer) => {
      const found = {};
      let left = message.changed.length;
      if (!left) answer(found);
      for (const path of message.changed) {
        store.get(path).onsuccess = (event) => {
          found[path] = event.target.result;
          if (--left === 0) answer(found);
        };
      }
    })).catch(() => ({}));
    for (const [path, record] of Object.entries(records)) {
      if (typeof path === 'string' && path.startsWith(ROOT + '/') && record) placeRecord(path, record);
    }
  }
  listFiles();
}

// Once the reader has written its first file the page asks the browser to
// keep its storage when space runs short (browsers may clear it otherwise).
let persistAsked = false;
let persistState = '';
function askToPersist() {
  if (persistAsked) return;
  persistAsked = true;
  const storage = navigator.storage;
  if (!storage || typeof storage.persist !== 'function') return;
  storage.persisted()
    .then((already) => already || storage.persist())
    .then((granted) => { persistState = granted ? 'granted' : 'denied'; showStorageState(); })
    .catch(() => {});
}

// One line under the file list says how the files are kept.
function showStorageState() {
  const line = $('storage-state');
  if (!line) return;
  let text;
  if (!database) {
    text = (storageProblem ? 'The files are not kept: ' + storageProblem : 'The files are not kept')
      + '. The reader runs, with its files kept for this visit only.';
  } else if (storeFailure) {
    text = 'The last file was not kept: ' + storeFailure + '.';
  } else if (persistState === 'granted') {
    text = 'Kept in this browser; it will not clear them to make room.';
  } else {
    text = 'Kept in this browser' + (persistState === 'denied' ? ', which may clear them if it runs short of space.' : '.');
  }
  line.textContent = text;
  line.classList.toggle('problem', !database || !!storeFailure);
}

// --- folders and issue files ----------------------------------------------------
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

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// The line for an issue opened but not kept ('' when it is kept).
function notKeptLine(what, problem) {
  return problem ? what + ' is open for this visit only: it could not be kept (' + problem + ').' : '';
}

// Puts an issue file into its folder (when it is not there as it is) and
// keeps it; resolves with the folder's name and why it is not kept ('' when
// it is).
async function keepIssue(label, bytes) {
  const name = folderName(label, bytes);
  const path = folderPath(name);
  if (!exists(path)) Module.FS.mkdir(path);
  const file = path + '/' + ISSUE_FILE;
  if (exists(file) && sameBytes(Module.FS.readFile(file), bytes)) return { name, problem: '' };
  Module.FS.writeFile(file, bytes);
  const problem = await keepPaths([file]);
  if (problem) { storeFailure = problem; showStorageState(); }
  return { name, problem };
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

// Removes a folder of the page's file system (or, with `keepIssue`, all in
// it but the issue file).
function removeTree(path, keepIssue = false) {
  for (const name of Module.FS.readdir(path)) {
    if (name === '.' || name === '..' || (keepIssue && name === ISSUE_FILE)) continue;
    const child = path + '/' + name;
    if (Module.FS.isDir(Module.FS.stat(child).mode)) removeTree(child);
    else Module.FS.unlink(child);
  }
  if (!keepIssue) Module.FS.rmdir(path);
}
