// "Save all files" and "Restore files…": the open issue's folder as one .zip
// and back, byte for byte. The zip format is fflate's (fflate.js beside the
// page, loaded when first needed).
//
// A .zip is the folder as it is, the issue file with it, so it also serves a
// native reader unpacked into a folder of its own. Restoring takes only
// plain file names (no folders, no paths, no hidden names) and refuses the
// whole .zip for one bad entry, changing nothing. The issue file is not
// restored: a .zip whose GP#58.EXE differs from the open issue's belongs to
// another issue's folder and is refused; an equal one is passed over. A
// restored file replaces the folder's file of the same name in any case (DOS
// names know no case). The reader is stopped between two runs for the files
// to be put in place, then starts again on them.
const LARGEST_RESTORE = 256 * 1024 * 1024;   // what a .zip may unpack to, in all

let zipLibrary = null;
function loadZipLibrary() {
  if (window.fflate) return Promise.resolve(window.fflate);
  if (!zipLibrary) {
    zipLibrary = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'fflate.js';
      script.onload = () => (window.fflate ? resolve(window.fflate) : reject(new Error('fflate.js defines no fflate')));
      script.onerror = () => reject(new Error('fflate.js could not be loaded'));
      document.head.append(script);
    }).catch((error) => {
      zipLibrary = null;
      throw error;
    });
  }
  return zipLibrary;
}

function folderFiles(path) {
  return Module.FS.readdir(path)
    .filter((name) => !name.startsWith('.') && Module.FS.isFile(Module.FS.stat(path + '/' + name).mode))
    .sort();
}

async function saveAllFiles() {
  if (!ready || !folder) return;
  let fflate;
  try {
    fflate = await loadZipLibrary();
  } catch (error) {
    showMessage('Could not make the .zip: ' + error.message + '.');
    return;
  }
  const path = folderPath(folder);
  const entries = {};
  for (const name of folderFiles(path)) {
    const file = path + '/' + name;
    entries[name] = [Module.FS.readFile(file), { mtime: Module.FS.stat(file).mtime }];
  }
  const zip = fflate.zipSync(entries);
  const url = URL.createObjectURL(new Blob([zip], { type: 'application/zip' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = folder + '.zip';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  showMessage('');
}

// Why an entry's name is no plain file name of the folder ('' when it is).
function badRestoreName(name) {
  if (name.endsWith('/')) return 'a folder';
  if (/[\/\\]/.test(name)) return 'a path';
  if (name === '' || name === '.' || name === '..') return 'no file name';
  if (name.startsWith('.')) return 'a hidden name';
  if (/[\u0000-\u001f\u007f]/.test(name)) return 'a control character in its name';
  if (new TextEncoder().encode(name).length > 255) return 'too long a name';
  return '';
}

// Reads and checks a .zip: resolves with {name: bytes} of the files to
// restore, or throws an Error that says what is wrong with it.
async function readRestore(file, fflate) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const problems = [];
  let total = 0;
  let files;
  try {
    files = fflate.unzipSync(bytes, {
      // Looked at before anything is unpacked.
      filter(entry) {
        const why = badRestoreName(entry.name);
        if (why) problems.push('"' + entry.name + '" is ' + why);
        total += entry.originalSize;
        return !why && total <= LARGEST_RESTORE;
      },
    });
  } catch (error) {
    throw new Error('it cannot be read as a .zip file (' + error.message + ')');
  }
  if (problems.length) throw new Error('it holds what is not a plain file of the folder: ' + problems[0]);
  if (total > LARGEST_RESTORE) throw new Error('it unpacks to more than ' + (LARGEST_RESTORE >> 20) + ' MB');
  const seen = new Map();
  for (const name of Object.keys(files)) {
    const key = name.toUpperCase();
    if (seen.has(key)) throw new Error('it holds "' + seen.get(key) + '" and "' + name + '", one file to DOS');
    seen.set(key, name);
  }
  const names = Object.keys(files).filter((name) => name.toUpperCase() !== ISSUE_FILE);
  const issue = Object.keys(files).find((name) => name.toUpperCase() === ISSUE_FILE);
  if (issue && !sameBytes(files[issue], Module.FS.readFile(folderPath(folder) + '/' + ISSUE_FILE))) {
    throw new Error('its ' + ISSUE_FILE + ' is another issue: open that issue first, then restore its files');
  }
  if (!names.length) throw new Error('it holds none of the reader\'s files');
  const restore = {};
  for (const name of names) restore[name] = files[name];
  return restore;
}

// Puts restored files into the folder (the reader is not running in it) and
// keeps them; a file of the same name in another case goes.
async function placeRestored(path, files) {
  const present = exists(path) ? Module.FS.readdir(path) : [];
  const written = [];
  for (const [name, bytes] of Object.entries(files)) {
    for (const other of present) {
      if (other !== name && other.toUpperCase() === name.toUpperCase()) Module.FS.unlink(path + '/' + other);
    }
    if (exists(path + '/' + name)) Module.FS.unlink(path + '/' + name);
    Module.FS.writeFile(path + '/' + name, bytes);
    written.push(path + '/' + name);
  }
  return keepPaths(written);
}

async function restoreFiles(file) {
  if (!file || !ready || !folder) return;
  let files;
  try {
    files = await readRestore(file, await loadZipLibrary());
  } catch (error) {
    showMessage(file.name + ': not restored, nothing was changed: ' + error.message + '.');
    return;
  }
  const path = folderPath(folder);
  const count = Object.keys(files).length;
  const said = (problem) => showMessage(problem
    ? file.name + ': ' + count + ' files restored for this visit only: they could not be kept (' + problem + ').'
    : file.name + ': ' + count + ' file' + (count === 1 ? '' : 's') + ' restored; the reader starts again on them.');
  if (started && !ended) {
    // Between the reader's runs: it leaves where it is and starts again in
    // the same folder with the files in place.
    pendingSwitch = () => { placeRestored(path, files).then(said); };
    askToSwitch(folder);
    return;
  }
  const problem = await placeRestored(path, files);
  said(problem);
  if (!problem && database) location.reload();
  else listFiles();
}

$('save-all').addEventListener('click', () => saveAllFiles());
$('restore-file').addEventListener('change', (event) => {
  restoreFiles(event.target.files[0]);
  event.target.value = '';
});
