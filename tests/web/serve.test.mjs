// make web-serve's server (src/web/serve.py): each file with its type, the precompressed
// copy beside it with its Content-Encoding where the request accepts it, nothing outside the folder.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { brotliCompressSync, brotliDecompressSync, gunzipSync, gzipSync } from 'node:zlib';

import { repository } from './rig.mjs';

function get(port, path, headers = {}) {
  return new Promise((done, failed) => {
    const asked = request({ host: '127.0.0.1', port, path, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => done({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    });
    asked.on('error', failed);
    asked.end();
  });
}

describe('the page server', () => {
  let folder;
  let server;
  let port;
  const script = Buffer.from('export const answer = 42;\n'.repeat(40));

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'lorquith-serve-'));
    mkdirSync(join(folder, 'site'));
    writeFileSync(join(folder, 'secret.txt'), 'outside');
    writeFileSync(join(folder, 'site', 'index.html'), '<!doctype html>');
    writeFileSync(join(folder, 'site', 'page.js'), script);
    writeFileSync(join(folder, 'site', 'page.js.gz'), gzipSync(script));
    writeFileSync(join(folder, 'site', 'page.js.br'), brotliCompressSync(script));
    writeFileSync(join(folder, 'site', 'lorquith.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
    server = spawn('python3', [join(repository, 'src/web/serve.py'), join(folder, 'site'), '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    port = await new Promise((done, failed) => {
      server.stdout.on('data', (line) => {
        const found = /127\.0\.0\.1:(\d+)/.exec(String(line));
        if (found) done(Number(found[1]));
      });
      server.on('exit', (status) => failed(new Error(`serve.py ended: ${status}`)));
    });
  });

  after(() => {
    server?.kill();
    rmSync(folder, { recursive: true, force: true });
  });

  const cases = [
    { accept: 'gzip, deflate, br', encoding: 'br', decode: brotliDecompressSync },
    { accept: 'gzip', encoding: 'gzip', decode: gunzipSync },
    { accept: 'br;q=0, gzip;q=0.5', encoding: 'gzip', decode: gunzipSync },
    { accept: '', encoding: undefined, decode: (body) => body },
  ];
  for (const { accept, encoding, decode } of cases) {
    test(`Accept-Encoding "${accept}" is answered with ${encoding ?? 'the file as it is'}`, async () => {
      const answer = await get(port, '/page.js', accept ? { 'Accept-Encoding': accept } : {});
      assert.equal(answer.status, 200);
      assert.equal(answer.headers['content-encoding'], encoding);
      assert.equal(answer.headers['content-type'], 'text/javascript; charset=utf-8');
      assert.equal(answer.headers.vary, 'Accept-Encoding');
      assert.deepEqual(decode(answer.body), script);
    });
  }

  test('the folder gives its index.html, wasm its type, and nothing outside it is served', async () => {
    assert.equal((await get(port, '/')).body.toString(), '<!doctype html>');
    assert.equal((await get(port, '/lorquith.wasm')).headers['content-type'], 'application/wasm');
    for (const path of ['/../secret.txt', '/%2e%2e/secret.txt', '/..%2fsecret.txt', '/missing.js', '/page.js%00']) {
      assert.equal((await get(port, path)).status, 404, path);
    }
  });
});
