// Where the 320x200 picture goes in the room the page gives it, in device pixels, as the
// native window lays it out (LORQUITH_SCALE): sharp, the largest 4:3 rectangle, drawn
// enlarged by whole numbers with nearest pixels and then scaled smoothly by the browser;
// integer, each pixel k x k for the largest whole k that fits (at least 1), nothing blended.
import { picture_height, picture_width } from './picture.js';

export const scale_names = ['sharp', 'integer'];

// { width, height }: the shown rectangle; { canvasWidth, canvasHeight }: the canvas drawn with nearest pixels.
export function pictureLayout(scale, roomWidth, roomHeight) {
  const room = [Math.max(1, Math.floor(roomWidth)), Math.max(1, Math.floor(roomHeight))];
  if (scale === 'integer') {
    const k = Math.max(1, Math.min(Math.floor(room[0] / picture_width), Math.floor(room[1] / picture_height)));
    const [width, height] = [picture_width * k, picture_height * k];
    return { width, height, canvasWidth: width, canvasHeight: height };
  }
  // 4:3, as wide as the room allows.
  let width = Math.min(room[0], Math.floor((room[1] * 4) / 3));
  let height = Math.floor((width * 3) / 4);
  width = Math.max(width, 4);
  height = Math.max(height, 3);
  // The smallest whole enlargement at or above the shown size along each axis.
  const prescaleX = Math.max(1, Math.ceil(width / picture_width));
  const prescaleY = Math.max(1, Math.ceil(height / picture_height));
  return { width, height, canvasWidth: picture_width * prescaleX, canvasHeight: picture_height * prescaleY };
}
