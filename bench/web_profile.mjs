// Where an unpaced page frame goes: chromium's sampling profiler (through the DevTools
// protocol) over three seconds of sphere.v10 unpaced, each function's share of the samples
// it was running in itself. The wasm's functions are named where the page was built with
// --profiling-funcs (make profile-web builds such a copy and runs this on it):
//   node bench/web_profile.mjs [PAGE_FOLDER] [OBJECT]
import { findChromium, launchBrowser, openPage, startServer, waitForTerminalText } from '../tests/web/rig.mjs';

const folder = process.argv[2];
const object = process.argv[3] ?? 'sphere.v10';
const shown_functions = 25;

const pause = (ms) => new Promise((done) => setTimeout(done, ms));

// Samples by the function each was taken in.
function selfShares(profile) {
  const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
  const byFunction = new Map();
  for (const id of profile.samples) {
    const frame = nodes.get(id).callFrame;
    const name = frame.functionName || `(anonymous) ${frame.url.split('/').pop()}`;
    byFunction.set(name, (byFunction.get(name) ?? 0) + 1);
  }
  return [...byFunction].sort((a, b) => b[1] - a[1]).map(([name, count]) => [name, count / profile.samples.length]);
}

const server = await startServer(folder);
const browser = await launchBrowser(findChromium());
try {
  const { page } = await openPage(browser, server.url, { query: '?LORQUITH_PACE=off&LORQUITH_FRAMES=2000000' });
  await waitForTerminalText(page, 'Enter the filename');
  const profiler = await page.context().newCDPSession(page);
  await profiler.send('Profiler.enable');
  await profiler.send('Profiler.setSamplingInterval', { interval: 100 });
  await page.keyboard.type(object);
  await page.keyboard.press('Enter');
  // Past the fade-in, into the frame loop.
  await pause(1500);
  await profiler.send('Profiler.start');
  await pause(3000);
  const { profile } = await profiler.send('Profiler.stop');
  console.log(`${object}, unpaced, ${profile.samples.length} samples; share of the time in each function itself:`);
  for (const [name, share] of selfShares(profile).slice(0, shown_functions)) {
    console.log(`${(100 * share).toFixed(1).padStart(6)} %  ${name}`);
  }
} finally {
  await browser.close();
  server.close();
}
