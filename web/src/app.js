// SPDX-License-Identifier: MIT
// The page: the form, the worker that runs deck, and the view of a window of the rows.
const $ = (id) => document.getElementById(id);
const form = $('deck-form');
const text = $('deck-input');
const fileInput = $('deck-file');
const clearFile = $('clear-file');
const fileInfo = $('file-info');
const overlay = $('overlay');
const stripCr = $('strip-cr');
const crlfOffer = $('crlf-offer');
const crlfNote = $('crlf-note');
const runButton = $('run');
const cancelButton = $('cancel');
const downloadButton = $('download');
const progressBar = $('progress');
const status = $('status');
const result = $('result');
const summary = $('summary');
const viewer = $('viewer');
const space = $('viewer-space');
const outputBody = $('output').querySelector('.body');
const reportBody = $('report').querySelector('.body');
const gotoLine = $('goto-line');

// The row height in pixels, as style.css sets it; a browser caps an element's height, so a
// deck taller than maxSpace pixels scrolls in proportion rather than a pixel a row.
const rowHeight = 20;
const maxSpace = 8_000_000;
// The ruler's two lines above the rows.
const headRows = 2;
// A run that lasts longer than this shows the progress bar.
const slowRun = 150;

let worker = null;
let ready = null;
let file = null;
let running = false;
let outputUrl = null;
let outputName = 'deck-output.deck';
let lineCount = 0;
let ticket = 0;
let shownFirst = -1;

const ruler = $('ruler');
{
    let tens = '';
    let units = '';
    for (let column = 1; column <= 80; column++) {
        tens += column % 10 === 0 ? String(column / 10) : ' ';
        units += String(column % 10);
    }
    ruler.innerHTML = `<span class="card" aria-label="columns 1 to 80">${tens}\n${units}</span>`;
}

function setStatus(message) {
    status.textContent = message;
}

function startWorker() {
    const code = $('worker-source').textContent;
    const url = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
    worker = new Worker(url, { name: 'deck' });
    ready = new Promise((resolve, reject) => {
        worker.onmessage = ({ data }) => {
            if (data.type === 'ready') resolve();
            else if (data.type === 'error') reject(new Error(data.message));
        };
        worker.onerror = (event) => reject(new Error(event.message || 'the worker did not start'));
    });
    worker.postMessage({
        type: 'init',
        deckWasm: $('deck-wasm').textContent,
        explainWasm: $('explain-wasm').textContent,
    });
    return ready.then(() => {
        URL.revokeObjectURL(url);
        worker.onmessage = ({ data }) => handle(data);
        worker.onerror = (event) => fail(event.message || 'the worker stopped');
    });
}

// The input: a chosen or dropped file, else the text box.
function input() {
    return file ?? text.value;
}

// Names the input as it is now, changed whenever the text or the file changes.
let inputKey = 0;

function useFile(chosen) {
    file = chosen;
    inputKey++;
    clearFile.hidden = !file;
    fileInfo.textContent = file ? `Using the file ${file.name} (${file.size.toLocaleString('en')} bytes).` : '';
    outputName = file ? file.name.replace(/(\.[^.]*)?$/, '-renumbered$1') : 'deck-output.deck';
    inspect();
}

async function inspect() {
    await ready;
    worker.postMessage({ type: 'inspect', input: input(), key: inputKey });
}

function offerCrlf(lines) {
    const offered = lines > 0;
    crlfOffer.hidden = !offered;
    crlfNote.hidden = !offered;
    if (!offered) {
        stripCr.checked = false;
        return;
    }
    crlfNote.textContent =
        `${lines.toLocaleString('en')} line${lines === 1 ? ' ends' : 's end'} in CR LF. deck keeps a carriage ` +
        'return as a byte of the card, so a short card carries it after its text. They are kept ' +
        'unless you tick the box above.';
}

const phaseText = {
    renumber: 'Renumbering',
    explain: 'Explaining',
    report: 'Reading the report',
    index: 'Finding the lines',
};

let shownPhase = null;

// A message of the worker.
function handle(data) {
    switch (data.type) {
        case 'inspected':
            if (data.key === inputKey) offerCrlf(data.crlf);
            break;
        case 'progress':
            progressBar.value = data.share;
            progressBar.setAttribute('aria-valuetext', `${Math.round(data.share * 100)}%`);
            // The live region hears of each phase once; the bar tells the rest.
            if (data.phase !== shownPhase) setStatus(`${phaseText[data.phase]}…`);
            shownPhase = data.phase;
            break;
        case 'done':
            finish(data);
            break;
        case 'rows':
            if (data.ticket === ticket) render(data.first, data.rows);
            break;
        case 'error':
            fail(data.message);
            break;
    }
}

let slowTimer = 0;

function setRunning(on) {
    running = on;
    document.body.classList.toggle('running', on);
    runButton.disabled = on;
    cancelButton.hidden = !on;
    clearTimeout(slowTimer);
    if (on) {
        progressBar.value = 0;
        slowTimer = setTimeout(() => (progressBar.hidden = false), slowRun);
    } else {
        progressBar.hidden = true;
    }
}

async function run() {
    if (running) return;
    await ready;
    setRunning(true);
    shownPhase = null;
    // The view of the last run, or an empty one, stays in reach while this one runs.
    result.hidden = false;
    downloadButton.disabled = true;
    setStatus('Running…');
    worker.postMessage({ type: 'run', input: input(), key: inputKey, overlay: overlay.checked, stripCr: stripCr.checked });
}

function finish(data) {
    setRunning(false);
    if (outputUrl) URL.revokeObjectURL(outputUrl);
    outputUrl = URL.createObjectURL(data.output);
    downloadButton.disabled = false;
    offerCrlf(data.crlf);
    const mode = overlay.checked ? 'deck -s' : 'deck';
    const count = (n, one, many) => `${n.toLocaleString('en')} ${n === 1 ? one : many}`;
    const cr =
        data.crlf === 0
            ? ''
            : data.stripped > 0
              ? ` ${count(data.stripped, 'carriage return was', 'carriage returns were')} removed first.`
              : data.crlf === 1
                ? ' The carriage return of 1 CR LF line end was kept.'
                : ` The carriage returns of ${count(data.crlf, '', 'CR LF line ends were')} kept.`;
    const time = (ms) => (ms < 1000 ? `${Math.round(ms)} ms` : `${(ms / 1000).toFixed(2)} s`);
    setStatus(
        `Done: ${mode} wrote ${count(data.outputSize, 'byte', 'bytes')} in ${time(data.deckTime)}, ` +
            `its report took ${time(data.explainTime)}.${cr}`,
    );
    status.dataset.deckTime = String(data.deckTime);
    summary.textContent = data.summary;
    lineCount = data.lines;
    result.hidden = false;
    gotoLine.max = String(Math.max(lineCount, 1));
    viewer.style.height = `${Math.min(560, (lineCount + headRows) * rowHeight + 20)}px`;
    // A row more than the rows and the ruler, so that the end of the scroll shows the last row whole.
    const rows = Math.min(lineCount * rowHeight, maxSpace) + (headRows + 1) * rowHeight;
    space.style.height = `${Math.max(0, rows - viewer.clientHeight)}px`;
    shownFirst = -1;
    // Set again once the rows of this run are shown.
    $('output').removeAttribute('aria-rowcount');
    $('report').removeAttribute('aria-rowcount');
    viewer.scrollTop = 0;
    requestRows(true);
}

function fail(message) {
    setRunning(false);
    setStatus(`deck failed: ${message}`);
}

// The rows that the viewer shows, the last perhaps in part.
function visibleRows() {
    return Math.max(1, Math.ceil(viewer.clientHeight / rowHeight) - headRows);
}

// The first row when the view is scrolled to its end: the last row shown whole.
function lastFirstRow() {
    return Math.max(0, lineCount - Math.max(1, Math.floor(viewer.clientHeight / rowHeight) - headRows));
}

function firstRow() {
    const room = viewer.scrollHeight - viewer.clientHeight;
    const last = lastFirstRow();
    if (lineCount * rowHeight <= maxSpace || room <= 0) return Math.min(Math.floor(viewer.scrollTop / rowHeight), last);
    return Math.round((viewer.scrollTop / room) * last);
}

let pending = false;

function requestRows(force = false) {
    if (pending && !force) return;
    pending = true;
    requestAnimationFrame(() => {
        pending = false;
        const first = firstRow();
        if (first === shownFirst && !force) return;
        shownFirst = first;
        ticket++;
        worker.postMessage({ type: 'rows', first, count: visibleRows() + 1, ticket });
    });
}

const fateText = {
    written: 'written',
    merged: 'written with the branch of line',
    kept: 'overlay entry card, written as itself',
    last: 'held to the end, written as read',
    removed: 'removed as an overlay entry card',
    discard: 'removed as a discard card',
};

function describe(row) {
    if (row.fate === 'merged') return `${fateText.merged} ${row.from}`;
    if (row.fate === 'removed')
        return row.branchTo
            ? `${fateText.removed}; its branch went onto line ${row.branchTo}`
            : `${fateText.removed}; its branch is written nowhere`;
    return fateText[row.fate] ?? row.fate;
}

// A byte outside printable ASCII, as a character that shows it in one column: control
// pictures (U+2400 and on) are missing from common monospaced fonts.
function visible(character) {
    const code = character.charCodeAt(0);
    if (code === 13) return '↵';
    if (code === 9) return '→';
    return code < 32 || code > 126 ? '·' : character;
}

const escapes = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
const escape = (value) => String(value).replace(/[&<>"]/g, (c) => escapes[c]);

// A card's columns as HTML: the number field and a moved branch marked, carets blanked from
// the input line shown, bytes outside printable ASCII made visible.
function cardHtml(card, source, moved) {
    let html = '';
    let open = '';
    for (let i = 0; i < card.length; i++) {
        const column = i + 1;
        const c = card[i];
        let kind = column >= 72 && column <= 75 ? 'num' : moved && column >= 68 && column <= 71 ? 'moved' : '';
        if (!kind && column <= 40 && c === ' ' && source[i] === '^') kind = 'caret';
        const code = c.charCodeAt(0);
        if (code < 32 || code > 126) kind = kind ? `${kind} ctl` : 'ctl';
        if (kind !== open) {
            if (open) html += '</span>';
            if (kind) html += `<span class="${kind}">`;
            open = kind;
        }
        html += escape(visible(c));
    }
    if (open) html += '</span>';
    return html;
}

function render(first, rows) {
    let cards = '';
    let report = '';
    for (const [offset, row] of rows.entries()) {
        const index = first + offset + 1;
        const written = row.output !== null;
        const title = written ? `card ${row.card}` : describe(row);
        cards +=
            `<div role="row" aria-rowindex="${index}" class="card-row ${row.fate}" data-line="${row.line}"` +
            ` data-card="${row.card ?? '-'}">` +
            `<span role="cell" class="card" title="${escape(title)}">` +
            (written ? cardHtml(row.output, row.input, row.fate === 'merged') : escape([...row.input].map(visible).join(''))) +
            '</span></div>';
        const warned = row.warnings.length > 0;
        const warnings = warned ? row.warnings.join('; ') : '-';
        const dash = (value) => escape(value ?? '-');
        report +=
            `<div role="row" aria-rowindex="${index}" class="report-row ${row.fate}${warned ? ' warned' : ''}"` +
            ` data-line="${row.line}" data-card="${dash(row.card)}" data-fate="${escape(row.fate)}"` +
            ` data-from="${dash(row.from)}" data-branch-to="${dash(row.branchTo)}">` +
            `<span role="cell">${row.line}</span><span role="cell">${dash(row.card)}</span>` +
            `<span role="cell" class="fate">${escape(row.fate)}</span>` +
            `<span role="cell" class="branch">${escape(row.branch)}</span><span role="cell">${dash(row.from)}</span>` +
            `<span role="cell">${dash(row.carets)}</span>` +
            `<span role="cell" class="warnings" title="${escape(warnings)}">${escape(warnings)}</span>` +
            `<span role="cell" class="what">${escape(describe(row))}</span></div>`;
    }
    outputBody.innerHTML = cards;
    reportBody.innerHTML = report;
    $('output').setAttribute('aria-rowcount', String(lineCount));
    $('report').setAttribute('aria-rowcount', String(lineCount));
}

function scrollToLine(line) {
    const index = Math.min(Math.max(1, line), lineCount) - 1;
    const room = viewer.scrollHeight - viewer.clientHeight;
    const last = lastFirstRow();
    viewer.scrollTop =
        lineCount * rowHeight <= maxSpace || room <= 0 ? index * rowHeight : (Math.min(index, last) / last) * room;
    requestRows(true);
}

form.addEventListener('submit', (event) => {
    event.preventDefault();
    run();
});
text.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        form.requestSubmit();
    }
});
text.addEventListener('input', () => {
    inputKey++;
    if (file) {
        fileInput.value = '';
        useFile(null);
    }
});
fileInput.addEventListener('change', () => useFile(fileInput.files[0] ?? null));
clearFile.addEventListener('click', () => {
    fileInput.value = '';
    useFile(null);
    text.focus();
});
const dropZone = $('drop-zone');
dropZone.addEventListener('dragover', (event) => {
    event.preventDefault();
    dropZone.classList.add('dragging');
});
dropZone.addEventListener('dragleave', () => dropZone.classList.remove('dragging'));
dropZone.addEventListener('drop', (event) => {
    event.preventDefault();
    dropZone.classList.remove('dragging');
    const dropped = event.dataTransfer?.files?.[0];
    if (dropped) useFile(dropped);
});
cancelButton.addEventListener('click', () => {
    worker.terminate();
    setRunning(false);
    // The new worker holds no run: the view is emptied rather than left to rows it cannot give.
    lineCount = 0;
    outputBody.innerHTML = '';
    reportBody.innerHTML = '';
    summary.textContent = '';
    setStatus('Cancelled.');
    startWorker().then(inspect, (error) => fail(error.message));
});
downloadButton.addEventListener('click', () => {
    if (!outputUrl) return;
    const link = document.createElement('a');
    link.href = outputUrl;
    link.download = outputName;
    document.body.append(link);
    link.click();
    link.remove();
});
viewer.addEventListener('scroll', () => requestRows());
window.addEventListener('resize', () => lineCount && requestRows(true));
$('goto').addEventListener('click', () => scrollToLine(Number(gotoLine.value)));
gotoLine.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
        event.preventDefault();
        scrollToLine(Number(gotoLine.value));
    }
});

startWorker().then(
    () => {
        setStatus('Ready.');
        runButton.disabled = false;
    },
    (error) => fail(`the worker did not start: ${error.message}`),
);
runButton.disabled = true;
