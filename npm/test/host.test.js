// SPDX-License-Identifier: MIT
// The in-memory WASI host under the API: arguments, a failed run, a module it cannot start.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { createDeck, DeckError } from '../lib/index.js';
import { runWasi } from '../lib/memory-wasi.js';
import { nativeDeck, nativeExplain, packageDir, runProgram } from './support.js';

const compiled = (program) => new WebAssembly.Module(readFileSync(`${packageDir}wasm/${program}.wasm`));
const deckModule = compiled('deck');
const explainModule = compiled('deck-explain');

test("the programs' arguments are passed: usage, --version and an unknown argument, as natively", () => {
  const cases = [
    { module: deckModule, native: nativeDeck, args: ['deck', '-x'] },
    { module: deckModule, native: nativeDeck, args: ['DECK', 'more than one word'] },
    { module: explainModule, native: nativeExplain, args: ['deck-explain', '--version'] },
    { module: explainModule, native: nativeExplain, args: ['deck-explain', '--help'] },
    { module: explainModule, native: nativeExplain, args: ['deck-explain', ' -q '] },
  ];
  for (const { module, native, args } of cases) {
    // None of them reads its input: a pipe would fail to take it.
    const expected = runProgram(native, args.slice(1), null, { argv0: args[0], stdio: ['ignore', 'pipe', 'pipe'] });
    const got = runWasi(module, { args, stdin: new Uint8Array(Buffer.from('C1\n')) });
    assert.equal(got.status, expected.status, args.join(' '));
    assert.deepEqual(Buffer.from(got.stdout), expected.stdout, args.join(' '));
    assert.deepEqual(Buffer.from(got.stderr), expected.stderr, args.join(' '));
  }
  // The unknown argument's case is a failure, told on standard error.
  assert.equal(runWasi(explainModule, { args: ['deck-explain', '-q'] }).status, 2);
});

// A WASI command of a few bytes that writes message on standard error and exits with status;
// imported names the host's (fd_write, proc_exit) unless told otherwise.
function failingCommand(message, status, writer = 'fd_write') {
  const leb = (value) => {
    const bytes = [];
    do {
      bytes.push((value & 0x7f) | (value > 0x7f ? 0x80 : 0));
      value >>>= 7;
    } while (value > 0);
    return bytes;
  };
  const name = (text) => [...leb(text.length), ...Buffer.from(text)];
  const section = (id, ...items) => {
    const body = [...leb(items.length), ...items.flat()];
    return [id, ...leb(body.length), ...body];
  };
  const i32 = 0x7f;
  const constant = (value) => [0x41, ...leb(value)];
  const text = [...Buffer.from(message)];
  // An iovec at 0 for the text at 16; the count written goes to 8.
  const iovec = [16, 0, 0, 0, ...new Uint8Array(new Uint32Array([text.length]).buffer)];
  const data = [...iovec, ...new Array(8).fill(0), ...text];
  const body = [0, ...constant(2), ...constant(0), ...constant(1), ...constant(8), 0x10, 0, 0x1a,
    ...constant(status), 0x10, 1, 0x0b];
  return new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, [0x60, 4, i32, i32, i32, i32, 1, i32], [0x60, 1, i32, 0], [0x60, 0, 0]),
    ...section(2, [...name('wasi_snapshot_preview1'), ...name(writer), 0, 0],
      [...name('wasi_snapshot_preview1'), ...name('proc_exit'), 0, 1]),
    ...section(3, [2]),
    ...section(5, [0, 1]),
    ...section(7, [...name('memory'), 2, 0], [...name('_start'), 0, 2]),
    ...section(10, [...leb(body.length), ...body]),
    ...section(11, [0, ...constant(0), 0x0b, ...leb(data.length), ...data]),
  ]);
}

test("a run that fails throws a DeckError: the program's standard error and status", async () => {
  const message = 'failing: no room for the cards\n';
  const failing = failingCommand(message, 3);
  const deck = await createDeck({ deck: failing, explain: new WebAssembly.Module(failing) });
  for (const run of [() => deck.renumber('C1\n'), () => deck.explain('C1\n', { overlay: true })])
    assert.throws(run, (error) => {
      assert.ok(error instanceof DeckError && error instanceof Error);
      assert.equal(error.message, message.trimEnd());
      assert.equal(error.stderr, message);
      assert.equal(error.status, 3);
      return true;
    });
});

test('a module that asks for what the host does not give does not start', () => {
  const module = new WebAssembly.Module(failingCommand('x\n', 1, 'fd_readdir'));
  assert.throws(() => runWasi(module, { args: ['x'] }), /wasi_snapshot_preview1\.fd_readdir/);
});
