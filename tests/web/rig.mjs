// The browser test rig: the built page on a static server of the test's own,
// the system's chromium driven headless by playwright-core (which downloads
// nothing), and readers for what the page shows.
import { spawnSync } from 'node:child_process';
import { createReadStream, existsSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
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
export async function openPage(browser, url, { query = '', fragment = '' } = {}) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.addInitScript(canvas_reader);
  await page.goto(`${url}${query}${fragment}`);
  await page.waitForFunction(() => window.lorquithPage && window.lorquithPage.state !== 'loading');
  return { page, problems };
}

// The text screen as lines, from xterm's buffer (scrollback included), trailing blanks trimmed.
export async function readTerminalText(page) {
  return page.evaluate(() => {
    const buffer = window.lorquithPage.terminal.buffer.active;
    const lines = [];
    for (let row = 0; row < buffer.length; ++row) lines.push(buffer.getLine(row).translateToString(true));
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

// The native program run headless in folder with the given standard input and settings.
export function runNative(folder, input, environment = {}) {
  const program = process.env.LORQUITH_NATIVE ? resolve(repository, process.env.LORQUITH_NATIVE) : '';
  if (!program || !existsSync(program)) return null;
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

// From the next present on, the canvas after presents first..last (counted from the run's start), as RGBA.
export async function captureCanvasAt(page, first, last) {
  await page.evaluate(([from, to]) => {
    window.capturedPictures = [];
    window.lorquithPage.onPresent = (presented) => {
      if (presented >= from && presented <= to) window.capturedPictures.push(window.canvasAsBase64());
    };
  }, [first, last]);
  return async () => {
    const captured = await page.evaluate(() => window.capturedPictures);
    return captured.map((base64) => Buffer.from(base64, 'base64'));
  };
}
