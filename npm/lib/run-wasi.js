// SPDX-License-Identifier: MIT
// Runs deck's WASI programs under Node.js: the arguments, the standard streams (descriptors
// 0, 1 and 2 as the process got them) and the exit status pass through, and nothing of the
// launcher's own reaches either stream.
import { readFile } from 'node:fs/promises';
import { basename, extname } from 'node:path';

// Runs the program with args, its argument 0 first, and ends the process with its status.
export async function runWasi(wasmFile, args) {
  // Node announces WASI as experimental on standard error, through the 'warning' event, when
  // node:wasi is loaded; the programs' standard error is theirs alone.
  process.removeAllListeners('warning');
  const { WASI } = await import('node:wasi');
  const wasi = new WASI({ version: 'preview1', args, env: {}, returnOnExit: true });
  const module = await WebAssembly.compile(await readFile(wasmFile));
  const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
  const status = wasi.start(instance);
  process.exit(status);
}

// The bin named program, from the package's wasm folder. Node tells the script's path, not
// the word typed: argument 0 is the bin's name as npm links it (deck for .../bin/deck and
// .../bin/deck.js), which is what the user typed in the usual case.
export function runBin(program) {
  const script = process.argv[1] ?? program;
  const argv0 = basename(script, extname(script));
  return runWasi(new URL(`../wasm/${program}.wasm`, import.meta.url), [argv0, ...process.argv.slice(2)]);
}
