// The page in headless chromium: the dialogue on its text screen against the
// native program's standard output for the same files and the same typed name,
// the files it is given (samples, picker, share link), its settings and the picture.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { encodeBase64url } from '../../src/web/share_link.js';
import {
  capturePresents, findChromium, launchBrowser, nativePresentedDigests, openPage, readCanvasRgba, readConsoleBytes,
  readIndexedPngAsRgba, readTerminalText, repository, runNative, sha256, startServer, waitForRunEnd,
  waitForTerminalText, withoutRepeats,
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
      title: 'a share link', typed: 'link.v10', linked: { 'link.v10': cube },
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
        { query: `?LORQUITH_FRAMES=${loop_frames}`, fragment });
      try {
        if (picked) await addThroughPickerAndRunAgain(page, picked);
        const presented = await capturePresents(page);
        await typeName(page, typed);
        await waitForRunEnd(page);
        const shown = await presented();
        context.diagnostic(`${shown.length} pictures presented on the page, ${native?.presented.length} natively`);
        if (native !== null) {
          assert.equal((await readConsoleBytes(page)).toString('latin1'), native.stdout.toString('latin1'));
          // The fade-in's 64 steps, the loop's frames, the fade-out's 64 steps and its black:
          // a file that is not loaded shows an empty scene.
          assert.equal(native.presented.length, 64 + loop_frames + 64 + 1);
          assert.equal(native.recorded.length, loop_frames + 1);
          // The first frame shows only under the fades; each loop frame is presented as recorded.
          assert.ok(inOrderWithin(native.recorded.slice(1), native.presented), 'the loop frames are presented');
          const expected = withoutRepeats(native.presented);
          const distinct = withoutRepeats(shown);
          assert.ok(distinct.length === expected.length && distinct.every((digest, at) => digest === expected[at]),
            firstDifference(distinct, expected));
        }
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
      const box = await page.locator('#picture').boundingBox();
      assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `shown at 4:3, not ${box.width}x${box.height}`);
      assert.equal(await page.$eval('#picture', (canvas) => getComputedStyle(canvas).imageRendering), 'pixelated');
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
});
