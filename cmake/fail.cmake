# SPDX-License-Identifier: MIT
# A test that fails with its reason: cmake -DREASON=... -P fail.cmake
message(FATAL_ERROR "${REASON}")
