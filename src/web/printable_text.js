// Text from outside (a file name, a setting's value) as the page may show it on its text
// screen or in a message: the native program's one escaping (pc/printable_text.h) byte for
// byte. Control characters (C0, DEL, C1) and the bidirectional embeddings, overrides and
// isolates become \x1B or \u202E, and so does every byte that is not part of well-formed
// UTF-8; the rest stays as it is.
//
// `text` is a string of code points, taken as its UTF-8 bytes (a lone surrogate, which has
// no UTF-8 form, as the three bytes its code unit would give, which no UTF-8 reader
// accepts: \xED\xA0\x80 for U+D800), or a Uint8Array of bytes. The result is a string.

const hex_digits = '0123456789ABCDEF';

// The longest original a message echoes whole, in bytes (files/reports.h).
export const shown_text_default_most = 200;

function bytesOf(text) {
  if (text instanceof Uint8Array) return text;
  const bytes = [];
  for (let i = 0; i < text.length; ++i) {
    let code = text.charCodeAt(i);
    const next = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
    if (code >= 0xd800 && code <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
      code = 0x10000 + ((code - 0xd800) << 10) + (next - 0xdc00);
      ++i;
    }
    if (code < 0x80) {
      bytes.push(code);
    } else if (code < 0x800) {
      bytes.push(0xc0 | (code >> 6), 0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      bytes.push(0xe0 | (code >> 12), 0x80 | ((code >> 6) & 0x3f), 0x80 | (code & 0x3f));
    } else {
      bytes.push(0xf0 | (code >> 18), 0x80 | ((code >> 12) & 0x3f), 0x80 | ((code >> 6) & 0x3f), 0x80 | (code & 0x3f));
    }
  }
  return Uint8Array.from(bytes);
}

// The length of the well-formed UTF-8 character at bytes[at] and its code point, or length 0.
function utf8Character(bytes, at) {
  const lead = bytes[at];
  let length = 0;
  let codePoint = 0;
  let low = 0x80;
  let high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    codePoint = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    codePoint = lead & 0x0f;
    if (lead === 0xe0) low = 0xa0;   // no overlong forms
    if (lead === 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead === 0xf0) low = 0x90;
    if (lead === 0xf4) high = 0x8f;  // nothing past U+10FFFF
  } else {
    return { length: 0, codePoint: 0 };
  }
  if (bytes.length - at < length) return { length: 0, codePoint: 0 };
  for (let i = 1; i < length; ++i) {
    const next = bytes[at + i];
    if (next < (i === 1 ? low : 0x80) || next > (i === 1 ? high : 0xbf)) return { length: 0, codePoint: 0 };
    codePoint = (codePoint << 6) | (next & 0x3f);
  }
  return { length, codePoint };
}

function isShownEscaped(codePoint) {
  return (codePoint >= 0x80 && codePoint <= 0x9f) || (codePoint >= 0x202a && codePoint <= 0x202e) ||
    (codePoint >= 0x2066 && codePoint <= 0x2069);
}

function hexByte(byte) {
  return hex_digits[byte >> 4] + hex_digits[byte & 0xf];
}

function printableBytes(bytes) {
  let shownText = '';
  let at = 0;
  while (at < bytes.length) {
    const byte = bytes[at];
    if (byte >= 0x20 && byte < 0x7f) {
      shownText += String.fromCharCode(byte);
      ++at;
      continue;
    }
    const { length, codePoint } = byte >= 0x80 ? utf8Character(bytes, at) : { length: 0, codePoint: 0 };
    if (length === 0) {
      shownText += `\\x${hexByte(byte)}`;
      ++at;
    } else {
      shownText += isShownEscaped(codePoint)
        ? `\\u${hexByte(codePoint >> 8)}${hexByte(codePoint & 0xff)}`
        : String.fromCodePoint(codePoint);
      at += length;
    }
  }
  return shownText;
}

// The whole text, escaped (append_printable_bytes).
export function printable(text) {
  return printableBytes(bytesOf(text));
}

// Escaped and cut after mostBytes bytes of the original, with "..." behind (shown_text);
// a cut never splits a UTF-8 character into escapes.
export function shown(text, mostBytes = shown_text_default_most) {
  const bytes = bytesOf(text);
  if (bytes.length <= mostBytes) return printableBytes(bytes);
  let taken = mostBytes;
  for (let back = 0; back < 3 && taken > 0 && (bytes[taken] & 0xc0) === 0x80; ++back) --taken;
  return `${printableBytes(bytes.subarray(0, taken))}...`;
}
