// The page's pieces that need no browser: settings, share links, file names, pictures.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { caseText, readCaseTable } from './case_table.mjs';
import { FileStore, fileNameProblem, largest_added_bytes } from '../../src/web/file_store.js';
import { ConsoleLines } from '../../src/web/console_lines.js';
import { pictureToRgba } from '../../src/web/picture.js';
import { pictureLayout } from '../../src/web/picture_layout.js';
import { shareAddress } from '../../src/web/share_address.js';
import {
  decodeBase64url, default_shared_name, encodeBase64url, largest_shared_bytes, readShareFragment, shareFragment,
} from '../../src/web/share_link.js';
import { printable, shown, shown_text_default_most } from '../../src/web/printable_text.js';
import { readSettings } from '../../src/web/url_settings.js';

// Bytes as a string of code points, or null where they are not well-formed UTF-8.
function asText(bytes) {
  try {
    return caseText(bytes);
  } catch {
    return null;
  }
}

describe('the escaping, as the native program escapes', () => {
  for (const [what, from, most, expected] of readCaseTable('printable_cases.tsv')) {
    test(caseText(what), () => {
      const mostBytes = most.length === 0 ? shown_text_default_most : Number(caseText(most));
      const text = asText(from);
      assert.equal(most.length === 0 ? shown(from) : shown(from, mostBytes), caseText(expected));
      if (text !== null) assert.equal(shown(text, mostBytes), caseText(expected));
      if (from.length <= mostBytes) {
        assert.equal(printable(from), caseText(expected));
        if (text !== null) assert.equal(printable(text), caseText(expected));
      }
    });
  }

  test('a lone surrogate shows as the bytes of its code unit, which are no UTF-8', () => {
    assert.equal(printable('a\ud800b'), 'a\\xED\\xA0\\x80b');
    assert.equal(printable('\udfff'), '\\xED\\xBF\\xBF');
    assert.equal(printable('\ud83d\ude00'), '\u{1F600}');
  });
});

describe('settings from the query', () => {
  const cases = [
    ['', { framesUntilKey: -1, pace: 'refresh', scale: 'sharp', problem: '' }],
    ['?LORQUITH_FRAMES=&LORQUITH_PACE=', { framesUntilKey: -1, pace: 'refresh', scale: 'sharp', problem: '' }],
    ['?LORQUITH_FRAMES=0', { framesUntilKey: 0, pace: 'refresh', scale: 'sharp', problem: '' }],
    ['?LORQUITH_FRAMES=+12', { framesUntilKey: 12, pace: 'refresh', scale: 'sharp', problem: '' }],
    ['?LORQUITH_FRAMES=%2012', { framesUntilKey: 12, pace: 'refresh', scale: 'sharp', problem: '' }],
    ['?LORQUITH_FRAMES=9223372036854775807', { framesUntilKey: Number.MAX_SAFE_INTEGER, pace: 'refresh', scale: 'sharp', problem: '' }],
    ['?LORQUITH_PACE=off', { framesUntilKey: -1, pace: 'off', scale: 'sharp', problem: '' }],
    ['?LORQUITH_PACE=refresh&LORQUITH_FRAMES=3', { framesUntilKey: 3, pace: 'refresh', scale: 'sharp', problem: '' }],
  ];
  for (const [query, expected] of cases) {
    test(`"${query}" is read`, () => assert.deepEqual(readSettings(query), expected));
  }

  // The table every host's reader is tested with; a value that is no UTF-8 cannot come in a query.
  const page_reads = ['LORQUITH_PACE', 'LORQUITH_SCALE', 'LORQUITH_FRAMES'];
  for (const [variableField, valueField, reading, message] of readCaseTable('settings_cases.tsv')) {
    const variable = caseText(variableField);
    const value = asText(valueField);
    if (value === null) continue;
    const query = `?${new URLSearchParams([[variable, value]])}`;
    test(`${variable}=${shown(value, 40)} as every host reads it`, () => {
      const read = readSettings(query);
      if (!page_reads.includes(variable)) {
        assert.deepEqual(read, { framesUntilKey: -1, pace: 'refresh', scale: 'sharp', problem: '' });
      } else if (message.length > 0) {
        assert.equal(read.problem, caseText(message));
      } else if (variable === 'LORQUITH_PACE') {
        const expected = caseText(reading);
        assert.deepEqual(read, { framesUntilKey: -1, pace: expected === 'unset' ? 'refresh' : expected, scale: 'sharp', problem: '' });
      } else if (variable === 'LORQUITH_SCALE') {
        const expected = caseText(reading);
        assert.deepEqual(read, { framesUntilKey: -1, pace: 'refresh', scale: expected === 'unset' ? 'sharp' : expected, problem: '' });
      } else {
        const expected = caseText(reading);
        const frames = expected === 'unset' ? -1 : Math.min(Number(expected), Number.MAX_SAFE_INTEGER);
        assert.deepEqual(read, { framesUntilKey: frames, pace: 'refresh', scale: 'sharp', problem: '' });
      }
    });
  }

  test('the first bad setting in the native order is the one refused', () => {
    assert.equal(readSettings('?LORQUITH_FRAMES=ten&LORQUITH_PACE=fast').problem,
      'lorquith: LORQUITH_PACE=fast: expected refresh or off');
  });

  test('a NUL in a query, which no environment holds, is shown escaped', () => {
    assert.equal(readSettings('?LORQUITH_PACE=%00off').problem, 'lorquith: LORQUITH_PACE=\\x00off: expected refresh or off');
  });
});

describe('share links', () => {
  const noNameProblem = () => '';

  test('every byte value survives the round trip, with and without a name', () => {
    const bytes = Uint8Array.from({ length: 515 }, (_, i) => (i * 7) & 0xff);
    for (const name of [default_shared_name, 'my cube & co.v10']) {
      const { file } = readShareFragment(shareFragment(name, bytes), fileNameProblem);
      assert.equal(file.name, name);
      assert.deepEqual(file.bytes, bytes);
    }
  });

  test('padding is accepted and not required; lengths 0 to 4 decode', () => {
    for (let length = 0; length <= 4; ++length) {
      const bytes = Uint8Array.from({ length }, (_, i) => 250 + i);
      const text = encodeBase64url(bytes);
      assert.doesNotMatch(text, /[=+/]/);
      assert.deepEqual(decodeBase64url(text), bytes);
      assert.deepEqual(decodeBase64url(text + '='.repeat((4 - (text.length % 4)) % 4)), bytes);
    }
  });

  const damaged = [
    ['#v10=abc*', /not base64url/],
    ['#v10=a', /not base64url/],
    ['#v10=ab+c', /not base64url/],
    ['#v10=ab/c', /not base64url/],
    ['#v10=%E0%A4%A', /not base64url/],
    [`#v10=${'A'.repeat(Math.ceil((largest_shared_bytes * 4) / 3) + 8)}`, /larger than/],
    ['#name=..&v10=AAAA', /file name "\.\." names a directory/],
    ['#name=a/b.v10&v10=AAAA', /file name holds a "\/"/],
    ['#name=%1B%5B2J.v10&v10=AAAA', /file name holds U\+001B, which the listing shows as \\x1B/],
    ['#name=%C2%9B6n.v10&v10=AAAA', /file name holds U\+009B, which the listing shows as \\u009B/],
    ['#name=%E2%80%AE01v.v10&v10=AAAA', /file name holds U\+202E, which the listing shows as \\u202E/],
    [`#name=${'a'.repeat(76)}.v10&v10=AAAA`, /file name is 80 bytes long, longer than the 79 the prompt takes/],
  ];
  for (const [hash, problem] of damaged) {
    test(`"${hash.slice(0, 40)}" is refused with a reason`, () => {
      const result = readShareFragment(hash, fileNameProblem);
      assert.equal(result.file, undefined);
      assert.match(result.problem, problem);
    });
  }

  test('a name of 79 bytes is taken from a link', () => {
    const name = `${'é'.repeat(37)}a.v10`;
    const { file } = readShareFragment(shareFragment(name, Uint8Array.of(1, 2)), fileNameProblem);
    assert.equal(file.name, name);
  });

  test('a fragment without an object is no link', () => {
    for (const hash of ['', '#', '#other=1', '#%%%']) assert.deepEqual(readShareFragment(hash, noNameProblem), {});
  });
});

describe('the file store', () => {
  // Refused: what cannot be a file, what the prompt cannot take, what would be listed escaped.
  const refused_names = [
    ['', /^is empty$/],
    ['.', /names a directory/],
    ['..', /names a directory/],
    ['a/b', /holds a "\/"/],
    ['a\u0000b', /zero byte/],
    ['a\nb', /^holds U\+000A, which the listing shows as \\x0A$/],
    ['\u001b]0;PWNED\u0007.v10', /^holds U\+001B, which the listing shows as \\x1B$/],
    ['a\u007fb', /^holds U\+007F, which the listing shows as \\x7F$/],
    ['\u009b2J.v10', /^holds U\+009B, which the listing shows as \\u009B$/],
    ['a\u0085b.v10', /^holds U\+0085, which the listing shows as \\u0085$/],
    ['YOU HAVE BEEN PWNED\u202e01v.v10', /^holds U\+202E, which the listing shows as \\u202E$/],
    ['a\u2066b.v10', /^holds U\+2066, which the listing shows as \\u2066$/],
    ['a\ud800b.v10', /^holds U\+D800, which the listing shows as \\xED\\xA0\\x80$/],
    ['\udc00', /^holds U\+DC00, which the listing shows as \\xED\\xB0\\x80$/],
    ['x'.repeat(80), /^is 80 bytes long, longer than the 79 the prompt takes$/],
    [`${'é'.repeat(38)}abcd`, /^is 80 bytes long/],
    ['é'.repeat(128), /^is 256 bytes long/],
  ];
  for (const [name, reason] of refused_names) {
    test(`${JSON.stringify(name).slice(0, 40)} is refused with its reason`, () => {
      assert.match(fileNameProblem(name), reason);
    });
  }

  test('names the prompt can take as they are listed are accepted', () => {
    const accepted = ['cube.v10', 'CUBE.V10', 'a b.v10', 'é.v10', '.hidden', 'x'.repeat(79),
      `${'é'.repeat(38)}abc`, 'tétraèdre △.v10', '\u{1F600}.v10', '\ufffd.v10', 'a\u00a0b.v10'];
    for (const name of accepted) assert.equal(fileNameProblem(name), '', name);
  });

  test('a file is replaced by one of the same name; a file too large is refused and nothing changes', () => {
    const store = new FileStore();
    assert.equal(store.add('b.v10', Uint8Array.of(1)), '');
    assert.equal(store.add('a.v10', Uint8Array.of(2)), '');
    assert.equal(store.add('b.v10', Uint8Array.of(3)), '');
    assert.match(store.add('c.v10', new Uint8Array(largest_added_bytes + 1)), /larger than/);
    assert.deepEqual(store.entries(), [['a.v10', Uint8Array.of(2)], ['b.v10', Uint8Array.of(3)]]);
    const written = {};
    store.writeInto({ writeFile: (name, bytes) => { written[name] = bytes; } });
    assert.deepEqual(Object.keys(written).sort(), ['a.v10', 'b.v10']);
  });
});

test('a picture goes through its 256 colours into opaque RGBA', () => {
  const indices = Uint8Array.from({ length: 64000 }, (_, i) => i % 256);
  const colours = Uint8Array.from({ length: 768 }, (_, i) => (i * 5 + 1) & 0xff);
  const rgba = pictureToRgba(indices, colours, new Uint8ClampedArray(64000 * 4));
  for (const pixel of [0, 1, 255, 256, 63999]) {
    const entry = indices[pixel];
    assert.deepEqual([...rgba.subarray(pixel * 4, pixel * 4 + 4)],
      [colours[entry * 3], colours[entry * 3 + 1], colours[entry * 3 + 2], 255]);
  }
});

describe('where the picture goes (LORQUITH_SCALE)', () => {
  // scale, room (device pixels), the shown rectangle, the canvas drawn with nearest pixels.
  const cases = [
    ['integer', [1280, 800], [1280, 800], [1280, 800]],
    ['integer', [1279, 800], [960, 600], [960, 600]],
    ['integer', [2000, 410], [640, 400], [640, 400]],
    ['integer', [300, 150], [320, 200], [320, 200]],
    ['sharp', [1264, 784], [1045, 783], [1280, 800]],
    ['sharp', [640, 480], [640, 480], [640, 600]],
    ['sharp', [320, 240], [320, 240], [320, 400]],
    ['sharp', [748, 1600], [748, 561], [960, 600]],
    ['sharp', [100, 50], [66, 49], [320, 200]],
  ];
  for (const [scale, room, shown, drawn] of cases) {
    test(`${scale} in ${room.join('x')}: ${shown.join('x')} from ${drawn.join('x')}`, () => {
      const layout = pictureLayout(scale, ...room);
      assert.deepEqual([layout.width, layout.height, layout.canvasWidth, layout.canvasHeight], [...shown, ...drawn]);
      assert.ok(layout.width <= Math.max(room[0], 320) && layout.height <= Math.max(room[1], 200));
    });
  }
});

describe("the program's words for the page's elements", () => {
  test('lines escaped, a line not yet ended kept, blank lines at the ends left out', () => {
    const lines = new ConsoleLines();
    lines.add(new TextEncoder().encode('\r\nCannot load a\x1b[2Jb.v10: it is\n\n'));
    lines.add(Uint8Array.from([0xff, 0x41]));
    assert.equal(lines.text(), 'Cannot load a\\x1B[2Jb.v10: it is\n\n\\xFFA');
    assert.equal(new ConsoleLines().text(), '');
  });
});

describe('the share control', () => {
  const location = { origin: 'https://example.org', pathname: '/lorquith/', search: '?LORQUITH_PACE=off' };
  test("a link carries the file and its name, the page's settings only when asked", () => {
    const bytes = Uint8Array.from([1, 2, 3]);
    assert.equal(shareAddress(location, 'a b.v10', bytes), `https://example.org/lorquith/${shareFragment('a b.v10', bytes)}`);
    assert.equal(shareAddress(location, 'a b.v10', bytes, true),
      `https://example.org/lorquith/?LORQUITH_PACE=off${shareFragment('a b.v10', bytes)}`);
    const { file } = readShareFragment(new URL(shareAddress(location, 'a b.v10', bytes)).hash, fileNameProblem);
    assert.deepEqual([file.name, [...file.bytes]], ['a b.v10', [1, 2, 3]]);
  });
});
