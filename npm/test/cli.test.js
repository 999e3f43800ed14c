// SPDX-License-Identifier: MIT
// The bins as a user runs them, `node bin/deck.js -s < file`: the bytes, status and standard
// error of native deck, and nothing of their own on either stream.
import assert from 'node:assert/strict';
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { after, describe, test } from 'node:test';

import { examples, nativeDeck, nativeExplain, packageDir, randomDeck, runProgram } from './support.js';

const scratch = mkdtempSync(`${tmpdir()}/deck-cli-`);
after(() => rmSync(scratch, { recursive: true, force: true }));

const bins = [
  { name: 'deck', script: `${packageDir}bin/deck.js`, native: nativeDeck },
  { name: 'deck-explain', script: `${packageDir}bin/deck-explain.js`, native: nativeExplain },
];
const decks = [
  ...examples,
  { name: 'CR LF line ends', bytes: Buffer.from('C1\r\nC2 ^\r\n') },
  { name: 'random deck, seed 9', bytes: Buffer.from(randomDeck(9, 20000)) },
];

// A run with standard input from the file at path, as `< path` gives it.
function fromFile(program, args, path, options) {
  const fd = openSync(path, 'r');
  try {
    return runProgram(program, args, { fd }, options);
  } finally {
    closeSync(fd);
  }
}

describe('the bins write what the native programs write, from a file and from a pipe', () => {
  for (const bin of bins)
    for (const { name, bytes } of decks)
      for (const args of [[], ['-s']])
        test(`${bin.name} ${args.join(' ')} on ${name}`, () => {
          const path = `${scratch}/${bin.name}-${name.replaceAll(/[^a-z0-9.]/gi, '_')}`;
          writeFileSync(path, bytes);
          const expected = runProgram(bin.native, args, bytes).stdout;
          for (const [how, got] of [
            ['from a file', fromFile(process.execPath, [bin.script, ...args], path)],
            ['from a pipe', runProgram(process.execPath, [bin.script, ...args], bytes)],
          ]) {
            assert.equal(got.stderr.toString(), '', how);
            assert.equal(got.status, 0, how);
            assert.ok(got.stdout.equals(expected), `${how}: the bytes differ`);
          }
        });
});

test("usage, --help, --version and an unknown argument: native's streams and status", () => {
  const cases = [
    [bins[0], ['-x']],
    [bins[0], ['-s', 'ignored']],
    [bins[1], ['--help']],
    [bins[1], ['--version']],
    [bins[1], ['--bogus']],
  ];
  for (const [bin, args] of cases) {
    // The launcher names the program by its bin, as the user typed it.
    // None of them reads its input: a pipe would fail to take it.
    const stdio = ['ignore', 'pipe', 'pipe'];
    const expected = runProgram(bin.native, args, null, { argv0: bin.name, stdio });
    const got = runProgram(process.execPath, [bin.script, ...args], null, { stdio });
    const what = `${bin.name} ${args.join(' ')}`;
    assert.equal(got.status, expected.status, what);
    assert.equal(got.stdout.toString(), expected.stdout.toString(), what);
    assert.equal(got.stderr.toString(), expected.stderr.toString(), what);
  }
});

test("deck-explain.wasm names the package's version", () => {
  const { version } = JSON.parse(readFileSync(`${packageDir}package.json`, 'utf8'));
  const stdio = ['ignore', 'pipe', 'pipe'];
  const got = runProgram(process.execPath, [bins[1].script, '--version'], null, { stdio });
  assert.equal(got.stdout.toString(), `deck-explain ${version}\n`);
});

test('an output that is the input file is refused, and the file left as it was', () => {
  const bytes = examples[0].bytes;
  for (const bin of bins) {
    const path = `${scratch}/same-${bin.name}.deck`;
    writeFileSync(path, bytes);
    const input = openSync(path, 'r');
    const output = openSync(path, 'a');
    try {
      const got = runProgram(process.execPath, [bin.script], null, { stdio: [input, output, 'pipe'] });
      assert.equal(got.status, 1, bin.name);
      assert.equal(got.stderr.toString(), `${bin.name}: standard output is the input file\n`);
    } finally {
      closeSync(input);
      closeSync(output);
    }
    assert.ok(readFileSync(path).equals(bytes), `${bin.name}: the file changed`);
  }
});
