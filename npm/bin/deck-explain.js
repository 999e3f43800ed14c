#!/usr/bin/env node
// SPDX-License-Identifier: MIT
// deck-explain: report what deck does to each line of a deck read from standard input.
import { runBin } from '../lib/run-wasi.js';

await runBin('deck-explain');
