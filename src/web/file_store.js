// The files the viewer's current directory holds: the bundled samples and what
// the user adds. They outlive a run; each run starts with a copy of them.

import { printable } from './printable_text.js';

// Larger than anything the viewer reads from a file, with room to spare.
export const largest_added_bytes = 4 * 1024 * 1024;
// The prompt takes at most 79 bytes of name (its line buffer of 80 with the NUL): a longer
// name could never be typed.
export const longest_name_bytes = 79;

function codePointName(character) {
  return `U+${character.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`;
}

// '' when name can be a file of the directory, one the prompt can take as it is listed, else why not.
export function fileNameProblem(name) {
  if (typeof name !== 'string' || name.length === 0) return 'is empty';
  if (name === '.' || name === '..') return `"${name}" names a directory`;
  if (/[/\u0000]/.test(name)) return 'holds a "/" or a zero byte';
  // A character the one escaping shows otherwise (a control, a direction control, a lone
  // surrogate) would be listed otherwise than it can be typed, and could drive the terminal.
  for (const character of name) {
    const listed = printable(character);
    if (listed !== character) return `holds ${codePointName(character)}, which the listing shows as ${listed}`;
  }
  const bytes = new TextEncoder().encode(name).length;
  if (bytes > longest_name_bytes) {
    return `is ${bytes} bytes long, longer than the ${longest_name_bytes} the prompt takes`;
  }
  return '';
}

export class FileStore {
  constructor() {
    this.files = new Map();  // name -> Uint8Array
  }

  // '' when added (a file of the same name is replaced), else why not.
  add(name, bytes) {
    const problem = fileNameProblem(name);
    if (problem) return `the name ${problem}`;
    if (bytes.length > largest_added_bytes) return `it is larger than ${largest_added_bytes / (1024 * 1024)} MiB`;
    this.files.set(name, bytes);
    return '';
  }

  entries() {
    return [...this.files.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  }

  // Into an Emscripten file system's current directory.
  writeInto(fs) {
    for (const [name, bytes] of this.files) fs.writeFile(name, bytes);
  }
}
