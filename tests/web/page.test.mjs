// The page in headless chromium: the dialogue on its text screen against the
// native program's standard output for the same files and the same typed name,
// the files it is given (samples, picker, share link), its settings and the picture.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { ConsoleLines } from '../../src/web/console_lines.js';
import { shareAddress } from '../../src/web/share_address.js';
import { encodeBase64url } from '../../src/web/share_link.js';
import {
  capturePresents, findChromium, launchBrowser, nativePresentedDigests, openPage, page_root, readCanvasRgba,
  readConsoleBytes, readIndexedPngAsRgba, readPresentDigests, readTerminalText, repository, runNative, sha256,
  startServer, waitForRunEnd, waitForTerminalText, withoutRepeats,
} from './rig.mjs';

const chromium = findChromium();
const skip = chromium ? false : 'chromium is not installed (make test installs it): the page is not tested';
const samples = join(repository, 'objects');
const sample_names = readdirSync(samples).filter((name) => name.endsWith('.v10')).sort();
const quick = '?LORQUITH_FRAMES=2&LORQUITH_PACE=off';
const prompt = 'Enter the filename (filename.v10): ';
const cube = readFileSync(join(samples, 'cube.v10'));

// A folder with the samples and the given extra files, as the page's directory holds them.
function nativeFolder(extra = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'lorquith-web-'));
  for (const name of sample_names) cpSync(join(samples, name), join(folder, name));
  for (const [name, bytes] of Object.entries(extra)) writeFileSync(join(folder, name), bytes);
  return folder;
}

// The same run natively: the program's standard output and the SHA-256 of each frame its
// PNG recording holds, and every picture the run presents (present_dump); null without them.
function nativeRun(typed, extra, frames) {
  const folder = nativeFolder(extra);
  try {
    const recording = join(folder, 'frames');
    const native = runNative(folder, typed, { LORQUITH_FRAMES: String(frames), LORQUITH_RECORD: recording });
    const presented = nativePresentedDigests(folder, typed, frames);
    if (native === null || presented === null) return null;
    assert.equal(native.status, 0, native.stderr.toString());
    const recorded = readdirSync(recording).sort().map((file) => sha256(readIndexedPngAsRgba(join(recording, file))));
    return { stdout: native.stdout, recorded, presented };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Each of wanted is in within, in the same order.
function inOrderWithin(wanted, within) {
  let at = 0;
  return wanted.every((digest) => {
    while (at < within.length && within[at] !== digest) ++at;
    return at++ < within.length;
  });
}

// Where two picture sequences first differ, for the failure message.
function firstDifference(shown, expected) {
  let at = 0;
  while (at < shown.length && at < expected.length && shown[at] === expected[at]) ++at;
  return `the page showed ${shown.length} distinct pictures in a row, the native run ${expected.length}; ` +
    `the first difference is picture ${at + 1}`;
}

// What the page shows beside the picture: the program's words after the name, as the native run wrote them.
function saidAfterPrompt(stdout) {
  const text = stdout.toString('latin1');
  const lines = new ConsoleLines();
  lines.add(Buffer.from(text.slice(text.lastIndexOf(prompt) + prompt.length), 'latin1'));
  return lines.text();
}

// The run the page showed against the native one: the console bytes, every picture in order
// (the fade-in's 64 steps, the loop's frames, the fade-out's 64 steps and its black; a file that
// is not loaded shows an empty scene), and the program's words shown beside the picture.
async function assertRunIsNative(page, native, shown, loopFrames) {
  assert.equal((await readConsoleBytes(page)).toString('latin1'), native.stdout.toString('latin1'));
  assert.equal(native.presented.length, 64 + loopFrames + 64 + 1);
  assert.equal(native.recorded.length, loopFrames + 1);
  // Each frame is presented as recorded: the first under the fade-in's last step, the full palette.
  assert.ok(inOrderWithin(native.recorded, native.presented), 'every frame is presented');
  const expected = withoutRepeats(native.presented);
  const distinct = withoutRepeats(shown);
  assert.ok(distinct.length === expected.length && distinct.every((digest, at) => digest === expected[at]),
    firstDifference(distinct, expected));
  const said = saidAfterPrompt(native.stdout);
  assert.equal(await page.$eval('#program-says', (element) => (element.hidden ? '' : element.textContent)), said);
}

async function typeName(page, name) {
  await waitForTerminalText(page, prompt);
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
}

// Ends the run with an empty name, adds files through the picker and starts the next one.
async function addThroughPickerAndRunAgain(page, extra) {
  await typeName(page, '');
  await waitForRunEnd(page);
  const picked = Object.entries(extra).map(([name, buffer]) => ({ name, mimeType: 'application/octet-stream', buffer }));
  await page.setInputFiles('#file-picker', picked);
  await page.waitForFunction((names) => names.every((name) => window.lorquithPage.files.files.has(name)),
    Object.keys(extra));
  await page.click('#run-again');
  await page.waitForFunction(() => window.lorquithPage.runs === 2 && window.lorquithPage.state === 'running');
}

describe('the page in chromium', { skip }, () => {
  let server;
  let browser;

  before(async () => {
    server = await startServer();
    browser = await launchBrowser(chromium);
  });

  after(async () => {
    await browser?.close();
    server?.close();
  });

  // Each case: how the page is opened and given its files, the name typed, and the files
  // the native program's folder holds beyond the samples. Each run is paced, as a person
  // sees it, and ends by the keyboard's script after loop_frames frames.
  const loop_frames = 12;
  const cases = [
    ...sample_names.map((name) => ({ title: `the bundled ${name}`, typed: name })),
    { title: 'a file added through the picker', typed: 'mine.v10', picked: { 'mine.v10': cube } },
    { title: 'a refused file', typed: 'broken.v10', picked: { 'broken.v10': cube.subarray(0, 37) } },
    { title: 'a name that is not there', typed: 'missing.v10' },
    { title: 'an empty name', typed: '' },
    { title: 'a name longer than the 79 characters kept', typed: `${'a'.repeat(80)}.v10` },
    {
      title: 'a share link, which types its name by itself', typed: 'link.v10', linked: { 'link.v10': cube },
      fragment: `#name=link.v10&v10=${encodeBase64url(cube)}`,
    },
    { title: 'a damaged share link', typed: 'cube.v10', fragment: '#v10=%%%not*base64', damaged: true },
    { title: 'a share link cut short', typed: 'cube.v10', fragment: `#v10=${encodeBase64url(cube).slice(0, 5)}`, damaged: true },
    {
      title: 'a share link whose name asks the terminal for the cursor (C1 CSI 6n)', typed: 'cube.v10',
      fragment: `#name=%C2%9B6n.v10&v10=${encodeBase64url(cube)}`, damaged: true,
    },
  ];

  for (const { title, typed, picked, linked, fragment = '', damaged } of cases) {
    test(`${title}: the dialogue and every picture shown, fades included, are the native run's`, async (context) => {
      const native = nativeRun(`${typed}\n`, { ...picked, ...linked }, loop_frames);
      if (native === null) context.skip('no native programs to compare with (LORQUITH_NATIVE, LORQUITH_PRESENT_DUMP)');
      const { page, problems } = await openPage(browser, server.url,
        { query: `?LORQUITH_FRAMES=${loop_frames}`, fragment, capture: linked !== undefined });
      try {
        if (picked) await addThroughPickerAndRunAgain(page, picked);
        if (linked) {
          // Nothing typed: the link's name appears at the prompt and runs.
          await page.waitForFunction(() => window.lorquithPage.run.mode === 'graphics');
          assert.equal((await readTerminalText(page)).at(-1), `${prompt}${typed}`);
        } else {
          await capturePresents(page);
          await typeName(page, typed);
        }
        await waitForRunEnd(page);
        const shown = await readPresentDigests(page);
        context.diagnostic(`${shown.length} pictures presented on the page, ${native?.presented.length} natively`);
        if (native !== null) await assertRunIsNative(page, native, shown, loop_frames);
        if (damaged) assert.match(await page.textContent('#messages'), /The share link was not opened/);
        assert.deepEqual(problems, []);
      } finally {
        await page.close();
      }
    });
  }

  test('the text screen shows the dialogue with the typed name, and the run can be repeated', async () => {
    const { page } = await openPage(browser, server.url, { query: quick });
    try {
      await typeName(page, 'tetra.v10');
      // The return to text mode clears the screen.
      await waitForRunEnd(page);
      assert.deepEqual(await readTerminalText(page), []);
      await page.click('#run-again');
      await waitForTerminalText(page, prompt);
      const screen = await readTerminalText(page);
      assert.equal(screen[0], 'Lorquith 2');
      assert.ok(screen.some((line) => line.startsWith('cube.v10')), screen.join('\n'));
      assert.equal(screen[screen.length - 1], prompt);
      await page.keyboard.type('tetrx');
      await page.keyboard.press('Backspace');
      await page.keyboard.type('a.v10');
      assert.equal((await readTerminalText(page)).at(-1), `${prompt}tetra.v10`);
    } finally {
      await page.close();
    }
  });

  test('dropped files are added, or refused with a reason, and nothing dropped breaks the page', async () => {
    const { page, problems } = await openPage(browser, server.url, { query: quick });
    try {
      const drop = (files) => page.evaluate(async (list) => {
        const transfer = new DataTransfer();
        for (const [name, size] of list) transfer.items.add(new File([new Uint8Array(size)], name));
        if (list.length === 0) transfer.setData('text/plain', 'not a file');
        window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, cancelable: true }));
        await new Promise((done) => setTimeout(done, 200));
      }, files);
      await drop([['dropped.v10', 3], ['huge.v10', 5 * 1024 * 1024], [`${'n'.repeat(80)}.v10`, 3],
        ['\u001b[2J.v10', 3]]);
      await drop([]);
      const said = await page.textContent('#messages');
      assert.match(said, /Added dropped\.v10 \(3 bytes\)/);
      assert.match(said, /huge\.v10 was not added: it is larger than 4 MiB/);
      assert.match(said, /n{80}\.v10 was not added: the name is 84 bytes long, longer than the 79 the prompt takes/);
      assert.match(said, /\\x1B\[2J\.v10 was not added: the name holds U\+001B, which the listing shows as \\x1B/);
      assert.match(said, /Nothing to add/);
      assert.deepEqual(await page.evaluate(() => [...window.lorquithPage.files.files.keys()].sort()),
        [...sample_names, 'dropped.v10'].sort());
      // Added during the prompt, it is there for the name typed now.
      await typeName(page, 'dropped.v10');
      await waitForRunEnd(page);
      assert.match((await readConsoleBytes(page)).toString(), /Cannot load \.V10 object file dropped\.v10: /);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  });

  test('unpaced, the page keeps taking keys: any key ends the run', async () => {
    const { page, problems } = await openPage(browser, server.url, { query: '?LORQUITH_PACE=off' });
    try {
      await typeName(page, 'sphere.v10');
      await page.waitForFunction(() => window.lorquithPage.run.presented >= 200);
      await page.keyboard.press('x');
      await waitForRunEnd(page);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  });

  test('a setting the native program refuses is refused with its message, and nothing runs', async () => {
    const queries = ['?LORQUITH_PACE=fast', '?LORQUITH_FRAMES=-1', '?LORQUITH_FRAMES=2x',
      '?LORQUITH_FRAMES=9223372036854775808', '?LORQUITH_PACE=%1B]0;PWNED%07%1B[2J'];
    for (const query of queries) {
      const setting = new URLSearchParams(query);
      const native = runNative(samples, '', Object.fromEntries(setting));
      const { page } = await openPage(browser, server.url, { query });
      try {
        assert.equal(await page.evaluate(() => window.lorquithPage.state), 'refused');
        const screen = await readTerminalText(page);
        if (native !== null) {
          assert.equal(native.status, 2);
          assert.deepEqual(screen, [native.stderr.toString().trimEnd()]);
        }
      } finally {
        await page.close();
      }
    }
  });

  test('the canvas is 320x200, shows the turning object at the refresh rate, and ends black', async (context) => {
    const { page, problems } = await openPage(browser, server.url, { query: '?LORQUITH_FRAMES=30' });
    try {
      await page.evaluate(() => {
        window.presentTimes = [];
        window.lorquithPage.onPresent = () => window.presentTimes.push(performance.now());
      });
      assert.deepEqual(await page.evaluate(() => {
        const canvas = document.getElementById('picture');
        return [canvas.width, canvas.height];
      }), [320, 200]);
      await typeName(page, 'cube.v10');
      await page.waitForFunction(() => window.lorquithPage.run.presented >= 80);
      const shown = await readCanvasRgba(page);
      assert.equal(shown.length, 320 * 200 * 4);
      const coloured = shown.filter((value, at) => at % 4 !== 3 && value !== 0).length;
      assert.ok(coloured > 0, 'the object is drawn');
      const box = await page.locator('#screen').boundingBox();
      assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `shown at 4:3, not ${box.width}x${box.height}`);
      const started = Date.now();
      await waitForRunEnd(page);
      const black = await readCanvasRgba(page);
      assert.ok(black.every((value, at) => value === (at % 4 === 3 ? 255 : 0)), 'the fade-out ends on black');
      // 64 steps of the fade-out at 70 Hz and what was left of the 30 frames: not unpaced.
      assert.ok(Date.now() - started > 500);
      // The rate the page presented at, on its own clock: a figure, not a bound.
      const times = await page.evaluate(() => window.presentTimes);
      const gaps = times.slice(1).map((time, at) => time - times[at]);
      const rate = (1000 * gaps.length) / (times.at(-1) - times[0]);
      context.diagnostic(`${times.length} pictures at ${rate.toFixed(3)} Hz, ` +
        `intervals ${Math.min(...gaps).toFixed(1)} to ${Math.max(...gaps).toFixed(1)} ms`);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  });

  // A run the page starts by itself (a tap, a copied link) against the native run of the same name.
  async function assertStartedRunIsNative(page, name, context) {
    const native = nativeRun(`${name}\n`, {}, loop_frames);
    await waitForRunEnd(page);
    const shown = await readPresentDigests(page);
    if (native === null) context.skip('no native programs to compare with');
    else await assertRunIsNative(page, native, shown, loop_frames);
  }

  test('on a phone (390x844, touch) the dialogue fits, nothing overflows, and a tap on a name runs it', async (context) => {
    const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    try {
      const { page, problems } = await openPage(browser, server.url, { query: `?LORQUITH_FRAMES=${loop_frames}`, within: phone });
      await waitForTerminalText(page, prompt);
      const fits = await page.evaluate(() => {
        const inside = (selector) => {
          const box = document.querySelector(selector).getBoundingClientRect();
          return box.left >= 0 && box.right <= window.innerWidth && box.top >= 0 && box.bottom <= window.innerHeight;
        };
        return {
          overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
          terminal: inside('#terminal .xterm-screen'), heading: inside('h1'), about: inside('#about'),
          field: inside('#name-entry'),
        };
      });
      assert.deepEqual(fits, { overflow: 0, terminal: true, heading: true, about: true, field: true });
      // Nor on the narrowest screen the page is made for.
      await page.setViewportSize({ width: 320, height: 568 });
      await page.waitForFunction(() => document.querySelector('#terminal .xterm-screen').getBoundingClientRect().right <= 320);
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 320);
      await page.setViewportSize({ width: 390, height: 844 });
      await page.waitForFunction(() => window.lorquithPage.terminal.options.fontSize >= 7);
      // Every column of the listing is on the screen: the text screen's right edge is inside it.
      const screen = await readTerminalText(page);
      assert.ok(screen.some((line) => line.includes('sphere.v10')), screen.join('\n'));
      await page.evaluate(() => { window.capturingPresents = true; });
      await page.tap('#files button.name >> text=tetra.v10');
      await page.waitForFunction(() => window.lorquithPage.run.mode === 'graphics');
      assert.equal((await readTerminalText(page)).at(-1), `${prompt}tetra.v10`);
      const box = await page.locator('#screen').boundingBox();
      assert.ok(box.x >= 0 && box.x + box.width <= 390, `the picture is inside the screen: ${JSON.stringify(box)}`);
      await assertStartedRunIsNative(page, 'tetra.v10', context);
      // A name typed in the field, as on a phone's keyboard, runs as if typed at the prompt.
      await page.click('#run-again');
      await waitForTerminalText(page, prompt);
      await page.fill('#name-entry', 'cube.v10');
      await page.tap('#name-form button');
      await page.waitForFunction(() => window.lorquithPage.run.mode === 'graphics');
      assert.equal((await readTerminalText(page)).at(-1), `${prompt}cube.v10`);
      // A tap on a name in the program's own listing types it too.
      await waitForRunEnd(page);
      await page.click('#run-again');
      await waitForTerminalText(page, prompt);
      const where = await page.evaluate(() => {
        const buffer = window.lorquithPage.terminal.buffer.active;
        const screenBox = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
        for (let row = 0; row < 25; ++row) {
          const column = buffer.getLine(row).translateToString(true).indexOf('octa.v10');
          if (column >= 0) {
            return { x: screenBox.left + ((column + 2) * screenBox.width) / 80, y: screenBox.top + ((row + 0.5) * screenBox.height) / 25 };
          }
        }
        return null;
      });
      await page.touchscreen.tap(where.x, where.y);
      await page.waitForFunction(() => window.lorquithPage.run.mode === 'graphics');
      assert.equal((await readTerminalText(page)).at(-1), `${prompt}octa.v10`);
      assert.deepEqual(problems, []);
    } finally {
      await phone.close();
    }
  });

  test('the copy control copies a link without the settings, which runs the file in a fresh browser', async (context) => {
    const sharer = await browser.newContext();
    const visitor = await browser.newContext();
    try {
      await sharer.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
      const { page } = await openPage(browser, server.url, { query: '?LORQUITH_PACE=off', within: sharer });
      await page.click('#files li:has-text("octa.v10") button.share');
      await page.waitForFunction(() => document.getElementById('messages').textContent.includes('Copied'));
      const link = await page.evaluate(() => navigator.clipboard.readText());
      const octa = readFileSync(join(samples, 'octa.v10'));
      assert.equal(link, shareAddress(new URL(server.url), 'octa.v10', octa));
      assert.ok(!link.includes('LORQUITH'), link);
      // Asked for, the settings go with it.
      await page.check('#keep-settings');
      await page.click('#files li:has-text("octa.v10") button.share');
      await page.waitForFunction(() => document.getElementById('messages').textContent.match(/Copied/g)?.length === 2);
      assert.match(await page.evaluate(() => navigator.clipboard.readText()), /\?LORQUITH_PACE=off#/);
      // Opened by someone else, it runs with nothing typed (the visitor's own frame count ends it).
      const url = new URL(link);
      const { page: opened, problems } = await openPage(browser, `${url.origin}${url.pathname}`,
        { query: `?LORQUITH_FRAMES=${loop_frames}`, fragment: url.hash, within: visitor, capture: true });
      await opened.waitForFunction(() => window.lorquithPage.run.mode === 'graphics');
      assert.equal((await readTerminalText(opened)).at(-1), `${prompt}octa.v10`);
      await assertStartedRunIsNative(opened, 'octa.v10', context);
      assert.deepEqual(problems, []);
    } finally {
      await sharer.close();
      await visitor.close();
    }
  });

  test('where the clipboard is refused, the link is shown selected', async () => {
    const { page } = await openPage(browser, server.url, { query: quick });
    try {
      await page.evaluate(() => {
        navigator.clipboard.writeText = () => Promise.reject(new DOMException('refused', 'NotAllowedError'));
      });
      await page.click('#files li:has-text("cube.v10") button.share');
      await page.waitForSelector('#share-box:not([hidden])');
      const shown = await page.evaluate(() => {
        const field = document.getElementById('share-link');
        return { value: field.value, selected: field.value.slice(field.selectionStart, field.selectionEnd),
          focused: document.activeElement === field };
      });
      assert.equal(shown.value, shareAddress(new URL(server.url), 'cube.v10', cube));
      assert.deepEqual(shown, { value: shown.value, selected: shown.value, focused: true });
      assert.match(await page.textContent('#messages'), /clipboard was refused/);
    } finally {
      await page.close();
    }
  });

  test('Tab, Shift+Tab and Esc then Tab leave the text screen', async () => {
    const { page } = await openPage(browser, server.url, { query: quick });
    try {
      await waitForTerminalText(page, prompt);
      const inTerminal = () => page.evaluate(() => document.getElementById('terminal').contains(document.activeElement));
      for (const keys of [['Tab'], ['Shift+Tab'], ['Escape', 'Tab']]) {
        await page.click('#terminal');
        assert.ok(await inTerminal());
        for (const key of keys) await page.keyboard.press(key);
        assert.ok(!(await inTerminal()), `${keys.join(' then ')} left the terminal`);
      }
      // The line editor took none of it.
      assert.equal((await readTerminalText(page)).at(-1), prompt);
      assert.match(await page.textContent('body'), /Tab and Shift\+Tab leave the text screen/);
      // Every control has a name.
      const unnamed = await page.evaluate(() => [...document.querySelectorAll('button, input, select')]
        .filter((control) => !control.hidden && !(control.labels?.length || control.getAttribute('aria-label') ||
          control.textContent.trim())).map((control) => control.outerHTML));
      assert.deepEqual(unnamed, []);
      // The console text is mirrored for screen readers.
      assert.match(await page.textContent('#console-mirror'), /7 file\(s\)/);
    } finally {
      await page.close();
    }
  });

  test('opened from disk, the page says in words that it must be served and how', async () => {
    const page = await browser.newPage();
    try {
      await page.goto(`file://${join(page_root, 'index.html')}`);
      assert.ok(await page.isVisible('#from-disk'));
      assert.match(await page.textContent('#from-disk'), /must be served.*make web-serve/s);
      // And no button that does nothing.
      assert.ok(!(await page.isVisible('#controls')) && !(await page.isVisible('#display')));
    } finally {
      await page.close();
    }
  });

  test('integer scale shows each pixel k x k exactly, sharp whole multiples at 4:3, and full screen fills the screen', async () => {
    const desk = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    try {
      const { page } = await openPage(browser, server.url, { query: '?LORQUITH_SCALE=integer&LORQUITH_FRAMES=400', within: desk });
      await typeName(page, 'torus.v10');
      await page.waitForFunction(() => window.lorquithPage.run.presented >= 100);
      // The shown canvas, read at a refresh, against the presented picture enlarged with whole pixels.
      const same = await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => {
        const source = document.getElementById('picture');
        const shownCanvas = document.getElementById('screen');
        const k = shownCanvas.width / 320;
        const picture = source.getContext('2d').getImageData(0, 0, 320, 200).data;
        const shown = shownCanvas.getContext('2d').getImageData(0, 0, shownCanvas.width, shownCanvas.height).data;
        let differing = 0;
        for (let y = 0; y < shownCanvas.height; ++y) {
          for (let x = 0; x < shownCanvas.width; ++x) {
            const from = (Math.floor(y / k) * 320 + Math.floor(x / k)) * 4;
            const to = (y * shownCanvas.width + x) * 4;
            for (let channel = 0; channel < 4; ++channel) if (picture[from + channel] !== shown[to + channel]) ++differing;
          }
        }
        done({ k, height: shownCanvas.height, differing, css: shownCanvas.getBoundingClientRect().width });
      })));
      assert.deepEqual(same, { k: 3, height: 600, differing: 0, css: 960 });
      await page.selectOption('#scale', 'sharp');
      const sharp = await page.evaluate(() => {
        const shownCanvas = document.getElementById('screen');
        const box = shownCanvas.getBoundingClientRect();
        return { across: shownCanvas.width % 320, down: shownCanvas.height % 200, ratio: box.width / box.height };
      });
      assert.equal(sharp.across, 0);
      assert.equal(sharp.down, 0);
      assert.ok(Math.abs(sharp.ratio - 4 / 3) < 0.01, String(sharp.ratio));
      await page.click('#full-screen');
      await page.waitForFunction(() => document.fullscreenElement?.id === 'display');
      // The 4:3 picture as high as the screen (16:10 here), once the page has laid it out.
      const full = await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done({
        picture: document.getElementById('screen').getBoundingClientRect().height,
        screen: document.fullscreenElement.getBoundingClientRect().height,
      }))));
      assert.ok(full.picture >= full.screen - 1, `full screen: ${JSON.stringify(full)}`);
    } finally {
      await desk.close();
    }
  });

  test('each display refresh draws the newest picture at most once', async (context) => {
    const { page, problems } = await openPage(browser, server.url, { query: '?LORQUITH_FRAMES=60' });
    try {
      await typeName(page, 'sphere.v10');
      await waitForRunEnd(page);
      const counts = await page.evaluate(() => ({ refreshes: window.lorquithPage.refreshes,
        drawn: window.lorquithPage.drawn, presented: window.lorquithPage.run.presented }));
      assert.ok(counts.drawn <= counts.refreshes && counts.drawn <= counts.presented, JSON.stringify(counts));
      context.diagnostic(`${counts.presented} pictures presented, ${counts.drawn} drawn at ${counts.refreshes} refreshes`);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  });
});
