// The program's console bytes as lines of text for the page's own elements (the
// message under the picture, the screen readers' mirror): each line escaped as
// the one escaping shows outside text, a line not yet ended kept apart.
import { printable } from './printable_text.js';

const newline = 0x0a;
const carriage_return = 0x0d;

export class ConsoleLines {
  constructor() {
    this.lines = [];
    this.partial = [];
  }

  add(bytes) {
    for (const byte of bytes) {
      if (byte === newline) {
        this.lines.push(printable(Uint8Array.from(this.partial)));
        this.partial = [];
      } else if (byte !== carriage_return) {
        this.partial.push(byte);
      }
    }
  }

  // The ended lines and the one being written, without empty lines at the ends.
  text() {
    const all = [...this.lines];
    if (this.partial.length > 0) all.push(printable(Uint8Array.from(this.partial)));
    while (all.length > 0 && all[0].trim() === '') all.shift();
    while (all.length > 0 && all.at(-1).trim() === '') all.pop();
    return all.join('\n');
  }
}
