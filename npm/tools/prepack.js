// SPDX-License-Identifier: MIT
// Run by npm pack: puts into the package what the repository holds elsewhere, the license and
// the manual pages with the package's version, and refuses a package without its programs.
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';

const here = new URL('../', import.meta.url);
const repository = new URL('../', here);
const { version } = JSON.parse(readFileSync(new URL('package.json', here), 'utf8'));

for (const program of ['deck', 'deck-explain']) {
  const wasm = new URL(`wasm/${program}.wasm`, here);
  if (!existsSync(wasm) || !WebAssembly.validate(readFileSync(wasm))) {
    console.error(`prepack: no program in ${wasm.pathname}: build the wasi preset and copy its wasm files there`);
    process.exit(1);
  }
}

copyFileSync(new URL('LICENSE', repository), new URL('LICENSE', here));
mkdirSync(new URL('man/', here), { recursive: true });
for (const page of ['deck', 'deck-explain']) {
  const source = readFileSync(new URL(`docs/${page}.1.in`, repository), 'utf8');
  writeFileSync(new URL(`man/${page}.1`, here), source.replaceAll('@PROJECT_VERSION@', version));
}
