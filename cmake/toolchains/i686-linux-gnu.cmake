# SPDX-License-Identifier: MIT
# 32-bit x86, run natively on an x86-64 host.
set(DECK_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
