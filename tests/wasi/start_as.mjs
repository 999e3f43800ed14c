// SPDX-License-Identifier: MIT
// start_as.mjs [-0 ARG0] PROGRAM.wasm [ARG...]: runs a WASI program through the npm
// package's launcher with the arguments given and argument 0 of the caller's choosing
// (PROGRAM's path by default): what qemu-user's -0 does, for the tests, where the package's
// bins would give the bin's name.
import { runWasi } from '../../npm/lib/run-wasi.js';

const words = process.argv.slice(2);
const argv0 = words[0] === '-0' ? words.splice(0, 2)[1] : words[0];
await runWasi(words[0], [argv0, ...words.slice(1)]);
