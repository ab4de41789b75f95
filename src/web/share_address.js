// The address a share control copies: this page, the file in the fragment, and the
// page's query (its settings) only when the sharer asks for it.
import { shareFragment } from './share_link.js';

export function shareAddress(location, name, bytes, keepSettings = false) {
  const page = `${location.origin}${location.pathname}`;
  return `${page}${keepSettings ? location.search : ''}${shareFragment(name, bytes)}`;
}
