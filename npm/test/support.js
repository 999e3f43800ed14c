// SPDX-License-Identifier: MIT
// What the tests share: the native programs they compare with, the repository's example
// decks, and random decks from a seed.
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const packageDir = fileURLToPath(new URL('../', import.meta.url));
export const repositoryDir = fileURLToPath(new URL('../../', import.meta.url));

// The native programs of a build of the same source: DECK_NATIVE and DECK_EXPLAIN_NATIVE, or
// the dev preset's.
export const nativeDeck = process.env.DECK_NATIVE ?? `${repositoryDir}build/deck`;
export const nativeExplain = process.env.DECK_EXPLAIN_NATIVE ?? `${repositoryDir}build/deck-explain`;
for (const program of [nativeDeck, nativeExplain])
  if (!existsSync(program))
    throw new Error(`${program} is missing: build the dev preset, or set DECK_NATIVE and DECK_EXPLAIN_NATIVE`);

// Larger than any output a test makes: the 100 MB deck's cards are written as 81 bytes.
const maxBuffer = 512 * 1024 * 1024;

/**
 * Runs a program with args (argument 0 as given), input on its standard input (bytes, or
 * { fd } for an open file), and gives its status and both outputs as bytes; stdio, when
 * given, are the descriptors it gets instead.
 */
export function runProgram(program, args, input, { argv0, stdio } = {}) {
  const fromFile = input !== null && typeof input === 'object' && 'fd' in input;
  const result = spawnSync(program, args, {
    argv0,
    input: fromFile || stdio ? undefined : input,
    stdio: stdio ?? [fromFile ? input.fd : 'pipe', 'pipe', 'pipe'],
    maxBuffer,
  });
  if (result.error) throw result.error;
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

// The bytes native deck writes for input, as -s when overlay; it must succeed.
export function nativeOutput(program, input, overlay) {
  const result = runProgram(program, overlay ? ['-s'] : [], input, { argv0: 'deck' });
  if (result.status !== 0) throw new Error(`${program} failed: ${result.stderr}`);
  return result.stdout;
}

export const examples = readdirSync(`${repositoryDir}examples`)
  .filter((name) => name.endsWith('.deck'))
  .sort()
  .map((name) => ({ name, bytes: readFileSync(`${repositoryDir}examples/${name}`) }));

// A small generator of its own, so that a seed gives the same deck everywhere.
function generator(seed) {
  let state = seed >>> 0;
  return (limit) => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return (((t ^ (t >>> 14)) >>> 0) % limit) >>> 0;
  };
}

const entryMark = 'N000000,040040,040040,040040';
const discardPatterns = [',015022)024056,029036', ',068072)063067/061039'];

/**
 * A deck of count lines from seed, as text: ordinary cards of every length around 80 columns,
 * long lines, discard cards, overlay entry cards alone and in runs, carets in the caret
 * columns, blanks and bytes outside ASCII in the branch, CR LF line ends on some lines, and
 * the last line end sometimes left off.
 */
export function randomDeck(seed, count) {
  const random = generator(seed);
  const lines = [];
  // One byte each but the last, two in UTF-8.
  const text = (length, alphabet = 'ABCDEFGHIJ0123456789 ^,()*.é') => {
    let line = '';
    for (let i = 0; i < length; ++i) line += alphabet[random(alphabet.length)];
    return line;
  };
  for (let i = 0; i < count; ++i) {
    const kind = random(20);
    let line;
    if (kind < 3) line = text(39, 'ABC ^').padEnd(39) + entryMark + text(random(6));
    else if (kind < 5) line = discardPatterns[random(2)] + text(random(70));
    else if (kind < 6) line = text(80 + random(200));
    else if (kind < 7) line = '';
    else line = text(random(82));
    lines.push(line + (random(8) === 0 ? '\r' : ''));
  }
  return lines.join('\n') + (random(4) === 0 ? '' : '\n');
}
