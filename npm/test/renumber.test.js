// SPDX-License-Identifier: MIT
// renumber: the bytes the API gives, against native deck's, on every input form.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { createDeck, renumber } from '../lib/index.js';
import { examples, nativeDeck, nativeOutput, randomDeck } from './support.js';

const deck = await createDeck();
const modes = [
  { name: 'plain', overlay: false },
  { name: '-s', overlay: true },
];

// The CR LF deck of deck(1)'s caveats: a carriage return is a column byte.
const entry = (name) => `${name.padEnd(39)}N000000,040040,040040,040040`;
const crlfDeck = `${entry('E0')}\r\nC1\r\n${entry('E1')}\r\nC2\r\n`;

const decks = [
  ...examples,
  { name: 'CR LF line ends', bytes: Buffer.from(crlfDeck) },
  { name: 'empty', bytes: Buffer.alloc(0) },
  { name: 'one line, no line end', bytes: Buffer.from('LAST ^CARD^') },
  ...[1, 2, 3, 4].map((seed) => ({ name: `random deck, seed ${seed}`, bytes: Buffer.from(randomDeck(seed, 3000)) })),
];

describe('renumber gives the bytes native deck writes', () => {
  for (const { name, bytes } of decks)
    for (const mode of modes)
      test(`${name}, ${mode.name}`, () => {
        const expected = nativeOutput(nativeDeck, bytes, mode.overlay);
        const options = { overlay: mode.overlay };
        assert.deepEqual(Buffer.from(deck.renumber(bytes, options)), expected, 'from bytes');
        // The string is the deck's own text: only decks of valid UTF-8 come back as themselves.
        const text = bytes.toString('utf8');
        if (Buffer.from(text).equals(bytes))
          assert.deepEqual(Buffer.from(deck.renumber(text, options)), expected, 'from a string');
      });
});

test('a string is encoded as UTF-8, and an ArrayBuffer and a part of a larger buffer are read as they are', () => {
  const text = randomDeck(5, 500);
  const bytes = Buffer.from(text);
  assert.ok(bytes.length > text.length, 'the deck holds characters outside ASCII');
  for (const mode of modes) {
    const expected = nativeOutput(nativeDeck, bytes, mode.overlay);
    const options = { overlay: mode.overlay };
    assert.deepEqual(Buffer.from(deck.renumber(text, options)), expected, `string, ${mode.name}`);
    const copy = new Uint8Array(bytes).buffer;
    assert.deepEqual(Buffer.from(deck.renumber(copy, options)), expected, `ArrayBuffer, ${mode.name}`);
    const framed = new Uint8Array(bytes.length + 20).fill(0x41);
    framed.set(bytes, 10);
    assert.deepEqual(Buffer.from(deck.renumber(framed.subarray(10, 10 + bytes.length), options)), expected,
      `a view into a larger buffer, ${mode.name}`);
  }
});

test('renumber of the package, without a deck made first, gives the same bytes', async () => {
  const { bytes } = examples.find(({ name }) => name === 'overlay.deck');
  assert.deepEqual(Buffer.from(await renumber(bytes, { overlay: true })), nativeOutput(nativeDeck, bytes, true));
});

test('a deck that is no deck is refused before anything runs', () => {
  for (const input of [42, null, undefined, [65, 10], { length: 3 }])
    assert.throws(() => deck.renumber(input), TypeError, String(input));
});

test('progress is told as the input is read, up to its whole size', () => {
  // Several of deck's input blocks, so that it is told more than once.
  const bytes = Buffer.from(randomDeck(6, 40000));
  const told = [];
  deck.renumber(bytes, { onProgress: (read, total) => told.push([read, total]) });
  assert.ok(told.length > 1, `told ${told.length} times`);
  assert.ok(told.every(([, total]) => total === bytes.length));
  assert.ok(told.every(([read], i) => i === 0 || read > told[i - 1][0]), 'bytes read only grow');
  assert.equal(told.at(-1)[0], bytes.length);
});

test('a deck of 100 MB is renumbered whole, plain and -s', () => {
  // 100 MB of random cards, a block of about 1 MB repeated, whose lines end at its end.
  const block = Buffer.from(randomDeck(7, 22000).slice(0, 1 << 20).replace(/[^\n]*$/, ''));
  const copies = Math.ceil(100_000_000 / block.length);
  const bytes = Buffer.alloc(block.length * copies);
  for (let i = 0; i < copies; ++i) block.copy(bytes, i * block.length);
  for (const mode of modes) {
    const output = deck.renumber(bytes, { overlay: mode.overlay });
    assert.ok(Buffer.from(output).equals(nativeOutput(nativeDeck, bytes, mode.overlay)), mode.name);
  }
});
