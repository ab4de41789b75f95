// Unpaced frames a second: the page in headless chromium against the native program in a
// window (Xvfb when there is no display), on the same machine in the same run. Each side runs
// twice with different LORQUITH_FRAMES; the extra frames over the extra time is the rate, so
// the start, the fades and the end cancel out. A benchmark, not a test:
//   node bench/web_unpaced.mjs [NATIVE_PROGRAM] [OBJECT]   (make bench-web)
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

import {
  findChromium, launchBrowser, openPage, repository, startServer, waitForRunEnd, waitForTerminalText,
} from '../tests/web/rig.mjs';

const native = resolve(process.argv[2] ?? join(repository, 'build/lorquith'));
const object = process.argv[3] ?? 'sphere.v10';
const page_frames = [2000, 62000];
const native_frames = [2000, 402000];

async function pageSeconds(browser, url, frames) {
  const { page } = await openPage(browser, url, { query: `?LORQUITH_PACE=off&LORQUITH_FRAMES=${frames}` });
  try {
    await waitForTerminalText(page, 'Enter the filename');
    const started = await page.evaluate(() => performance.now());
    await page.keyboard.type(object);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.lorquithPage.state === 'ended', null, { timeout: 300_000 });
    return ((await page.evaluate(() => performance.now())) - started) / 1000;
  } finally {
    await page.close();
  }
}

function nativeSeconds(frames) {
  const display = process.env.DISPLAY ? [] : ['xvfb-run', '-a'];
  const command = [...display, native];
  const started = process.hrtime.bigint();
  const result = spawnSync(command[0], command.slice(1), {
    cwd: join(repository, 'objects'), input: `${object}\n`, timeout: 300_000,
    env: { ...process.env, LORQUITH_DISPLAY: 'window', LORQUITH_PACE: 'off', LORQUITH_FRAMES: String(frames) },
  });
  if (result.status !== 0) throw new Error(`${native}: status ${result.status}: ${result.stderr}`);
  return Number(process.hrtime.bigint() - started) / 1e9;
}

function rate(frames, seconds) {
  return (frames[1] - frames[0]) / (seconds[1] - seconds[0]);
}

const processor = (/^model name\s*:\s*(.*)$/m.exec(readFileSync('/proc/cpuinfo', 'utf8')) ?? [])[1] ?? 'unknown';
const server = await startServer();
const browser = await launchBrowser(findChromium());
try {
  const pageTimes = [];
  for (const frames of page_frames) pageTimes.push(await pageSeconds(browser, server.url, frames));
  const nativeTimes = native_frames.map(nativeSeconds);
  const [onPage, natively] = [rate(page_frames, pageTimes), rate(native_frames, nativeTimes)];
  console.log(`${object}, unpaced, ${processor}`);
  console.log(`page (chromium ${browser.version()}): ${Math.round(onPage)} frames a second`);
  console.log(`native program (window): ${Math.round(natively)} frames a second`);
  console.log(`page / native: ${(onPage / natively).toFixed(2)}`);
} finally {
  await browser.close();
  server.close();
}
