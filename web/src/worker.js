// SPDX-License-Identifier: MIT
// The page's worker, a classic script once build.js has bundled the API into it: it holds
// the deck, runs deck and deck-explain on it through the JavaScript API, and hands the page
// the rows of the window it shows, so that a deck of any size never stops the page and never
// crosses to it whole.
import { createDeck } from 'deck-api';

const newline = 10;
const carriageReturn = 13;

let deck = null;
// The source of the deck, its bytes to come, and what the last run made of it.
let source = null;
let bytes = null;
let run = null;

const post = (message) => self.postMessage(message);

// The wasm modules travel in the page as base64.
function decodeBase64(text) {
    const binary = atob(text.replace(/\s+/g, ''));
    const result = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) result[i] = binary.charCodeAt(i);
    return result;
}

// The bytes of a string or a file, read once for both the inspection and the run.
// The page names each input it sends by a key of its own: a file comes as a new copy with
// every message.
function deckBytes(from, key) {
    if (source !== key) {
        source = key;
        bytes =
            typeof from === 'string'
                ? Promise.resolve(new TextEncoder().encode(from))
                : from.arrayBuffer().then(
                      (buffer) => new Uint8Array(buffer),
                      (error) => {
                          // Read again next time: the file may be readable then.
                          source = null;
                          throw error;
                      },
                  );
    }
    return bytes;
}

// Where each line starts, and one more entry for the end of the last.
function lineStarts(data) {
    let count = 0;
    for (let at = data.indexOf(newline); at >= 0; at = data.indexOf(newline, at + 1)) count++;
    const partial = data.length > 0 && data[data.length - 1] !== newline;
    const starts = new Float64Array(count + (partial ? 1 : 0) + 1);
    let line = 1;
    for (let at = data.indexOf(newline); at >= 0; at = data.indexOf(newline, at + 1)) starts[line++] = at + 1;
    if (partial) starts[line] = data.length + 1;
    return starts;
}

// Lines that end CR LF.
function crlfLines(data) {
    let count = 0;
    for (let at = data.indexOf(newline); at >= 0; at = data.indexOf(newline, at + 1))
        if (at > 0 && data[at - 1] === carriageReturn) count++;
    return count;
}

// The deck as tr -d '\r' leaves it.
function withoutCarriageReturns(data) {
    const result = new Uint8Array(data.length);
    let kept = 0;
    for (let i = 0; i < data.length; i++) if (data[i] !== carriageReturn) result[kept++] = data[i];
    return result.subarray(0, kept);
}

// A line's bytes, one character each (Latin-1), so that a character is a column.
function lineText(data, starts, index) {
    if (index + 1 >= starts.length) return '';
    const from = starts[index];
    const to = Math.min(starts[index + 1] - 1, data.length);
    let text = '';
    for (let at = from; at < to; at += 8192)
        text += String.fromCharCode.apply(null, data.subarray(at, Math.min(at + 8192, to)));
    return text;
}

// Progress through both programs, each reading the whole deck once, and past their reading:
// deck-explain's report made into rows, then the lines found. Each phase has its part of the
// bar, from its start to the next phase's; told at most every 1% of a phase.
const phases = { renumber: 0, explain: 0.4, report: 0.75, index: 0.9, end: 1 };
const phaseNames = Object.keys(phases);

function progress(phase) {
    const start = phases[phase];
    const end = phases[phaseNames[phaseNames.indexOf(phase) + 1]];
    let told = -1;
    return (done = 0, total = 0) => {
        const share = total > 0 ? done / total : 0;
        const step = Math.floor(share * 100);
        if (step === told) return;
        told = step;
        post({ type: 'progress', phase, share: start + share * (end - start) });
    };
}

const handlers = {
    async init({ deckWasm, explainWasm }) {
        deck = await createDeck({ deck: decodeBase64(deckWasm), explain: decodeBase64(explainWasm) });
        post({ type: 'ready' });
    },

    async inspect({ input, key }) {
        const data = await deckBytes(input, key);
        post({ type: 'inspected', key, crlf: crlfLines(data) });
    },

    async run({ input, key, overlay, stripCr }) {
        run = null;
        const read = await deckBytes(input, key);
        const crlf = crlfLines(read);
        const data = stripCr ? withoutCarriageReturns(read) : read;
        const started = performance.now();
        const output = deck.renumber(data, { overlay, onProgress: progress('renumber') });
        const renumbered = performance.now();
        const explaining = progress('explain');
        const readReport = progress('report');
        const report = deck.explain(data, {
            overlay,
            onProgress: (done, total) => {
                explaining(done, total);
                if (done === total) readReport();
            },
        });
        progress('index')();
        const rows = report.rows;
        run = { data, output, rows, inputStarts: lineStarts(data), outputStarts: lineStarts(output) };
        post({
            type: 'done',
            lines: rows.length,
            summary: report.summary,
            crlf,
            stripped: stripCr ? read.length - data.length : 0,
            size: data.length,
            outputSize: output.length,
            // Milliseconds: deck's run; deck-explain's, its report read into rows and the lines found.
            deckTime: renumbered - started,
            explainTime: performance.now() - renumbered,
            output: new Blob([output], { type: 'application/octet-stream' }),
        });
    },

    rows({ first, count, ticket }) {
        if (!run) return;
        const result = [];
        const last = Math.min(run.rows.length, first + count);
        for (let index = first; index < last; index++) {
            const { text, ...row } = run.rows[index];
            result.push({
                ...row,
                // The branch as the report shows it: a byte outside printable ASCII as \xNN.
                branch: text.split('\t')[3],
                input: lineText(run.data, run.inputStarts, row.line - 1),
                output: row.card === null ? null : lineText(run.output, run.outputStarts, row.card - 1),
            });
        }
        post({ type: 'rows', first, ticket, rows: result });
    },
};

self.onmessage = async ({ data }) => {
    try {
        await handlers[data.type](data);
    } catch (error) {
        post({ type: 'error', during: data.type, message: String(error?.message ?? error).trim() });
    }
};
