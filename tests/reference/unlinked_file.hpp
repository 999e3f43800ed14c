// SPDX-License-Identifier: MIT
// The temporary file of the tests and the fuzzer, made in one place.
#pragma once

// A new empty file in TMPDIR (/tmp when unset), open for reading and writing, closed on exec,
// and already unlinked; -1, errno set, when none can be made. The tests' own
// unlinked_temporary_file is this one, failing the test besides.
int new_unlinked_file();
