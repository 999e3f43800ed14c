#!/usr/bin/env node
// SPDX-License-Identifier: MIT
// deck: renumber a deck of 80-column card images from standard input to standard output.
import { runBin } from '../lib/run-wasi.js';

await runBin('deck');
