// The tables of cases the native tests read too (tests/data/*.tsv, read_case_table in
// tests/support/test_support.h): one row a line, fields split by tabs, empty lines and
// lines that begin with # left out. In a field \xHH is one byte, \\ a backslash and
// \{N:TEXT} TEXT N times. Each field is a Uint8Array of its bytes.
import { readFileSync } from 'node:fs';

function caseField(cell) {
  const bytes = [];
  for (let at = 0; at < cell.length; ++at) {
    if (cell[at] !== '\\') {
      bytes.push(...new TextEncoder().encode(cell[at]));
      continue;
    }
    const kind = cell[at + 1];
    const colon = cell.indexOf(':', at);
    const close = colon < 0 ? -1 : cell.indexOf('}', colon);
    if (kind === '\\') {
      bytes.push(0x5c);
      at += 1;
    } else if (kind === 'x' && /^[0-9A-Fa-f]{2}$/.test(cell.slice(at + 2, at + 4))) {
      bytes.push(parseInt(cell.slice(at + 2, at + 4), 16));
      at += 3;
    } else if (kind === '{' && close >= 0) {
      const times = Number(cell.slice(at + 2, colon));
      const text = caseField(cell.slice(colon + 1, close));
      for (let i = 0; i < times; ++i) bytes.push(...text);
      at = close;
    } else {
      throw new Error(`a case field with an unknown escape: ${cell}`);
    }
  }
  return Uint8Array.from(bytes);
}

export function readCaseTable(name) {
  const path = new URL(`../data/${name}`, import.meta.url);
  const rows = readFileSync(path, 'utf8').split('\n')
    .filter((line) => line !== '' && !line.startsWith('#'))
    .map((line) => line.split('\t').map(caseField));
  if (rows.length === 0) throw new Error(`no cases in ${name}`);
  return rows;
}

// A field as text: its bytes as UTF-8.
export function caseText(field) {
  return new TextDecoder('utf-8', { fatal: true }).decode(field);
}
