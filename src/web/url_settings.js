// The viewer's settings, read from the page's query string under the names and
// with the values of the native program's environment.

const frames_pattern = /^[\t\n\v\f\r ]*[+-]?[0-9]+$/;
const largest_frames = (1n << 63n) - 1n;

function refusal(name, value, expected) {
  return `lorquith: ${name}=${value}: ${expected}`;
}

// { framesUntilKey: -1 when unset, pace: 'refresh' | 'off', problem: the refusal or '' }.
// An empty value counts as unset, as an empty environment variable does.
export function readSettings(search) {
  const query = new URLSearchParams(search);
  const settings = { framesUntilKey: -1, pace: 'refresh', problem: '' };
  const pace = query.get('LORQUITH_PACE');
  if (pace) {
    if (pace === 'refresh' || pace === 'off') {
      settings.pace = pace;
    } else {
      settings.problem = refusal('LORQUITH_PACE', pace, 'expected refresh or off');
      return settings;
    }
  }
  const frames = query.get('LORQUITH_FRAMES');
  if (frames) {
    const number = frames_pattern.test(frames) ? BigInt(frames.trim()) : -1n;
    if (number < 0n || number > largest_frames) {
      settings.problem = refusal('LORQUITH_FRAMES', frames, 'expected a whole number of frames, 0 or more');
      return settings;
    }
    settings.framesUntilKey = number > BigInt(Number.MAX_SAFE_INTEGER) ? Number.MAX_SAFE_INTEGER : Number(number);
  }
  return settings;
}
