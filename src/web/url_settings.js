// The viewer's settings, read from the page's query string under the names and with the
// values, ranges and messages of the native program's environment (pc/settings_table.h:
// the same table of cases, tests/data/settings_cases.tsv, tests both). The page has three:
// LORQUITH_PACE, LORQUITH_SCALE, then LORQUITH_FRAMES, in the native order; it ignores the others.
import { shown } from './printable_text.js';

// Blanks, a sign, digits and nothing after, as C's strtoll takes them.
const frames_pattern = /^[\t\n\v\f\r ]*[+-]?[0-9]+$/;
const largest_frames = (1n << 63n) - 1n;

// The settings that name one of a few values, in the native order, each read into its field.
const named_settings = [
  ['pace', 'LORQUITH_PACE', ['refresh', 'off']],
  ['scale', 'LORQUITH_SCALE', ['sharp', 'integer']],
];

function refusal(name, value, why) {
  return `lorquith: ${name}=${shown(value)}: ${why}`;
}

// { framesUntilKey: -1 when unset, pace: 'refresh' | 'off', scale: 'sharp' | 'integer',
//   problem: the refusal or '' }.
// An empty value counts as unset, as an empty environment variable does.
export function readSettings(search) {
  const query = new URLSearchParams(search);
  const settings = { framesUntilKey: -1, pace: 'refresh', scale: 'sharp', problem: '' };
  for (const [field, variable, names] of named_settings) {
    const value = query.get(variable);
    if (!value) continue;
    if (!names.includes(value)) {
      settings.problem = refusal(variable, value, `expected ${names.join(' or ')}`);
      return settings;
    }
    settings[field] = value;
  }
  const frames = query.get('LORQUITH_FRAMES');
  if (frames) {
    const number = frames_pattern.test(frames) ? BigInt(frames.trim()) : -1n;
    if (number < 0n) {
      settings.problem = refusal('LORQUITH_FRAMES', frames, 'expected a whole number of frames, 0 or more');
      return settings;
    }
    if (number > largest_frames) {
      settings.problem = refusal('LORQUITH_FRAMES', frames, `too large: at most ${largest_frames} frames`);
      return settings;
    }
    settings.framesUntilKey = number > BigInt(Number.MAX_SAFE_INTEGER) ? Number.MAX_SAFE_INTEGER : Number(number);
  }
  return settings;
}
