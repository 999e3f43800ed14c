// SPDX-License-Identifier: MIT
// The API's examples in the READMEs run as written, on the overlay example, so that they
// cannot drift from what the API does.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { pathToFileURL } from 'node:url';
import { after, test } from 'node:test';

import { nativeExplain, nativeDeck, packageDir, repositoryDir, runProgram } from './support.js';

const work = mkdtempSync(`${tmpdir()}/deck-docs-`);
after(() => rmSync(work, { recursive: true, force: true }));

const deckBytes = readFileSync(`${repositoryDir}examples/overlay.deck`);

function javascriptBlocks(markdown) {
  return [...markdown.matchAll(/```js\n([\s\S]*?)```/g)].map((match) => match[1]);
}

// Runs an example as a module of its own, the names it leaves to the reader bound to the overlay
// example and the package's modules; the module exports the constants the example declares.
async function runExample(code, name) {
  const declared = [...code.matchAll(/^const (\w+) =/gm)].map((match) => match[1]);
  const module = [
    `const deckBytes = new Uint8Array(${JSON.stringify([...deckBytes])});`,
    'const deckText = new TextDecoder().decode(deckBytes);',
    'const bytes = deckBytes;',
    `const deckWasm = ${JSON.stringify(`${packageDir}wasm/deck.wasm`)};`,
    `const explainWasm = ${JSON.stringify(`${packageDir}wasm/deck-explain.wasm`)};`,
    code.replace(/from 'card-deck-renumber'/g, `from ${JSON.stringify(pathToFileURL(`${packageDir}lib/index.js`).href)}`),
    `export { ${declared.join(', ')} };`,
  ].join('\n');
  const path = `${work}/${name}.mjs`;
  writeFileSync(path, module);
  return import(pathToFileURL(path).href);
}

// The example passes the modules' bytes, which a page has at hand; here they are read from disk.
const deckWithBytes = (code) =>
  code.replace(
    'const deck = await createDeck({ deck: deckWasm, explain: explainWasm });',
    "const { readFileSync } = await import('node:fs');\n" +
      'const deck = await createDeck({ deck: readFileSync(deckWasm), explain: readFileSync(explainWasm) });',
  );

const native = {
  cards: runProgram(nativeDeck, ['-s'], deckBytes, { argv0: 'deck' }).stdout,
  report: runProgram(nativeExplain, ['-s'], deckBytes, { argv0: 'deck-explain' }).stdout.toString(),
};

for (const [readme, path] of [
  ['README.md', `${repositoryDir}README.md`],
  ['npm/README.md', `${packageDir}README.md`],
]) {
  test(`the API example of ${readme} gives what deck -s and deck-explain -s write`, async () => {
    const blocks = javascriptBlocks(readFileSync(path, 'utf8'));
    assert.equal(blocks.length, 1, `one example of the API in ${readme}`);
    const code = blocks[0];
    const result = await runExample(deckWithBytes(code), readme.replace(/\W/g, '-'));
    assert.deepEqual(Buffer.from(result.cards), native.cards);
    assert.equal(result.report.text, native.report);
    // A row the example shows in a comment is the row the API gives.
    const shown = code.match(/report\.rows\[(\d+)\];\s*\/\/ (\{[\s\S]*?\})\n/);
    if (shown) {
      const literal = shown[2].replace(/\n\s*\/\/\s*/g, ' ');
      assert.deepEqual(result.report.rows[Number(shown[1])], Function(`return (${literal});`)());
    }
    if (result.deck) {
      const plain = runProgram(nativeDeck, [], deckBytes, { argv0: 'deck' }).stdout;
      assert.deepEqual(Buffer.from(result.deck.renumber(deckBytes)), plain);
    }
  });
}
