// The viewer's page: the text screen, the graphics screen, the keyboard, the
// files of the viewer's directory and the runs of the program.
import { Terminal } from './vendor/xterm.mjs';
import createLorquith from './lorquith.js';
import { ConsoleLines } from './console_lines.js';
import { FileStore, fileNameProblem, largest_added_bytes } from './file_store.js';
import { pictureToRgba, picture_height, picture_width } from './picture.js';
import { pictureLayout } from './picture_layout.js';
import { shown } from './printable_text.js';
import { shareAddress } from './share_address.js';
import { decodeBase64url, largest_shared_bytes, readShareFragment } from './share_link.js';
import { readSettings } from './url_settings.js';

const no_byte = -1;
const end_of_input = -2;
const longest_line = 4095;  // as a terminal's line editor
const enter = 13;
// The text screen's font follows the width it has, up to this size in CSS pixels.
const largest_font_px = 18;
const mirrored_lines = 40;

const display = document.getElementById('display');
// The picture as presented, 320x200, and the canvas that shows it, drawn at the display's refresh.
const canvas = document.getElementById('picture');
const context = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
const picture = context.createImageData(picture_width, picture_height);
const screen = document.getElementById('screen');
const screenContext = screen.getContext('2d', { alpha: false });
const messages = document.getElementById('messages');
const programSays = document.getElementById('program-says');
const consoleMirror = document.getElementById('console-mirror');
const fileList = document.getElementById('files');
const picker = document.getElementById('file-picker');
const dropZone = document.getElementById('drop-zone');
const runAgain = document.getElementById('run-again');
const fullScreen = document.getElementById('full-screen');
const scaleChoice = document.getElementById('scale');
const nameForm = document.getElementById('name-form');
const nameEntry = document.getElementById('name-entry');
const shareBox = document.getElementById('share-box');
const shareLink = document.getElementById('share-link');
const keepSettingsBox = document.getElementById('keep-settings-box');
const keepSettings = document.getElementById('keep-settings');

const terminal = new Terminal({ cols: 80, rows: 25, convertEol: true, cursorBlink: true, fontFamily: 'monospace' });
terminal.open(document.getElementById('terminal'));
// Tab is left to the browser, so the keyboard can leave the text screen (the line editor ignores it).
terminal.attachCustomKeyEventHandler((event) => event.key !== 'Tab');

// The names of the program's listing on the text screen are links that type them at the prompt.
// Only plain ASCII names: one character is one cell, so a match's columns are its cells.
terminal.registerLinkProvider({
  provideLinks(lineNumber, callback) {
    const line = terminal.buffer.active.getLine(lineNumber - 1)?.translateToString(true) ?? '';
    const links = [];
    for (const [name] of files.entries()) {
      if (!/^[\x21-\x7e]+$/.test(name)) continue;
      for (let at = line.indexOf(name); at >= 0; at = line.indexOf(name, at + 1)) {
        const before = at === 0 ? ' ' : line[at - 1];
        const after = line[at + name.length] ?? ' ';
        if (before !== ' ' || after !== ' ') continue;
        links.push({
          range: { start: { x: at + 1, y: lineNumber }, end: { x: at + name.length, y: lineNumber } },
          text: name,
          activate: () => typeName(name),
        });
      }
    }
    callback(links.length > 0 ? links : undefined);
  },
});

const settings = readSettings(location.search);
const files = new FileStore();
const encoder = new TextEncoder();
const page = {
  state: 'loading', runs: 0, run: null, terminal, files, onPresent: null,
  scale: settings.scale, pendingName: null, refreshes: 0, drawn: 0, refreshMs: 1000 / 60,
};
window.lorquithPage = page;

// text: the page's own words, with anything from outside already through shown().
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
    const nameButton = document.createElement('button');
    nameButton.type = 'button';
    nameButton.className = 'name';
    nameButton.textContent = shown(name);
    nameButton.setAttribute('aria-label', `Run ${shown(name)}`);
    nameButton.addEventListener('click', () => typeName(name));
    const size = document.createElement('span');
    size.className = 'size';
    size.textContent = `${bytes.length} bytes`;
    item.append(nameButton, size);
    if (bytes.length <= largest_shared_bytes) {
      const share = document.createElement('button');
      share.type = 'button';
      share.className = 'share';
      share.textContent = 'Copy link';
      share.setAttribute('aria-label', `Copy a link that runs ${shown(name)}`);
      share.addEventListener('click', () => copyShareLink(name, bytes));
      item.append(share);
    }
    fileList.append(item);
  }
}

async function copyShareLink(name, bytes) {
  const link = shareAddress(location, name, bytes, keepSettings.checked);
  try {
    await navigator.clipboard.writeText(link);
    shareBox.hidden = true;
    say(`Copied a link that runs ${shown(name)}: paste it to share the file.`);
  } catch {
    // No clipboard (refused, or not a secure page): the link to copy by hand.
    shareLink.value = link;
    shareBox.hidden = false;
    shareLink.focus();
    shareLink.select();
    say(`The clipboard was refused: the link that runs ${shown(name)} is selected below.`, true);
  }
}

// Types a name at the program's prompt as if typed, and Enter; after a run, starts the next one for it.
function typeName(name) {
  const run = page.run;
  if (run && run.mode === 'text' && run.asking) {
    editLine(run, `${'\x7f'.repeat([...run.line].length)}${name}\r`);
  } else if (run && run.mode === 'graphics') {
    say('The object is showing: a key or a tap on it ends the show first.');
  } else if (page.state !== 'refused') {
    page.pendingName = name;
    if (page.state === 'ended') startRun();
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
    else say(`Added ${shown(file.name)} (${file.size} bytes).`);
  }
  showFiles();
}

function openShareLink() {
  const shared = readShareFragment(location.hash, fileNameProblem);
  if (shared.problem) {
    say(`The share link was not opened: ${shared.problem}.`, true);
  } else if (shared.file) {
    const problem = addFile(shared.file.name, shared.file.bytes);
    if (problem) {
      say(`The share link was not opened: ${problem}.`, true);
    } else {
      say(`Opened ${shown(shared.file.name)} (${shared.file.bytes.length} bytes) from the link.`);
      typeName(shared.file.name);
    }
  }
  showFiles();
}

// All samples in one file: [[name, base64url of the bytes], ...].
async function loadSamples() {
  try {
    const response = await fetch('samples.json');
    if (!response.ok) throw new Error(response.statusText);
    for (const [name, data] of await response.json()) {
      const bytes = decodeBase64url(data);
      if (bytes === null) throw new Error(`${name} is damaged`);
      files.add(name, bytes);
    }
  } catch (error) {
    say(`The bundled samples could not be loaded (${shown(error.message)}).`, true);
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
      run.asking = false;
      run.handedOver = true;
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

// The program's words once the name is handed over (a file that failed, what it says
// while the picture is up) stay shown beside the picture until the next run.
function showWhatTheProgramSaid(run) {
  const text = run.said.text();
  if (text === programSays.textContent && programSays.hidden === (text === '')) return;
  programSays.textContent = text;
  programSays.hidden = text === '';
  if (run.mode === 'graphics') showPicture();
}

// The picture laid out with the room it has, and scrolled to where it and the words under it are seen.
function showPicture() {
  layOut();
  const bottom = (programSays.hidden ? display : programSays).getBoundingClientRect().bottom;
  if (bottom > window.innerHeight) display.scrollIntoView({ block: 'start' });
}

function mirror(bytes) {
  page.mirrored.add(bytes);
  const { lines } = page.mirrored;
  while (consoleMirror.childElementCount < lines.length) {
    const line = document.createElement('div');
    line.textContent = lines[consoleMirror.childElementCount];
    consoleMirror.append(line);
  }
  while (consoleMirror.childElementCount > mirrored_lines) {
    consoleMirror.firstElementChild.remove();
    lines.shift();
  }
}

function consoleWriter(run, log) {
  let pending = [];
  return (byte) => {
    if (byte === null || byte === undefined) return;
    log.push(byte);
    if (pending.length === 0) {
      queueMicrotask(() => {
        const bytes = Uint8Array.from(pending);
        pending = [];
        terminal.write(bytes);
        mirror(bytes);
        if (run.handedOver) {
          run.said.add(bytes);
          if (run.mode !== 'text') showWhatTheProgramSaid(run);
        }
      });
    }
    pending.push(byte);
  };
}

function clearMirror() {
  page.mirrored = new ConsoleLines();
  consoleMirror.replaceChildren();
}
clearMirror();

// The room the picture has, in CSS pixels: the whole screen when full, else the page's
// width and the window's height but for the line of text under it.
function pictureRoom() {
  if (document.fullscreenElement === display) return [display.clientWidth, display.clientHeight];
  const width = document.documentElement.clientWidth - 16;
  const below = programSays.hidden ? 0 : programSays.offsetHeight + 8;
  return [width, window.innerHeight - 16 - below];
}

function layOut() {
  const ratio = window.devicePixelRatio || 1;
  const [roomWidth, roomHeight] = pictureRoom();
  const layout = pictureLayout(page.scale, roomWidth * ratio, roomHeight * ratio);
  if (screen.width !== layout.canvasWidth || screen.height !== layout.canvasHeight) {
    screen.width = layout.canvasWidth;
    screen.height = layout.canvasHeight;
    page.pictureWaiting = true;
  }
  screen.style.width = `${layout.width / ratio}px`;
  screen.style.height = `${layout.height / ratio}px`;
  screen.classList.toggle('integer', page.scale === 'integer');
  fitTerminal();
}

// 80 columns in the width there is: the font follows it.
function fitTerminal() {
  const screenElement = terminal.element?.querySelector('.xterm-screen');
  if (!screenElement || display.className !== 'text-mode') return;
  const room = document.documentElement.clientWidth - 16 - 4;
  for (let attempt = 0; attempt < 3; ++attempt) {
    const width = screenElement.getBoundingClientRect().width;
    if (width <= 0) return;
    const size = terminal.options.fontSize;
    const wanted = Math.min(largest_font_px, Math.floor(((size * room) / width) * 4) / 4);
    if (wanted === size || (width <= room && wanted > size && size === largest_font_px)) return;
    terminal.options.fontSize = Math.max(4, wanted);
  }
}

// At each display refresh, the newest presented picture, once.
function drawAtRefresh(time) {
  if (page.lastRefresh !== undefined) {
    page.refreshMs = page.refreshMs * 0.9 + Math.min(100, time - page.lastRefresh) * 0.1;
  }
  page.lastRefresh = time;
  page.refreshes += 1;
  if (page.pictureWaiting) {
    page.pictureWaiting = false;
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(canvas, 0, 0, screen.width, screen.height);
    page.drawn += 1;
  }
  requestAnimationFrame(drawAtRefresh);
}
requestAnimationFrame(drawAtRefresh);

function hostFor(run) {
  return {
    graphicsBegan() {
      run.mode = 'graphics';
      // A line half typed is there for the key reads, as when a terminal goes raw.
      run.typed.push(...encoder.encode(run.line));
      run.line = '';
      run.asking = false;
      run.handedOver = true;
      display.className = 'graphics-mode';
      showWhatTheProgramSaid(run);
      showPicture();
      if (!document.getElementById('controls').contains(document.activeElement)) screen.focus({ preventScroll: true });
    },
    graphicsEnded() {
      run.mode = 'text';
      display.className = 'text-mode';
      if (!document.getElementById('controls').contains(document.activeElement)) terminal.focus();
    },
    textModeSet() {
      terminal.write('\x1b[H\x1b[2J\x1b[3J');
      clearMirror();
    },
    present(indices, colours) {
      pictureToRgba(indices, colours, picture.data);
      context.putImageData(picture, 0, 0);
      page.pictureWaiting = true;
      run.presented += 1;
      if (page.onPresent) page.onPresent(run.presented);
    },
    // Unpaced, the program gives the browser a turn once a display refresh.
    turnDue() {
      const now = performance.now();
      if (now - run.lastTurn < page.refreshMs) return false;
      run.lastTurn = now;
      return true;
    },
    takeKey() {
      return run.typed.length > 0 ? run.typed.shift() : no_byte;
    },
    takeLineByte() {
      if (run.typed.length > 0) return run.typed.shift();
      if (!run.asking) {
        run.asking = true;
        // A name waiting to be typed (a share link, a tap) is typed once the prompt is on the screen.
        if (page.pendingName !== null) {
          const name = page.pendingName;
          page.pendingName = null;
          setTimeout(() => typeName(name), 0);
        }
      }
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
  showWhatTheProgramSaid(run);
  fitTerminal();
  if (why) say(shown(why), true);
  page.state = 'ended';
  runAgain.hidden = false;
  runAgain.focus();
}

async function startRun() {
  runAgain.hidden = true;
  const run = {
    mode: 'text', typed: [], line: '', endOfInput: false, presented: 0, module: null,
    stdout: [], stderr: [], asking: false, handedOver: false, said: new ConsoleLines(), lastTurn: 0,
  };
  programSays.hidden = true;
  programSays.textContent = '';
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

// In graphics mode a key goes to the program, but not one meant for a control, nor Tab,
// which moves between the controls.
document.addEventListener('keydown', (event) => {
  const run = page.run;
  if (!run || run.mode !== 'graphics' || event.key === 'Tab') return;
  if (document.getElementById('controls').contains(event.target)) return;
  const bytes = keyBytes(event);
  if (bytes === null) return;
  event.preventDefault();
  run.typed.push(...bytes);
});

// A tap on the picture is a key, for screens without a keyboard.
screen.tabIndex = 0;
screen.addEventListener('pointerdown', () => {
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

// A name typed in a field, for phones: handed to the prompt as if typed there.
nameForm.addEventListener('submit', (event) => {
  event.preventDefault();
  typeName(nameEntry.value);
  nameEntry.value = '';
});

if (document.fullscreenEnabled) {
  fullScreen.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else display.requestFullscreen().catch(() => say('The browser refused full screen.', true));
  });
} else {
  fullScreen.hidden = true;
}
scaleChoice.value = page.scale;
scaleChoice.addEventListener('change', () => {
  page.scale = scaleChoice.value;
  layOut();
});
keepSettingsBox.hidden = location.search === '';
window.addEventListener('resize', layOut);
document.addEventListener('fullscreenchange', layOut);
layOut();

await loadSamples();
openShareLink();
if (settings.problem) {
  terminal.write(`${settings.problem}\r\n`);
  say(settings.problem, true);
  page.state = 'refused';
} else {
  startRun();
}
