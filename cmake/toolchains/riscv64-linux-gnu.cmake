# SPDX-License-Identifier: MIT
# 64-bit RISC-V (RV64GC), little-endian.
set(DECK_TRIPLET riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(DECK_QEMU qemu-riscv64-static)
# qemu 7.2 has no "max" processor here; rv64 is its generic RV64GC processor.
set(DECK_QEMU_CPU rv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
