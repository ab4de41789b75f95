// The viewer's page: the text screen, the graphics screen, the keyboard, the
// files of the viewer's directory and the runs of the program.
import { Terminal } from './vendor/xterm.mjs';
import createLorquith from './lorquith.js';
import { FileStore, fileNameProblem, largest_added_bytes } from './file_store.js';
import { pictureToRgba, picture_height, picture_width } from './picture.js';
import { shown } from './printable_text.js';
import { largest_shared_bytes, readShareFragment, shareFragment } from './share_link.js';
import { readSettings } from './url_settings.js';

const no_byte = -1;
const end_of_input = -2;
const longest_line = 4095;  // as a terminal's line editor
const enter = 13;

const display = document.getElementById('display');
const canvas = document.getElementById('picture');
const context = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
const picture = context.createImageData(picture_width, picture_height);
const messages = document.getElementById('messages');
const fileList = document.getElementById('files');
const picker = document.getElementById('file-picker');
const dropZone = document.getElementById('drop-zone');
const runAgain = document.getElementById('run-again');

const terminal = new Terminal({ cols: 80, rows: 25, convertEol: true, cursorBlink: true, fontFamily: 'monospace' });
terminal.open(document.getElementById('terminal'));

const settings = readSettings(location.search);
const files = new FileStore();
const encoder = new TextEncoder();
const page = { state: 'loading', runs: 0, run: null, terminal, files, onPresent: null };
window.lorquithPage = page;

function say(text, problem = false) {
  const line = document.createElement('div');
  line.textContent = text;
  if (problem) line.className = 'problem';
  messages.append(line);
  while (messages.childElementCount > 6) messages.firstElementChild.remove();
}

function showFiles() {
  fileList.replaceChildren();
  for (const [name, bytes] of files.entries()) {
    const item = document.createElement('li');
    item.textContent = `${name} (${bytes.length} bytes)`;
    if (bytes.length <= largest_shared_bytes) {
      const link = document.createElement('a');
      link.href = location.pathname + location.search + shareFragment(name, bytes);
      link.textContent = 'share';
      link.title = `A link that opens the page with ${name} listed`;
      item.append(link);
    }
    fileList.append(item);
  }
}

// Also into the running program's directory, so a name typed now finds it.
function addFile(name, bytes) {
  const problem = files.add(name, bytes);
  if (problem) return problem;
  try {
    page.run?.module?.FS.writeFile(name, bytes);
  } catch {
    // The run has ended meanwhile; the next one gets the file.
  }
  return '';
}

async function addDroppedOrPicked(fileObjects) {
  if (fileObjects.length === 0) {
    say('Nothing to add: only files can be added.', true);
    return;
  }
  for (const file of fileObjects) {
    let problem = '';
    if (file.size > largest_added_bytes) {
      problem = `it is larger than ${largest_added_bytes / (1024 * 1024)} MiB`;
    } else {
      try {
        problem = addFile(file.name, new Uint8Array(await file.arrayBuffer()));
      } catch {
        problem = 'it cannot be read';
      }
    }
    // A refused name may hold what would reorder or break the message: it is shown escaped.
    if (problem) say(`${shown(file.name)} was not added: ${problem}.`, true);
    else say(`Added ${file.name} (${file.size} bytes).`);
  }
  showFiles();
}

function openShareLink() {
  const shared = readShareFragment(location.hash, fileNameProblem);
  if (shared.problem) {
    say(`The share link was not opened: ${shared.problem}.`, true);
  } else if (shared.file) {
    const problem = addFile(shared.file.name, shared.file.bytes);
    if (problem) say(`The share link was not opened: ${problem}.`, true);
    else say(`Opened ${shared.file.name} (${shared.file.bytes.length} bytes) from the link.`);
  }
  showFiles();
}

async function loadSamples() {
  try {
    const response = await fetch('objects/index.json');
    if (!response.ok) throw new Error(response.statusText);
    for (const name of await response.json()) {
      const sample = await fetch(`objects/${encodeURIComponent(name)}`);
      if (!sample.ok) throw new Error(`${name}: ${sample.statusText}`);
      files.add(name, new Uint8Array(await sample.arrayBuffer()));
    }
  } catch (error) {
    say(`The bundled samples could not be loaded (${error.message}).`, true);
  }
}

// Keys of the graphics mode as a terminal in raw mode delivers them.
const key_sequences = {
  Enter: '\r', Backspace: '\x7f', Tab: '\t', Escape: '\x1b',
  ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
  Home: '\x1b[H', End: '\x1b[F', Insert: '\x1b[2~', Delete: '\x1b[3~', PageUp: '\x1b[5~', PageDown: '\x1b[6~',
};

function keyBytes(event) {
  if (event.metaKey || event.altKey) return null;
  if (event.key.length === 1 || /^[\u{10000}-\u{10FFFF}]$/u.test(event.key)) {
    if (event.ctrlKey && /^[@-_a-z]$/i.test(event.key)) return [event.key.toUpperCase().charCodeAt(0) & 0x1f];
    return [...encoder.encode(event.key)];
  }
  const sequence = key_sequences[event.key];
  return sequence === undefined ? null : [...encoder.encode(sequence)];
}

// The text mode's line editor: echoes, takes back with Backspace, hands the
// line over on Enter; Ctrl+D on an empty line ends the input.
function editLine(run, data) {
  for (const character of data.replace(/\x1b(\[[0-9;]*.|O.)?/g, '')) {
    if (character === '\r') {
      terminal.write('\r\n');
      run.typed.push(...encoder.encode(`${run.line}\n`));
      run.line = '';
    } else if (character === '\x7f' || character === '\b') {
      if (run.line.length > 0) {
        run.line = [...run.line].slice(0, -1).join('');
        terminal.write('\b \b');
      }
    } else if (character === '\x04') {
      if (run.line.length === 0) run.endOfInput = true;
    } else if (character >= ' ' && run.line.length < longest_line) {
      run.line += character;
      terminal.write(character);
    }
  }
}

function consoleWriter(run, log) {
  let pending = [];
  return (byte) => {
    if (byte === null || byte === undefined) return;
    log.push(byte);
    if (pending.length === 0) {
      queueMicrotask(() => {
        terminal.write(Uint8Array.from(pending));
        pending = [];
      });
    }
    pending.push(byte);
  };
}

function hostFor(run) {
  return {
    graphicsBegan() {
      run.mode = 'graphics';
      // A line half typed is there for the key reads, as when a terminal goes raw.
      run.typed.push(...encoder.encode(run.line));
      run.line = '';
      display.className = 'graphics-mode';
      canvas.focus();
    },
    graphicsEnded() {
      run.mode = 'text';
      display.className = 'text-mode';
      terminal.focus();
    },
    textModeSet() {
      terminal.write('\x1b[H\x1b[2J\x1b[3J');
    },
    present(indices, colours) {
      pictureToRgba(indices, colours, picture.data);
      context.putImageData(picture, 0, 0);
      run.presented += 1;
      if (page.onPresent) page.onPresent(run.presented);
    },
    takeKey() {
      return run.typed.length > 0 ? run.typed.shift() : no_byte;
    },
    takeLineByte() {
      if (run.typed.length > 0) return run.typed.shift();
      if (run.endOfInput) {
        run.endOfInput = false;
        return end_of_input;
      }
      return no_byte;
    },
    framesUntilKey() {
      return settings.framesUntilKey;
    },
    paced() {
      return settings.pace === 'refresh';
    },
  };
}

function runEnded(run, why) {
  if (run.mode === 'ended') return;
  run.mode = 'ended';
  display.className = 'text-mode';
  if (why) say(why, true);
  page.state = 'ended';
  runAgain.hidden = false;
  runAgain.focus();
}

async function startRun() {
  runAgain.hidden = true;
  const run = {
    mode: 'text', typed: [], line: '', endOfInput: false, presented: 0, module: null,
    stdout: [], stderr: [],
  };
  page.run = run;
  page.runs += 1;
  page.state = 'running';
  terminal.focus();
  try {
    run.module = await createLorquith({
      host: hostFor(run),
      preRun: [(module) => {
        module.FS.init(() => null, consoleWriter(run, run.stdout), consoleWriter(run, run.stderr));
        files.writeInto(module.FS);
      }],
      onExit: () => runEnded(run, ''),
      onAbort: (what) => runEnded(run, `The program stopped: ${what}`),
    });
  } catch (error) {
    runEnded(run, `The program could not start: ${error}`);
  }
}

terminal.onData((data) => {
  const run = page.run;
  if (run && run.mode === 'text') editLine(run, data);
});

document.addEventListener('keydown', (event) => {
  const run = page.run;
  if (!run || run.mode !== 'graphics') return;
  const bytes = keyBytes(event);
  if (bytes === null) return;
  event.preventDefault();
  run.typed.push(...bytes);
});

// A tap on the picture is a key, for screens without a keyboard.
canvas.tabIndex = 0;
canvas.addEventListener('pointerdown', () => {
  const run = page.run;
  if (run && run.mode === 'graphics') run.typed.push(enter);
});

picker.addEventListener('change', async () => {
  await addDroppedOrPicked([...picker.files]);
  picker.value = '';
});

let dragDepth = 0;
window.addEventListener('dragenter', (event) => {
  event.preventDefault();
  dragDepth += 1;
  dropZone.hidden = false;
});
window.addEventListener('dragleave', () => {
  dragDepth = Math.max(0, dragDepth - 1);
  if (dragDepth === 0) dropZone.hidden = true;
});
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => {
  event.preventDefault();
  dragDepth = 0;
  dropZone.hidden = true;
  addDroppedOrPicked([...(event.dataTransfer?.files ?? [])]);
});

window.addEventListener('hashchange', openShareLink);
runAgain.addEventListener('click', startRun);

await loadSamples();
openShareLink();
if (settings.problem) {
  terminal.write(`${settings.problem}\r\n`);
  say(settings.problem, true);
  page.state = 'refused';
} else {
  startRun();
}
