// SPDX-License-Identifier: MIT
// The page in a real browser: Chromium headless, the page opened from file:// with the
// browser's rules as they are, each deck given as a user gives it, the bytes of the download
// compared with the native deck's.
//
// Environment: CHROMIUM (default: chromium or chromium-browser on PATH), DECK_NATIVE and
// DECK_EXPLAIN_NATIVE (default: build/deck and build/deck-explain of the tree), and, for
// build.js, DECK_NPM_LIB and DECK_WASM_DIR.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const top = path.resolve(web, '..');
const examples = path.join(top, 'examples');
const pagePath = path.join(top, 'build-web', 'deck.html');
const screenshot = path.join(top, 'build-web', 'screenshot.png');
const deckNative = path.resolve(process.env.DECK_NATIVE ?? path.join(top, 'build', 'deck'));
const explainNative = path.resolve(process.env.DECK_EXPLAIN_NATIVE ?? path.join(top, 'build', 'deck-explain'));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'deck-web-test-'));

function chromiumPath() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    for (const name of ['chromium', 'chromium-browser']) {
        const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).stdout.trim();
        if (found) return found;
    }
    throw new Error('no chromium on PATH (Debian: apt-get install chromium), and CHROMIUM is not set');
}

// What a native program writes for the deck in file, as bytes; its status must be 0.
function native(program, file, overlay) {
    const input = fs.openSync(file, 'r');
    try {
        const result = spawnSync(program, overlay ? ['-s'] : [], {
            stdio: [input, 'pipe', 'pipe'],
            maxBuffer: 1 << 30,
        });
        assert.equal(result.status, 0, `${program}: ${result.stderr}`);
        return result.stdout;
    } finally {
        fs.closeSync(input);
    }
}

// A seeded generator (mulberry32), so that a failing deck can be made again.
function random(seed) {
    let state = seed >>> 0;
    return () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

const entryMark = 'N000000,040040,040040,040040';
const discardPatterns = [',015022)024056,029036', ',068072)063067/061039'];

// Lines of every kind deck tells apart: ordinary cards with carets, overlay entry cards
// alone and in runs, discard cards, short, empty and long lines, tabs, and CR LF ends where
// crlf is given; the last line may lack its line end.
function randomLines(seed, count, { crlf = 0 } = {}) {
    const next = random(seed);
    const pick = (text) => text[Math.floor(next() * text.length)];
    // Bytes past ASCII too (each character one byte, as writeDeck writes them), which a text
    // decoding of the output on its way to the download would change.
    const word = (length, alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ^,.\xc9\xa0\xff') =>
        Array.from({ length }, () => pick(alphabet)).join('');
    const branch = () => word(4, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ');
    const lines = [];
    for (let i = 0; i < count; i++) {
        const kind = next();
        let line;
        if (kind < 0.5) line = `  ${word(Math.floor(next() * 36))}`.padEnd(67) + branch() + word(9, '0123456789 ');
        else if (kind < 0.72) line = `  ENTRY ${word(Math.floor(next() * 24))}`.padEnd(39) + entryMark + branch() + word(9);
        else if (kind < 0.8) line = pick(discardPatterns) + word(Math.floor(next() * 59));
        else if (kind < 0.9) line = word(Math.floor(next() * 70));
        else if (kind < 0.95) line = word(81 + Math.floor(next() * 120));
        else line = `\t${word(20)}\t`.padEnd(67) + branch();
        lines.push(line + (next() < crlf ? '\r' : ''));
    }
    return lines;
}

function writeDeck(name, lines, { finalNewline = true } = {}) {
    const file = path.join(scratch, name);
    fs.writeFileSync(file, lines.join('\n') + (finalNewline ? '\n' : ''), 'latin1');
    return file;
}

let browser;

before(() => {
    execFileSync(process.execPath, [path.join(web, 'build.js'), pagePath], { stdio: 'inherit' });
    for (const program of [deckNative, explainNative])
        assert.ok(fs.existsSync(program), `${program} is not built (set DECK_NATIVE and DECK_EXPLAIN_NATIVE)`);
});

after(async () => {
    await browser?.close();
    fs.rmSync(scratch, { recursive: true, force: true });
});

async function openPage(url = pathToFileURL(pagePath).href) {
    browser ??= await chromium.launch({ executablePath: chromiumPath() });
    const page = await browser.newPage({ acceptDownloads: true, viewport: { width: 1700, height: 1100 } });
    // Errors of its scripts and of the browser's console (a refused fetch, a policy broken),
    // and every URL it asked for.
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
    page.errors = errors;
    page.requests = [];
    page.on('request', (request) => page.requests.push(request.url()));
    await page.goto(url);
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.', null, {
        timeout: 30_000,
    });
    return page;
}

// The version deck-explain gives, which the page names.
function nativeVersion() {
    return execFileSync(explainNative, ['--version'], { encoding: 'utf8' }).trim().split(' ')[1];
}

// Runs the page on a file chosen in its file input, or on text typed into its text box, by
// its button or from the keyboard, and returns the bytes of the download.
async function runPage(page, { file, text, overlay = false, stripCr = false, keyboard = false, timeout = 60_000 }) {
    if (file !== undefined) await page.setInputFiles('#deck-file', file);
    await page.setChecked('#overlay', overlay);
    if (stripCr) await page.check('#strip-cr');
    if (text !== undefined) await page.fill('#deck-input', text);
    if (keyboard) await page.press('#deck-input', 'Control+Enter');
    else await page.click('#run');
    await page.waitForFunction(() => /^(Done|deck failed)/.test(document.getElementById('status').textContent), null, {
        timeout,
    });
    const status = await page.textContent('#status');
    assert.match(status, /^Done: deck( -s)? wrote [\d,]+ bytes in /);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    return fs.readFileSync(await download.path());
}

// The report's rows as the page shows them, each as deck-explain writes its line.
async function reportLines(page) {
    await page.waitForSelector('#report[aria-rowcount]', { state: 'attached' });
    return page.$$eval('#report .body .report-row', (rows) =>
        rows.map((row) =>
            [...row.querySelectorAll('[role=cell]')]
                .filter((cell) => !cell.classList.contains('what'))
                .map((cell) => cell.textContent)
                .join('\t'),
        ),
    );
}

function nativeReportLines(file, overlay) {
    return native(explainNative, file, overlay).toString('latin1').split('\n').slice(1, -2);
}

// Whether the last report row shown lies whole inside the viewer.
function lastRowWhole(page) {
    return page.evaluate(() => {
        const rows = document.querySelectorAll('#report .body .report-row');
        const viewer = document.getElementById('viewer').getBoundingClientRect();
        const bottom = rows[rows.length - 1].getBoundingClientRect().bottom;
        return bottom <= viewer.top + document.getElementById('viewer').clientHeight;
    });
}

// A line as the page shows its bytes: a carriage return as ↵, a tab as →, another byte
// outside printable ASCII as ·.
function shownAsText(line) {
    return line.replace(/\r/g, '↵').replace(/\t/g, '→').replace(/[^\x20-\x7e↵→]/g, '·');
}

const modes = [
    { name: 'plain', overlay: false },
    { name: '-s', overlay: true },
];

describe('the download holds the bytes native deck writes', () => {
    const decks = [
        ...fs
            .readdirSync(examples)
            .filter((name) => name.endsWith('.deck'))
            .map((name) => ({ name, make: () => path.join(examples, name) })),
        { name: 'random deck 1', make: () => writeDeck('random-1.deck', randomLines(1, 300)) },
        { name: 'random deck 2, 20% CR LF', make: () => writeDeck('random-2.deck', randomLines(2, 2000, { crlf: 0.2 })) },
        {
            name: 'random deck 3, no final line end',
            make: () => writeDeck('random-3.deck', randomLines(3, 150), { finalNewline: false }),
        },
        { name: 'random deck 4, past card 9999', make: () => writeDeck('random-4.deck', randomLines(4, 14000)) },
        { name: 'an empty file', make: () => writeDeck('empty.deck', [], { finalNewline: false }) },
    ];
    for (const deck of decks)
        for (const mode of modes)
            test(`${deck.name}, ${mode.name}`, async () => {
                const file = deck.make();
                const page = await openPage();
                const bytes = await runPage(page, { file, overlay: mode.overlay });
                assert.ok(bytes.equals(native(deckNative, file, mode.overlay)), 'the download differs from deck');
                const shown = await reportLines(page);
                assert.deepEqual(shown, nativeReportLines(file, mode.overlay).slice(0, shown.length));
                // Each card shown as deck wrote it, a byte outside printable ASCII as the page shows one.
                const written = native(deckNative, file, mode.overlay).toString('latin1').split('\n');
                const cards = await page.$$eval('#output .body .card-row:not([data-card="-"])', (rows) =>
                    rows.map((row) => [Number(row.dataset.card), row.textContent]),
                );
                for (const [card, text] of cards)
                    assert.equal(text, shownAsText(written[card - 1]), `card ${card}`);
                assert.deepEqual(page.errors, []);
                // Nothing but the page itself and its own Blob URLs.
                assert.deepEqual(
                    page.requests.filter((url) => url !== pathToFileURL(pagePath).href && !url.startsWith('blob:')),
                    [],
                );
                await page.close();
            });

    test('a deck pasted into the text box, -s, run by Ctrl+Enter', async () => {
        const file = path.join(examples, 'overlay.deck');
        const page = await openPage();
        const bytes = await runPage(page, { text: fs.readFileSync(file, 'latin1'), overlay: true, keyboard: true });
        assert.ok(bytes.equals(native(deckNative, file, true)));
        await page.close();
    });

    test('a file dropped onto the deck box, after text was typed', async () => {
        const file = path.join(examples, 'sample.deck');
        const page = await openPage();
        await page.fill('#deck-input', 'NOT THE DECK\n');
        const transfer = await page.evaluateHandle(
            ([name, content]) => {
                const data = new DataTransfer();
                data.items.add(new File([content], name));
                return data;
            },
            ['sample.deck', fs.readFileSync(file, 'latin1')],
        );
        await page.dispatchEvent('#drop-zone', 'drop', { dataTransfer: transfer });
        assert.match(await page.textContent('#file-info'), /^Using the file sample\.deck/);
        const bytes = await runPage(page, {});
        assert.ok(bytes.equals(native(deckNative, file, false)));
        await page.close();
    });
});

test('the page served by a static host', async () => {
    const server = http.createServer((request, response) => {
        if (request.url !== '/deck.html') return response.writeHead(404).end();
        response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(fs.readFileSync(pagePath));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
        const page = await openPage(`http://127.0.0.1:${server.address().port}/deck.html`);
        const file = path.join(examples, 'overlay.deck');
        assert.ok((await runPage(page, { file, overlay: true })).equals(native(deckNative, file, true)));
        assert.deepEqual(page.errors, []);
        await page.close();
    } finally {
        server.close();
    }
});

describe('the report beside the cards', () => {
    const row = (page, line) =>
        page.$eval(`#report .report-row[data-line="${line}"]`, (element) => ({
            ...element.dataset,
            what: element.querySelector('.what').textContent,
            warnings: element.querySelector('.warnings').textContent,
        }));
    const card = (page, line) =>
        page.$eval(`#output .card-row[data-line="${line}"]`, (element) => ({
            num: [...element.querySelectorAll('.num')].map((span) => span.textContent).join(''),
            moved: [...element.querySelectorAll('.moved')].map((span) => span.textContent).join(''),
            carets: element.querySelectorAll('.caret').length,
            removed: getComputedStyle(element.querySelector('.card')).textDecorationLine,
        }));

    test('an entry card removed under -s, its branch moved onto the card before it', async () => {
        const page = await openPage();
        await runPage(page, { file: path.join(examples, 'overlay.deck'), overlay: true });
        assert.deepEqual(await row(page, 6), {
            line: '6',
            card: '-',
            fate: 'removed',
            from: '-',
            branchTo: '5',
            what: 'removed as an overlay entry card; its branch went onto line 5',
            warnings: '-',
        });
        assert.equal((await row(page, 5)).what, 'written with the branch of line 6');
        assert.deepEqual(await card(page, 5), { num: '0005', moved: 'X002', carets: 0, removed: 'none' });
        assert.equal((await card(page, 6)).removed, 'line-through');
        assert.equal(await page.textContent('#summary'), native(explainNative, path.join(examples, 'overlay.deck'), true).toString().trim().split('\n').at(-1));
        await page.close();
    });

    test('an entry card whose branch is written nowhere, warned of', async () => {
        const page = await openPage();
        await runPage(page, { file: path.join(examples, 'lost-branch.deck'), overlay: true });
        const lost = await row(page, 2);
        assert.equal(lost.fate, 'removed');
        assert.equal(lost.branchTo, '-');
        assert.equal(lost.what, 'removed as an overlay entry card; its branch is written nowhere');
        assert.equal(lost.warnings, 'branch written nowhere');
        await page.close();
    });

    test('discard cards removed, carets blanked, the last card keeping its carets', async () => {
        const page = await openPage();
        await runPage(page, { file: path.join(examples, 'sample.deck') });
        for (const line of [3, 7]) {
            const discard = await row(page, line);
            assert.equal(discard.fate, 'discard');
            assert.equal(discard.what, 'removed as a discard card');
            assert.equal((await card(page, line)).removed, 'line-through');
        }
        assert.deepEqual(await card(page, 2), { num: '0002', moved: '', carets: 2, removed: 'none' });
        assert.equal((await card(page, 8)).carets, 0);
        await page.close();
    });

    test('the view scrolled from the keyboard shows the last line of the deck at its end', async () => {
        const file = writeDeck('scrolled.deck', randomLines(5, 5000));
        const page = await openPage();
        await runPage(page, { file });
        await page.focus('#viewer');
        await page.keyboard.press('PageDown');
        await page.waitForFunction(() => document.querySelector('#report .body .report-row').dataset.line !== '1');
        await page.keyboard.press('End');
        await page.waitForSelector('#report .report-row[data-line="5000"]');
        assert.ok(await lastRowWhole(page), 'the last line is hidden in part');
        assert.deepEqual((await reportLines(page)).at(-1), nativeReportLines(file, false).at(-1));
        await page.close();
    });

    test('the page names the release of its programs', async () => {
        const page = await openPage();
        assert.equal(await page.textContent('#version'), nativeVersion());
        assert.equal(await page.title(), `deck ${nativeVersion()}: what it does to each card`);
        await page.close();
    });

    test('a screenshot of a deck of every kind of line, for the log', async () => {
        const lines = [
            ...fs.readFileSync(path.join(examples, 'sample.deck'), 'latin1').trimEnd().split('\n'),
            ...fs.readFileSync(path.join(examples, 'overlay.deck'), 'latin1').trimEnd().split('\n'),
            ...fs.readFileSync(path.join(examples, 'lost-branch.deck'), 'latin1').trimEnd().split('\n'),
            `${'  SHORT CARD WITH A DOS LINE END'.padEnd(39)}${entryMark}\r`,
        ];
        const file = writeDeck('every-kind.deck', lines);
        const page = await openPage();
        const bytes = await runPage(page, { file, overlay: true });
        assert.ok(bytes.equals(native(deckNative, file, true)));
        await page.screenshot({ path: screenshot, fullPage: true });
        console.log(`screenshot: ${screenshot}`);
        await page.close();
    });
});

describe('CR LF line ends', () => {
    // The deck of deck(1)'s caveat: the carriage return of a 67-column entry card goes into
    // the branch of the card before it.
    const dosDeck = () =>
        writeDeck('dos.deck', [`${'E0'.padEnd(39)}${entryMark}\r`, 'C1\r', `${'E1'.padEnd(39)}${entryMark}\r`, 'C2\r']);

    test('offered, off until chosen, and the carriage returns kept without it', async () => {
        const file = dosDeck();
        const page = await openPage();
        assert.equal(await page.isVisible('#crlf-offer'), false);
        await page.setInputFiles('#deck-file', file);
        await page.waitForSelector('#crlf-offer', { state: 'visible' });
        assert.equal(await page.isChecked('#strip-cr'), false);
        assert.match(await page.textContent('#crlf-note'), /^4 lines end in CR LF\./);
        const bytes = await runPage(page, { overlay: true });
        assert.ok(bytes.equals(native(deckNative, file, true)));
        assert.ok(bytes.includes(13), 'the carriage returns are kept');
        assert.match(await page.textContent('#status'), /The carriage returns of 4 CR LF line ends were kept\./);
        assert.equal((await page.textContent('#report .report-row[data-line="1"] .warnings')).trim(), 'branch holds a byte outside printable ASCII');
        await page.close();
    });

    test('removed first when chosen, as tr -d would', async () => {
        const file = dosDeck();
        const stripped = writeDeck('dos-stripped.deck', fs.readFileSync(file, 'latin1').replaceAll('\r', '').trimEnd().split('\n'));
        const page = await openPage();
        for (const mode of modes) {
            const bytes = await runPage(page, { file, overlay: mode.overlay, stripCr: true });
            assert.ok(bytes.equals(native(deckNative, stripped, mode.overlay)), mode.name);
            assert.ok(!bytes.includes(13));
            assert.match(await page.textContent('#status'), /4 carriage returns were removed first\./);
        }
        await page.close();
    });

    test('not offered for a deck with LF line ends', async () => {
        const page = await openPage();
        await page.setInputFiles('#deck-file', path.join(examples, 'sample.deck'));
        await page.waitForFunction(() => document.getElementById('file-info').textContent.startsWith('Using the file'));
        await runPage(page, {});
        assert.equal(await page.isVisible('#crlf-offer'), false);
        await page.close();
    });
});

describe('a deck of 100 MB', () => {
    test('completes with the bytes of deck -s while the page answers input', { timeout: 600_000 }, async () => {
        const file = path.join(scratch, 'large.deck');
        const out = fs.openSync(file, 'w');
        const block = randomLines(100, 20_000, { crlf: 0.01 }).join('\n') + '\n';
        let size = 0;
        for (let i = 0; size < 100 * 2 ** 20; i++) {
            // Each block a little different, so that no two cards are alike throughout.
            const text = block.replaceAll('ENTRY ', `E${String(i % 100).padStart(2, '0')}ENT`);
            fs.writeSync(out, text, null, 'latin1');
            size += text.length;
        }
        fs.closeSync(out);
        const expected = createHash('sha256').update(native(deckNative, file, true)).digest('hex');

        const page = await openPage();
        await page.setInputFiles('#deck-file', file);
        await page.setChecked('#overlay', true);
        // What the page's own handlers saw of a field typed into while deck ran.
        await page.evaluate(() => {
            window.seenWhileRunning = [];
            document.getElementById('goto-line').addEventListener('input', (event) => {
                if (document.body.classList.contains('running'))
                    window.seenWhileRunning.push({
                        value: event.target.value,
                        progress: document.getElementById('progress').value,
                    });
            });
        });
        const done = () => page.evaluate(() => document.getElementById('status').textContent.startsWith('Done'));
        const started = performance.now();
        await page.click('#run');
        // Keys typed one by one for as long as deck runs (a bounded number): each is handled
        // by the page at once if the run leaves it free, and after the run if it does not.
        await page.click('#goto-line');
        for (let key = 0; key < 100_000 && !(await done()); key++) await page.keyboard.press(String(key % 10));
        await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Done'), null, {
            timeout: 300_000,
        });
        const pageTime = performance.now() - started;
        const deckTime = Number(await page.getAttribute('#status', 'data-deck-time'));
        // Each beside cat, in this one run, through the same pipe into this process.
        const time = (program, args) => {
            const input = fs.openSync(file, 'r');
            const start = performance.now();
            const result = spawnSync(program, args, { stdio: [input, 'pipe', 'pipe'], maxBuffer: 1 << 30 });
            const took = performance.now() - start;
            fs.closeSync(input);
            assert.equal(result.status, 0);
            return took;
        };
        const cat = time('cat', []);
        const nativeDeck = time(deckNative, ['-s']);
        const nativeBoth = nativeDeck + time(explainNative, ['-s']);
        const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
        const ratio = (ms) => `${(ms / cat).toFixed(1)}x cat`;
        console.log(
            `100 MB deck, -s, cat ${s(cat)}: deck in the page's worker ${s(deckTime)} (${ratio(deckTime)}), ` +
                `native deck ${s(nativeDeck)} (${ratio(nativeDeck)}); the page's whole run from the click ` +
                `${s(pageTime)} (${ratio(pageTime)}), native deck and deck-explain ${s(nativeBoth)} (${ratio(nativeBoth)})`,
        );
        const seen = await page.evaluate(() => window.seenWhileRunning);
        assert.ok(seen.length > 0, 'no input event was handled while deck ran');
        assert.ok(
            seen.some((event) => event.progress > 0 && event.progress < 1),
            'no input event was handled while the progress bar moved',
        );
        assert.ok(await page.isHidden('#progress'));
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
        const got = createHash('sha256');
        for await (const chunk of fs.createReadStream(await download.path())) got.update(chunk);
        assert.equal(got.digest('hex'), expected);
        // The view shows a window of the rows, wherever one scrolls to.
        await page.fill('#goto-line', '1000000');
        await page.click('#goto');
        await page.waitForSelector('#report .report-row[data-line="1000000"]');
        assert.ok((await page.$$('#report .body .report-row')).length < 100);
        const lines = Number(/^# (\d+) lines read/.exec(await page.textContent('#summary'))[1]);
        await page.focus('#viewer');
        await page.keyboard.press('End');
        await page.waitForSelector(`#report .report-row[data-line="${lines}"]`);
        assert.ok(await lastRowWhole(page), 'the last line is hidden in part');
        await page.screenshot({ path: path.join(top, 'build-web', 'screenshot-large.png') });

        // A run cancelled halfway, then another on a small deck.
        await page.click('#run');
        await page.waitForFunction(() => document.getElementById('progress').value > 0, null, { timeout: 120_000 });
        await page.click('#cancel');
        assert.equal(await page.textContent('#status'), 'Cancelled.');
        await page.waitForFunction(() => !document.getElementById('run').disabled);
        const small = path.join(examples, 'overlay.deck');
        assert.ok((await runPage(page, { file: small, overlay: true })).equals(native(deckNative, small, true)));
        assert.deepEqual(page.errors, []);
        await page.close();
    });
});
