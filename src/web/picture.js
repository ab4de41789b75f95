// A picture of the display as the page shows it: 64000 palette indices through
// 256 colours (red, green, blue, already widened to 0..255) into RGBA pixels.

export const picture_width = 320;
export const picture_height = 200;

export function pictureToRgba(indices, colours, rgba) {
  const pixels = new Uint32Array(rgba.buffer, rgba.byteOffset, picture_width * picture_height);
  const table = new Uint32Array(256);
  const bytes = new Uint8Array(table.buffer);
  for (let entry = 0; entry < 256; ++entry) {
    bytes[entry * 4] = colours[entry * 3];
    bytes[entry * 4 + 1] = colours[entry * 3 + 1];
    bytes[entry * 4 + 2] = colours[entry * 3 + 2];
    bytes[entry * 4 + 3] = 255;
  }
  for (let i = 0; i < pixels.length; ++i) pixels[i] = table[indices[i]];
  return rgba;
}
