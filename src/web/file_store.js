// The files the viewer's current directory holds: the bundled samples and what
// the user adds. They outlive a run; each run starts with a copy of them.

// Larger than anything the viewer reads from a file, with room to spare.
export const largest_added_bytes = 4 * 1024 * 1024;
// The prompt takes at most 79 bytes of name (its line buffer of 80 with the NUL): a longer
// name could never be typed.
export const longest_name_bytes = 79;

// What the program's one escaping shows as an escape (pc/printable_text.h) besides NUL: a
// name holding one is listed otherwise than it can be typed, and could drive the terminal.
const control_character = /[\u0001-\u001f\u007f-\u009f]/;
const direction_control = /[\u202a-\u202e\u2066-\u2069]/;
const lone_surrogate = /\p{Cs}/u;  // no UTF-8 form

function codePointName(character) {
  return `U+${character.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`;
}

// '' when name can be a file of the directory, one the prompt can take as listed, else why not.
export function fileNameProblem(name) {
  if (typeof name !== 'string' || name.length === 0) return 'is empty';
  if (name === '.' || name === '..') return `"${name}" names a directory`;
  if (/[/\u0000]/.test(name)) return 'holds a "/" or a zero byte';
  const control = name.match(control_character);
  if (control) return `holds a control character (${codePointName(control[0])})`;
  const direction = name.match(direction_control);
  if (direction) return `holds a control of the text's direction (${codePointName(direction[0])})`;
  if (lone_surrogate.test(name)) return 'is not well-formed text (it holds a lone surrogate)';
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
