// SPDX-License-Identifier: MIT
// The package as it ships: npm pack makes the same tarball twice (or a given one again), and
// npm install -g of it into a fresh prefix gives deck and deck-explain commands that write what
// the native ones do.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
  closeSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { after, before, test } from 'node:test';

import { nativeDeck, nativeExplain, packageDir, randomDeck, runProgram } from './support.js';

const scratch = mkdtempSync(`${tmpdir()}/deck-install-`);
after(() => rmSync(scratch, { recursive: true, force: true }));
const { name, version } = JSON.parse(readFileSync(`${packageDir}package.json`, 'utf8'));
const tarball = `${name}-${version}.tgz`;
const prefix = `${scratch}/prefix`;
// DECK_TARBALL names a tarball packed elsewhere, a release's: it is the one installed, and
// npm pack here must make it again byte for byte.
const given = process.env.DECK_TARBALL;

// npm as the test runs under it, or the one on the PATH.
function npm(args, cwd) {
  const [command, cli] = process.env.npm_execpath ? [process.execPath, [process.env.npm_execpath]] : ['npm', []];
  const result = spawnSync(command, [...cli, ...args], { cwd, encoding: 'utf8' });
  assert.equal(result.status, 0, `npm ${args.join(' ')}: ${result.stderr}`);
  return result.stdout;
}

before(() => {
  for (const copy of ['first', 'second']) {
    mkdirSync(`${scratch}/${copy}`);
    if (copy === 'first' && given) copyFileSync(given, `${scratch}/first/${tarball}`);
    else npm(['pack', '--pack-destination', `${scratch}/${copy}`], packageDir);
  }
  npm(['install', '--global', '--prefix', prefix, '--offline', '--no-audit', '--no-fund',
    `${scratch}/first/${tarball}`], scratch);
});

test('npm pack makes the same tarball twice, holding what the package ships', () => {
  const first = readFileSync(`${scratch}/first/${tarball}`);
  assert.ok(first.equals(readFileSync(`${scratch}/second/${tarball}`)), 'the two tarballs differ');
  const listing = spawnSync('tar', ['-tzf', `${scratch}/first/${tarball}`], { encoding: 'utf8' });
  assert.deepEqual(listing.stdout.trim().split('\n').sort(), [
    'LICENSE', 'README.md', 'bin/deck-explain.js', 'bin/deck.js', 'index.d.ts', 'lib/index.js',
    'lib/memory-wasi.js', 'lib/run-wasi.js', 'man/deck-explain.1', 'man/deck.1', 'package.json',
    'wasm/deck-explain.wasm', 'wasm/deck.wasm',
  ].map((file) => `package/${file}`));
});

test('the installed commands write what the native ones do from a pipe and a file, and have pages', () => {
  const bytes = Buffer.from(randomDeck(10, 20000));
  const path = `${scratch}/random.deck`;
  writeFileSync(path, bytes);
  for (const [command, native] of [['deck', nativeDeck], ['deck-explain', nativeExplain]]) {
    assert.ok(existsSync(`${prefix}/share/man/man1/${command}.1`), `${command}.1 installed`);
    for (const args of [[], ['-s']]) {
      const expected = runProgram(native, args, bytes).stdout;
      const fd = openSync(path, 'r');
      const runs = [
        ['from a pipe', runProgram(`${prefix}/bin/${command}`, args, bytes)],
        ['from a file', runProgram(`${prefix}/bin/${command}`, args, { fd })],
      ];
      closeSync(fd);
      for (const [how, got] of runs) {
        const what = `${command} ${args.join(' ')} ${how}`;
        assert.equal(got.stderr.toString(), '', what);
        assert.equal(got.status, 0, what);
        assert.ok(got.stdout.equals(expected), `${what}: the bytes differ`);
      }
    }
  }
});

test('the installed deck refuses an output that is its input, and names itself in its usage', () => {
  const path = `${scratch}/same.deck`;
  writeFileSync(path, 'C1\nC2\n');
  const input = openSync(path, 'r');
  const output = openSync(path, 'a');
  const refused = runProgram(`${prefix}/bin/deck`, [], null, { stdio: [input, output, 'pipe'] });
  closeSync(input);
  closeSync(output);
  assert.equal(refused.status, 1);
  assert.equal(refused.stderr.toString(), 'deck: standard output is the input file\n');
  assert.equal(readFileSync(path, 'utf8'), 'C1\nC2\n');

  const stdio = ['ignore', 'pipe', 'pipe'];
  const usage = runProgram(`${prefix}/bin/deck`, ['-x'], null, { stdio });
  const nativeUsage = runProgram(nativeDeck, ['-x'], null, { argv0: 'deck', stdio });
  assert.equal(usage.stdout.toString(), nativeUsage.stdout.toString());
});
