// The browser test rig: the built page on a static server of the test's own,
// the system's chromium driven headless by playwright-core (which downloads
// nothing), and readers for what the page shows.
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { createReadStream, existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

import { pictureToRgba } from '../../src/web/picture.js';

const require = createRequire(new URL('../../src/web/package.json', import.meta.url));
const { chromium } = require('playwright-core');

export const repository = fileURLToPath(new URL('../..', import.meta.url));
export const page_root = join(repository, 'build-web');

const chromium_names = ['chromium', 'chromium-browser'];

// The chromium on PATH, or '' when the machine has none.
export function findChromium() {
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of chromium_names) {
      const candidate = join(folder, name);
      if (existsSync(candidate) && statSync(candidate).isFile()) return candidate;
    }
  }
  return '';
}

const content_types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.json': 'application/json', '.v10': 'application/octet-stream',
};

// Serves root on 127.0.0.1 on a free port; nothing outside root is reachable.
export async function startServer(root = page_root) {
  const base = resolve(root);
  const server = createServer((request, response) => {
    let path;
    try {
      path = resolve(base, '.' + decodeURIComponent(new URL(request.url, 'http://host').pathname));
    } catch {
      path = '';
    }
    if (path.endsWith(sep) || path === base) path = join(path, 'index.html');
    if (!path.startsWith(base + sep) || !existsSync(path) || !statSync(path).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': content_types[extname(path)] ?? 'application/octet-stream' });
    createReadStream(path).pipe(response);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

const chromium_flags = [
  '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

export async function launchBrowser(executablePath) {
  const asRoot = process.getuid?.() === 0;
  return chromium.launch({
    executablePath,
    headless: true,
    args: chromium_flags,
    // playwright adds --no-sandbox whenever the sandbox is off: only root needs it.
    chromiumSandbox: !asRoot,
  });
}

// Opens the page with the given query and fragment and waits until it has started a run (or refused to).
// within: a browser context (a viewport, touch) instead of a new page of the browser's own.
// capture: every present captured from the start (a run that starts by itself).
export async function openPage(browser, url, { query = '', fragment = '', within = null, capture = false } = {}) {
  const page = await (within ?? browser).newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.addInitScript(canvas_reader);
  await page.addInitScript(present_capture);
  if (capture) await page.addInitScript(() => { window.capturingPresents = true; });
  await page.goto(`${url}${query}${fragment}`);
  await page.waitForFunction(() => window.lorquithPage && window.lorquithPage.state !== 'loading');
  return { page, problems };
}

// In the page, from its start: once capturingPresents is set, the canvas as each present leaves it.
function present_capture() {
  window.presentedPictures = [];
  let lorquithPage;
  Object.defineProperty(window, 'lorquithPage', {
    configurable: true,
    get: () => lorquithPage,
    set: (value) => {
      lorquithPage = value;
      lorquithPage.onPresent = () => {
        if (!window.capturingPresents) return;
        const canvas = document.getElementById('picture');
        window.presentedPictures.push(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
      };
    },
  });
}

// The text screen as lines, from xterm's buffer (scrollback included), trailing blanks trimmed.
export async function readTerminalText(page) {
  return page.evaluate(() => {
    const buffer = window.lorquithPage.terminal.buffer.active;
    const lines = [];
    // A line the screen wrapped is one line, its blanks at the wrap kept.
    for (let row = 0; row < buffer.length; ++row) {
      const line = buffer.getLine(row);
      const text = line.translateToString(!buffer.getLine(row + 1)?.isWrapped);
      if (line.isWrapped && lines.length > 0) lines[lines.length - 1] += text;
      else lines.push(text);
    }
    while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
    return lines;
  });
}

export async function waitForTerminalText(page, text) {
  await page.waitForFunction((wanted) => {
    const buffer = window.lorquithPage.terminal.buffer.active;
    let all = '';
    for (let row = 0; row < buffer.length; ++row) all += buffer.getLine(row).translateToString(true) + '\n';
    return all.includes(wanted);
  }, text);
}

// What the program wrote to its standard output so far, as bytes.
export async function readConsoleBytes(page) {
  return Buffer.from(await page.evaluate(() => window.lorquithPage.run.stdout));
}

export async function waitForRunEnd(page) {
  await page.waitForFunction(() => window.lorquithPage.state === 'ended', null, { timeout: 60_000 });
}

// In the page: the canvas's pixels as base64, for the readers below.
function canvas_reader() {
  window.canvasAsBase64 = () => {
    const canvas = document.getElementById('picture');
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return btoa(binary);
  };
}

// The canvas read back: 320 x 200 RGBA, 256000 bytes, rows top first.
export async function readCanvasRgba(page) {
  return Buffer.from(await page.evaluate(() => window.canvasAsBase64()), 'base64');
}

// A native program named by an environment variable (make test-web sets them), or '' when there is none.
function nativeProgram(variable) {
  const program = process.env[variable] ? resolve(repository, process.env[variable]) : '';
  return program && existsSync(program) ? program : '';
}

// The native program run headless in folder with the given standard input and settings.
export function runNative(folder, input, environment = {}) {
  const program = nativeProgram('LORQUITH_NATIVE');
  if (!program) return null;
  const result = spawnSync(program, [], {
    cwd: folder, input, timeout: 60_000,
    env: { PATH: process.env.PATH, LORQUITH_DISPLAY: 'none', ...environment },
  });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

// One 8-bit indexed PNG of the native recorder, as the RGBA pixels its palette gives.
export function readIndexedPngAsRgba(path) {
  const file = readFileSync(path);
  let width = 0;
  let height = 0;
  let palette = null;
  const compressed = [];
  for (let at = 8; at < file.length;) {
    const length = file.readUInt32BE(at);
    const type = file.toString('latin1', at + 4, at + 8);
    const data = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 3 || data[12] !== 0) throw new Error(`${path}: not 8-bit indexed`);
    } else if (type === 'PLTE') {
      palette = new Uint8Array(768);
      palette.set(data.subarray(0, 768));
    } else if (type === 'IDAT') {
      compressed.push(data);
    }
    at += 12 + length;
  }
  const rows = inflateSync(Buffer.concat(compressed));
  const indices = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = rows[y * (width + 1)];
    const row = rows.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    const above = y > 0 ? indices.subarray((y - 1) * width, y * width) : new Uint8Array(width);
    const out = indices.subarray(y * width, (y + 1) * width);
    for (let x = 0; x < width; ++x) {
      const left = x > 0 ? out[x - 1] : 0;
      const upperLeft = x > 0 ? above[x - 1] : 0;
      out[x] = (row[x] + unfilter(filter, left, above[x], upperLeft)) & 0xff;
    }
  }
  return Buffer.from(pictureToRgba(indices, palette, new Uint8Array(width * height * 4)));
}

function unfilter(filter, left, up, upperLeft) {
  switch (filter) {
    case 0: return 0;
    case 1: return left;
    case 2: return up;
    case 3: return (left + up) >> 1;
    case 4: {
      const estimate = left + up - upperLeft;
      const [a, b, c] = [Math.abs(estimate - left), Math.abs(estimate - up), Math.abs(estimate - upperLeft)];
      return a <= b && a <= c ? left : b <= c ? up : upperLeft;
    }
    default: throw new Error(`PNG filter ${filter}`);
  }
}

const picture_bytes = 64000 + 768;

export function sha256(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

// Every picture the same run presents natively, headless (the fades included), as
// the SHA-256 of its RGBA; null when there is no present_dump to run.
export function nativePresentedDigests(folder, input, frames) {
  const program = nativeProgram('LORQUITH_PRESENT_DUMP');
  if (!program) return null;
  const scratch = mkdtempSync(join(tmpdir(), 'lorquith-presents-'));
  try {
    const dump = join(scratch, 'presents');
    const result = spawnSync(program, [dump, String(frames)], { cwd: folder, input, timeout: 60_000 });
    if (result.status !== 0) throw new Error(`present_dump: status ${result.status}: ${result.stderr}`);
    const pictures = readFileSync(dump);
    if (pictures.length % picture_bytes !== 0) throw new Error(`present_dump wrote ${pictures.length} bytes`);
    const rgba = new Uint8Array(320 * 200 * 4);
    const digests = [];
    for (let at = 0; at < pictures.length; at += picture_bytes) {
      const indices = pictures.subarray(at, at + 64000);
      const colours = pictures.subarray(at + 64000, at + picture_bytes);
      digests.push(sha256(pictureToRgba(indices, colours, rgba)));
    }
    return digests;
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

// From now on, the canvas as each present leaves it, read back whole. The returned
// function gives the SHA-256 of each picture's RGBA, in the order they were presented.
export async function capturePresents(page) {
  await page.evaluate(() => {
    window.presentedPictures = [];
    window.capturingPresents = true;
  });
  return () => readPresentDigests(page);
}

// The pictures captured so far (capturePresents, or capturingPresents set before the page started).
export function readPresentDigests(page) {
  return page.evaluate(async () => {
    const digests = [];
    for (const picture of window.presentedPictures) {
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', picture));
      digests.push([...digest].map((byte) => byte.toString(16).padStart(2, '0')).join(''));
    }
    return digests;
  });
}

// A sequence of pictures with each run of equal ones as one: a picture the page
// shows for more refreshes than the native run (a late timer) is still the same picture.
export function withoutRepeats(digests) {
  return digests.filter((digest, at) => at === 0 || digest !== digests[at - 1]);
}
