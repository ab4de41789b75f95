// A share link carries one object file in the page's fragment: #v10=<base64url>,
// optionally with name=<file name>. Decoding never throws: a damaged link gives
// a reason instead of a file.

export const default_shared_name = 'shared.v10';
// Larger than any object file the viewer reads, and small enough for any browser's address bar.
export const largest_shared_bytes = 32 * 1024;

const base64url_pattern = /^[A-Za-z0-9_-]*$/;

export function encodeBase64url(bytes) {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// Uint8Array, or null when text is not base64url (padding is allowed and not required).
export function decodeBase64url(text) {
  const unpadded = text.replace(/=+$/, '');
  if (!base64url_pattern.test(unpadded) || unpadded.length % 4 === 1) return null;
  const binary = atob(unpadded.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function shareFragment(name, bytes) {
  const fragment = `v10=${encodeBase64url(bytes)}`;
  return name === default_shared_name ? `#${fragment}` : `#name=${encodeURIComponent(name)}&${fragment}`;
}

// { file: { name, bytes } } for a link with a file, { problem } for a damaged one, {} for none.
export function readShareFragment(hash, checkName) {
  let fields;
  try {
    fields = new URLSearchParams(String(hash).replace(/^#/, ''));
  } catch {
    return { problem: 'the link cannot be read' };
  }
  const data = fields.get('v10');
  if (data === null) return {};
  // URLSearchParams turns '+' into a space; base64url has neither.
  if (data.length > Math.ceil((largest_shared_bytes * 4) / 3) + 2) {
    return { problem: `the object in it is larger than ${largest_shared_bytes} bytes` };
  }
  const bytes = decodeBase64url(data.trim());
  if (bytes === null) return { problem: 'the object in it is damaged (not base64url)' };
  const name = fields.get('name') || default_shared_name;
  const nameProblem = checkName(name);
  if (nameProblem) return { problem: `its file name ${nameProblem}` };
  return { file: { name, bytes } };
}
