// SPDX-License-Identifier: MIT
// deck and deck-explain as a JavaScript API: the same WebAssembly programs as the command
// line, run in memory, in Node.js, in a browser page and in a Worker.

/** A deck: bytes as they are, or a string, which is encoded as UTF-8. */
export type DeckInput = Uint8Array | ArrayBuffer | string;

export interface RunOptions {
  /** Overlay mode, as `deck -s`: overlay entry cards are removed. */
  overlay?: boolean;
  /** Called each time the program reads a block of its input, with the bytes read so far. */
  onProgress?: (bytesRead: number, totalBytes: number) => void;
}

/** What became of an input line, in the report's own words:
 * `written` as itself; `merged` written with the branch of the line in `from`;
 * `kept` an overlay entry card written as itself; `last` the card held at the end of input,
 * written as read, carets included; `removed` an overlay entry card removed;
 * `discard` a discard card removed. */
export type Fate = 'written' | 'merged' | 'kept' | 'last' | 'removed' | 'discard';

/** One line of deck-explain's report: what deck did to one input line. */
export interface ExplainRow {
  /** The input line, counted from 1. */
  line: number;
  /** The number of the card written from it (10000 and on where deck writes `****`);
   * null when the line was removed. */
  card: number | null;
  fate: Fate;
  /** Columns 68-71 of the card as written, four characters, blanks included (each byte as
   * the character of its code, a carriage return as `\r`); null when nothing was written. */
  branch: string | null;
  /** For a `merged` line: the line whose branch it was written with; otherwise null. */
  from: number | null;
  /** The line whose card was written with this line's branch, when that is another line
   * (the `merged` line that names this one in `from`); otherwise null. A removed entry
   * card with null here lost its branch (warning `branch written nowhere`). */
  branchTo: number | null;
  /** `blanked`: carets in columns 1-40 were turned into blanks; `kept`: the last card kept
   * those it has there; null: none there. */
  carets: 'blanked' | 'kept' | null;
  /** The report's warnings for the line, each as the report words it. */
  warnings: string[];
  /** The report's own line, without its line end. */
  text: string;
}

/** The counts of the report's summary line. */
export interface ExplainCounts {
  lines: number;
  cards: number;
  discardsRemoved: number;
  entriesRemoved: number;
  warnings: number;
}

export interface ExplainResult {
  /** deck-explain's report as it writes it: header, a line per input line, summary. */
  text: string;
  /** The report's lines for the input lines, in input order. */
  rows: ExplainRow[];
  /** The summary line, `# N lines read, ...`. */
  summary: string;
  counts: ExplainCounts;
}

export interface Deck {
  /** The bytes deck writes for the input. */
  renumber(input: DeckInput, options?: RunOptions): Uint8Array;
  /** deck-explain's report on the input, as text and as rows. */
  explain(input: DeckInput, options?: RunOptions): ExplainResult;
}

/** A source of one of the two programs: its wasm bytes, or the module compiled. */
export type WasmSource = BufferSource | WebAssembly.Module;

/**
 * Compiles the two programs, once, for any number of runs. Each source defaults to the
 * package's own wasm file: read from disk in Node.js, fetched relative to this module in a
 * browser. A page that must work from file:// passes the bytes of both.
 */
export function createDeck(sources?: { deck?: WasmSource; explain?: WasmSource }): Promise<Deck>;

/** The bytes deck writes for the input, with the package's own wasm. */
export function renumber(input: DeckInput, options?: RunOptions): Promise<Uint8Array>;

/** deck-explain's report on the input, with the package's own wasm. */
export function explain(input: DeckInput, options?: RunOptions): Promise<ExplainResult>;

/**
 * The error a run throws when the program ends with a non-zero status: its message is the
 * program's standard error.
 */
export class DeckError extends Error {
  constructor(status: number, stderr: string);
  /** The program's exit status. */
  status: number;
  /** What the program wrote to its standard error. */
  stderr: string;
}
