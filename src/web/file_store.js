// The files the viewer's current directory holds: the bundled samples and what
// the user adds. They outlive a run; each run starts with a copy of them.

// Larger than anything the viewer reads from a file, with room to spare.
export const largest_added_bytes = 4 * 1024 * 1024;
const largest_name_bytes = 255;

// '' when name can be a file of the directory, else why not.
export function fileNameProblem(name) {
  if (typeof name !== 'string' || name.length === 0) return 'is empty';
  if (name === '.' || name === '..') return `"${name}" names a directory`;
  if (/[/\u0000]/.test(name)) return 'holds a "/" or a zero byte';
  if (/[\u0001-\u001f\u007f]/.test(name)) return 'holds a control character';
  if (new TextEncoder().encode(name).length > largest_name_bytes) return `is longer than ${largest_name_bytes} bytes`;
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
