// SPDX-License-Identifier: MIT
// deck and deck-explain as a JavaScript API: the programs' own wasm, run in memory by the
// host of memory-wasi.js, in Node.js and in browsers alike.
import { runWasi } from './memory-wasi.js';

/** The error of a run that ended with a non-zero status, told by the program's standard error. */
export class DeckError extends Error {
  constructor(status, stderr) {
    super(stderr.trimEnd() || `exit status ${status}`);
    this.name = 'DeckError';
    this.status = status;
    this.stderr = stderr;
  }
}

const decoder = new TextDecoder();

// The input as bytes, without a copy but for a string, which is encoded as UTF-8.
function inputBytes(input) {
  if (typeof input === 'string') return new TextEncoder().encode(input);
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  throw new TypeError('a deck is a Uint8Array, an ArrayBuffer or a string');
}

// One run of a program, named as its command is; its standard output, or the DeckError.
function run(module, name, input, { overlay = false, onProgress } = {}) {
  const args = overlay ? [name, '-s'] : [name];
  const result = runWasi(module, { args, stdin: inputBytes(input), onProgress });
  if (result.status !== 0) throw new DeckError(result.status, decoder.decode(result.stderr));
  return result.stdout;
}

// A branch field of the report as the four bytes it stands for, each as the character of its
// code; the report writes four blanks as "-", as it writes a branch of a card not written.
function branchOf(field, written) {
  if (!written) return null;
  if (field === '-') return '    ';
  if (!field.includes('\\')) return field;
  return field.replace(/\\x([0-9a-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
}

const numberOrNull = (field) => (field === '-' ? null : Number(field));

const summaryPattern = new RegExp(
  '^# (\\d+) lines read, (\\d+) cards written, (\\d+) discard cards removed, ' +
    '(\\d+) entry cards removed, (\\d+) warnings$',
);

// deck-explain's report as rows: a header line, a line per input line, the summary. A deck of
// 100 MB has a million rows: each line is cut at its tabs in place, not split into arrays.
function parseReport(text) {
  const firstRow = text.indexOf('\n') + 1;
  // The summary is the last line; the report ends with its line end.
  const summaryStart = text.lastIndexOf('\n', text.length - 2) + 1;
  const summary = text.slice(summaryStart, -1);
  const totals = summaryPattern.exec(summary);
  if (!text.startsWith('line\t') || !text.endsWith('\n') || totals === null)
    throw new Error('deck-explain wrote a report of an unknown form');
  const rows = [];
  const fields = new Array(7);
  for (let start = firstRow; start < summaryStart; ) {
    const stop = text.indexOf('\n', start);
    let at = start;
    for (let field = 0; field < 6; ++field) {
      const tab = text.indexOf('\t', at);
      fields[field] = text.slice(at, tab);
      at = tab + 1;
    }
    fields[6] = text.slice(at, stop);
    const [line, card, fate, branch, from, carets, warnings] = fields;
    rows.push({
      line: Number(line),
      card: numberOrNull(card),
      fate,
      branch: branchOf(branch, card !== '-'),
      from: numberOrNull(from),
      branchTo: null,
      carets: carets === '-' ? null : carets,
      warnings: warnings === '-' ? [] : warnings.split('; '),
      text: text.slice(start, stop),
    });
    start = stop + 1;
  }
  for (const row of rows) {
    const source = row.from === null ? undefined : rows[row.from - 1];
    if (source !== undefined && source.line === row.from && source !== row) source.branchTo = row.line;
  }
  const [lines, cards, discardsRemoved, entriesRemoved, warnings] = totals.slice(1).map(Number);
  return { text, rows, summary, counts: { lines, cards, discardsRemoved, entriesRemoved, warnings } };
}

async function compile(source, file) {
  if (source instanceof WebAssembly.Module) return source;
  if (source !== undefined) return WebAssembly.compile(source);
  const url = new URL(`../wasm/${file}`, import.meta.url);
  // Node's fetch reads no file: URL; a browser refuses to, and the page must pass bytes.
  if (url.protocol === 'file:' && typeof process !== 'undefined' && process.versions?.node) {
    const { readFile } = await import('node:fs/promises');
    return WebAssembly.compile(await readFile(url));
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`fetching ${url}: status ${response.status}`);
  return WebAssembly.compile(await response.arrayBuffer());
}

/** Compiles the two programs once, for any number of runs. */
export async function createDeck(sources = {}) {
  const [deckModule, explainModule] = await Promise.all([
    compile(sources.deck, 'deck.wasm'),
    compile(sources.explain, 'deck-explain.wasm'),
  ]);
  return {
    renumber: (input, options) => run(deckModule, 'deck', input, options),
    explain: (input, options) =>
      parseReport(decoder.decode(run(explainModule, 'deck-explain', input, options))),
  };
}

let packageDeck = null;

// The package's own programs, compiled on first use and kept.
function defaultDeck() {
  packageDeck ??= createDeck().catch((error) => {
    packageDeck = null;
    throw error;
  });
  return packageDeck;
}

/** The bytes deck writes for the input. */
export async function renumber(input, options) {
  return (await defaultDeck()).renumber(input, options);
}

/** deck-explain's report on the input, as text and rows. */
export async function explain(input, options) {
  return (await defaultDeck()).explain(input, options);
}
