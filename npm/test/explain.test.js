// SPDX-License-Identifier: MIT
// explain: deck-explain's report as native deck-explain writes it, and its rows as objects.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { createDeck, explain } from '../lib/index.js';
import { examples, nativeExplain, nativeOutput, randomDeck } from './support.js';

const deck = await createDeck();
const modes = [
  { name: 'plain', overlay: false },
  { name: '-s', overlay: true },
];
const entry = (name, branch) => `${name.padEnd(39)}N000000,040040,040040,040040${branch}`;
const card = (name, branch) => `${name.padEnd(67)}${branch}`;
const example = (name) => examples.find((deck) => deck.name === name).bytes;

const decks = [
  ...examples,
  { name: 'CR LF line ends', bytes: Buffer.from(`${entry('E0', '')}\r\nC1\r\n${entry('E1', '')}\r\nC2\r\n`) },
  {
    name: 'a backslash and a tab in a branch',
    bytes: Buffer.from(`${card('C1', 'A\\\tB')}\n${card('C2', 'B002')}\n`),
  },
  { name: 'more than 9999 cards', bytes: Buffer.from('C\n'.repeat(10002)) },
  ...[1, 2, 3].map((seed) => ({ name: `random deck, seed ${seed}`, bytes: Buffer.from(randomDeck(seed, 3000)) })),
];

describe("explain gives native deck-explain's report, and rows that tell what deck writes", () => {
  for (const { name, bytes } of decks)
    for (const mode of modes)
      test(`${name}, ${mode.name}`, () => {
        const options = { overlay: mode.overlay };
        const report = deck.explain(bytes, options);
        assert.equal(report.text, nativeOutput(nativeExplain, bytes, mode.overlay).toString('latin1'));
        const lines = report.text.split('\n');
        assert.deepEqual(report.rows.map((row) => row.text), lines.slice(1, -2));
        assert.equal(report.summary, lines.at(-2));
        assert.deepEqual(report.rows.map((row) => row.line), report.rows.map((_, i) => i + 1));

        // Each written row's card is deck's card of that number, with that branch.
        const cards = Buffer.from(deck.renumber(bytes, options)).toString('latin1').split('\n').slice(0, -1);
        const written = report.rows.filter((row) => row.card !== null);
        assert.equal(cards.length, written.length);
        assert.equal(report.counts.cards, written.length);
        written.forEach((row, i) => {
          assert.equal(row.card, i + 1);
          assert.equal(row.branch, cards[i].slice(67, 71), `line ${row.line}`);
        });
        assert.equal(report.counts.lines, report.rows.length);
        assert.equal(report.counts.discardsRemoved, report.rows.filter((row) => row.fate === 'discard').length);
        assert.equal(report.counts.entriesRemoved, report.rows.filter((row) => row.fate === 'removed').length);
        assert.equal(report.counts.warnings, report.rows.reduce((sum, row) => sum + row.warnings.length, 0));
      });
});

const row = (line, card, fate, branch, fields = {}) => ({
  line, card, fate, branch, from: null, branchTo: null, carets: null, warnings: [], ...fields,
});
const rowsOf = (report) => report.rows.map(({ text, ...fields }) => fields);

test('the rows of entry cards under -s: a branch moved to the card before, and one written nowhere', () => {
  assert.deepEqual(rowsOf(deck.explain(example('overlay.deck'), { overlay: true })), [
    row(1, 1, 'written', 'M001'),
    row(2, 2, 'written', 'M002'),
    row(3, 3, 'kept', 'X001'),
    row(4, 4, 'written', 'P001'),
    row(5, 5, 'merged', 'X002', { from: 6 }),
    row(6, null, 'removed', null, { branchTo: 5 }),
    row(7, 6, 'merged', 'X003', { from: 8 }),
    row(8, null, 'removed', null, { branchTo: 7 }),
    row(9, 7, 'last', 'F001'),
  ]);
  assert.deepEqual(rowsOf(deck.explain(example('lost-branch.deck'), { overlay: true }))[1],
    row(2, null, 'removed', null, { warnings: ['branch written nowhere'] }));
});

test('the rows of discard cards, of carets blanked and kept, and of a blank branch', () => {
  assert.deepEqual(rowsOf(deck.explain(example('sample.deck'))), [
    row(1, 1, 'written', '    '),
    row(2, 2, 'written', 'B010', { carets: 'blanked' }),
    row(3, null, 'discard', null),
    row(4, 3, 'written', 'B020', { carets: 'blanked' }),
    row(5, 4, 'written', 'B030'),
    row(6, 5, 'written', '    '),
    row(7, null, 'discard', null),
    row(8, 6, 'last', 'B040', { carets: 'kept' }),
  ]);
});

test('the rows of a line with several warnings, and of a carriage return in a branch', () => {
  const later = [card('C1', 'B001'), entry('E1', 'X001'), card('C2', 'B002'), entry('E2', 'X002')].join('\n');
  assert.deepEqual(rowsOf(deck.explain(`${later}\n`, { overlay: true })).slice(2), [
    row(3, 3, 'merged', 'X002', { from: 4 }),
    row(4, 4, 'last', 'X002', {
      branchTo: 3, warnings: ['branch written twice', 'entry card not removed: it ends the input'],
    }),
  ]);
  const dos = Buffer.from(`${entry('E0', '')}\r\nC1\r\n${entry('E1', '')}\r\nC2\r\n`);
  const unprintable = ['branch holds a byte outside printable ASCII'];
  assert.deepEqual(rowsOf(deck.explain(dos, { overlay: true })), [
    row(1, 1, 'kept', '\r   ', { warnings: unprintable }),
    row(2, 2, 'merged', '\r   ', { from: 3, warnings: unprintable }),
    row(3, null, 'removed', null, { branchTo: 2 }),
    row(4, 3, 'last', '    '),
  ]);
});

test('explain of the package, without a deck made first, and progress', async () => {
  const bytes = example('overlay.deck');
  const told = [];
  const report = await explain(bytes, { overlay: true, onProgress: (read, total) => told.push([read, total]) });
  assert.equal(report.text, nativeOutput(nativeExplain, bytes, true).toString('latin1'));
  assert.deepEqual(told, [[bytes.length, bytes.length]]);
});

test('a deck of 100 MB is explained whole', () => {
  const block = Buffer.from(randomDeck(8, 22000).slice(0, 1 << 20).replace(/[^\n]*$/, ''));
  const copies = Math.ceil(100_000_000 / block.length);
  const bytes = Buffer.alloc(block.length * copies);
  for (let i = 0; i < copies; ++i) block.copy(bytes, i * block.length);
  const report = deck.explain(bytes, { overlay: true });
  assert.equal(report.text, nativeOutput(nativeExplain, bytes, true).toString('latin1'));
  assert.equal(report.rows.length, report.counts.lines);
});
