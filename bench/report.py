# SPDX-License-Identifier: MIT
"""The Markdown tables of bench/run, from the figures its Bench has measured.

Each function prints one part of the report on stdout; bench is the run's Bench, whose
settings (seed, rounds, readers, deck sizes) the tables name. A ratio whose divisor's median
was 0 s is None and prints as -.
"""

import os
import platform
import subprocess
from pathlib import Path

import card_classes

REPO = Path(__file__).resolve().parent.parent


def size_bytes(text):
    shift = {"K": 10, "M": 20, "G": 30}.get(text[-1], 0)
    return int(text[:-1] if shift else text) << shift


def human_size(count):
    for unit, shift in (("GiB", 30), ("MiB", 20), ("KiB", 10)):
        if count >= 1 << shift and count % (1 << shift) == 0:
            return f"{count >> shift} {unit}"
    return f"{count} B"


def ratio_text(ratio):
    return "-" if ratio is None else f"{ratio:.2f}"


def spread_text(spread):
    """The lowest and highest round ratio."""
    return "-" if spread is None else f"{spread[0]:.2f}-{spread[1]:.2f}"


def main_tables(bench, deterministic, shapes, sizes, pipe, pipeline, trimmed, long_line):
    def ms(seconds):
        return f"{seconds * 1000:.1f} ms"

    def spread(timing, index):
        return spread_text(timing.spreads[index])

    def cpu_split(timing, index):
        user, system = timing.cpu[index]
        return f"{ms(user)} / {ms(system)}"

    def mib(kib):
        return f"{kib / 1024:.2f} MiB"

    def ns_per_card(seconds, cards):
        return f"{seconds * 1e9 / cards:.1f} ns/card"

    cpu = next((line.split(":", 1)[1].strip() for line in Path("/proc/cpuinfo").read_text().splitlines()
                if line.startswith("model name")), platform.processor())
    version = subprocess.run([bench.compiler, "--version"], capture_output=True, text=True).stdout
    revision = subprocess.run(["git", "-C", REPO, "describe", "--always", "--dirty"], capture_output=True,
                              text=True).stdout.strip() or "unknown"
    samples = bench.rounds * bench.runs
    shape_human = human_size(size_bytes(bench.shape_size))

    print("## Benchmark")
    print()
    print(f"- Machine: {cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}")
    print(f"- Compiler: {version.splitlines()[0]}, CMake release preset")
    print(f"- Source: {revision}")
    print(f"- Decks: made by generate_deck with seed {bench.seed}; the same seed gives the same bytes for "
          f"every shape ({'checked' if all(deterministic.values()) else 'NOT SO'}). Times are "
          f"wall-clock medians of {samples} runs per command: {bench.rounds} hyperfine rounds that "
          f"take the commands of a table side by side, each round with {bench.warmup} warm-up and "
          f"{bench.runs} timed runs of every command. Ratios to cat are the medians of the rounds' "
          "ratios (paired). Output goes to /dev/null.")
    print(f"- Reader: every time and peak below is of deck's {bench.reader} reader; the instruction "
          "counts are given for every reader: " + ", ".join(name for name, _, _ in bench.readers) + ".")
    if bench.quick:
        print("- Quick run: small decks only; the times are dominated by process start-up, and a ratio "
              "whose divisor took a median of 0 s, below the clock's resolution, shows as -")
    print()

    print(f"### Deck shapes ({shape_human} each, reading a file, {bench.reader} reader)")
    print()
    print("| Shape | Lines | Mean columns | cat | deck | deck -s | deck / cat | deck -s / cat "
          "| Peak RSS deck | Peak RSS deck -s | Ir/card deck | Ir/card deck -s |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for shape in shapes:
        # The carriage return of a CRLF line is one of its columns.
        print(f"| {shape['name']} | {shape['lines']:,} | {shape['mean']:.1f} | {ms(shape['times'][0])} "
              f"| {ms(shape['times'][1])} | {ms(shape['times'][2])} | {ratio_text(shape['ratios'][1])} "
              f"| {ratio_text(shape['ratios'][2])} | {mib(shape['rss']['deck'])} | {mib(shape['rss']['deck -s'])} "
              f"| {shape['per_card']['deck']:.1f} | {shape['per_card']['deck -s']:.1f} |")
    print()
    print("Shapes: " + "; ".join(f"{shape['name']}: {shape['description']}" for shape in shapes) + ".")
    print(f"Ir/card: callgrind's instructions over the first {bench.callgrind_cards:,} cards of a deck of the "
          f"same shape, less its count over empty input, divided by {bench.callgrind_cards:,}. Mean columns "
          "count a carriage return before the line end.")
    print()

    print("### Instructions per card, by reader")
    print()
    print("| Shape | " + " | ".join(f"{name} deck | {name} deck -s | {name} -s adds" for name, _, _ in bench.readers)
          + " |")
    print("|---|" + "---:|---:|---:|" * len(bench.readers))
    for shape in shapes:
        cells = []
        for name, _, _ in bench.readers:
            plain, overlay = shape["counts"][name, "deck"], shape["counts"][name, "deck -s"]
            cells += [f"{plain:.1f}", f"{overlay:.1f}", f"{overlay - plain:.1f}"]
        print(f"| {shape['name']} | " + " | ".join(cells) + " |")
    print()
    print(f"Each reader is the pass of the release build over one entry of its table of readers (bench's "
          f"run_reader); {bench.reader}, the first, is the one deck runs here.")
    print()

    mix = shapes[0]
    timing = mix["timing"]
    print(f"### Reading a file ({shape_human} mix, {mix['lines']:,} cards, {bench.reader} reader)")
    print()
    print("Round ratios: the lowest and highest ratio of a round, how far the machine moved the figure. "
          "User / system: hyperfine's mean CPU times of a round, the median over the rounds.")
    print()
    print("| Command | Median time | Ratio to cat | Round ratios | User / system | Peak RSS "
          "| Instructions per card |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    print(f"| `cat deck` | {ms(mix['times'][0])} | 1.00 | | {cpu_split(timing, 0)} "
          f"| {mib(mix['rss']['cat'])} | |")
    print(f"| `deck <deck` | {ms(mix['times'][1])} | {ratio_text(mix['ratios'][1])} | {spread(timing, 1)} "
          f"| {cpu_split(timing, 1)} | {mib(mix['rss']['deck'])} | {mix['per_card']['deck']:.1f} |")
    print(f"| `deck -s <deck` | {ms(mix['times'][2])} | {ratio_text(mix['ratios'][2])} | {spread(timing, 2)} "
          f"| {cpu_split(timing, 2)} | {mib(mix['rss']['deck -s'])} | {mix['per_card']['deck -s']:.1f} |")
    print(f"| `read_floor <deck` | {ms(mix['times'][3])} | {ratio_text(mix['ratios'][3])} | {spread(timing, 3)} "
          f"| {cpu_split(timing, 3)} | | |")
    print()
    floor_line(timing)

    print(f"### Reading a pipe ({shape_human} mix, {bench.reader} reader)")
    print()
    pipe_times, pipe_ratios = pipe.times, pipe.ratios
    print("| Command | Median time | Ratio to cat | Round ratios |")
    print("|---|---:|---:|---:|")
    print(f"| `cat deck \\| cat` | {ms(pipe_times[0])} | 1.00 | |")
    print(f"| `cat deck \\| deck` | {ms(pipe_times[1])} | {ratio_text(pipe_ratios[1])} | {spread(pipe, 1)} |")
    print(f"| `cat deck \\| deck -s` | {ms(pipe_times[2])} | {ratio_text(pipe_ratios[2])} "
          f"| {spread(pipe, 2)} |")
    print()

    pipeline_times, pipeline_ratios = pipeline.times, pipeline.ratios
    print(f"### In a pipeline ({shape_human} mix, {bench.reader} reader)")
    print()
    print("| Command | Median time | Ratio to cat | Round ratios |")
    print("|---|---:|---:|---:|")
    print(f"| `cat deck \\| cat \\| cat` | {ms(pipeline_times[0])} | 1.00 | |")
    print(f"| `cat deck \\| deck \\| cat` | {ms(pipeline_times[1])} | {ratio_text(pipeline_ratios[1])} "
          f"| {spread(pipeline, 1)} |")
    print(f"| `cat deck \\| deck -s \\| cat` | {ms(pipeline_times[2])} | {ratio_text(pipeline_ratios[2])} "
          f"| {spread(pipeline, 2)} |")
    print()

    timing = trimmed["timing"]
    trimmed_times, trimmed_ratios = timing.times, timing.ratios
    print(f"### A trimmed deck of {trimmed['cards']:,} cards, reading a file ({bench.reader} reader)")
    print()
    print("| Command | Median time | Ratio to cat | Round ratios | User / system | Peak RSS |")
    print("|---|---:|---:|---:|---:|---:|")
    print(f"| `cat deck` | {ms(trimmed_times[0])} | 1.00 | | {cpu_split(timing, 0)} | |")
    print(f"| `deck <deck` | {ms(trimmed_times[1])} | {ratio_text(trimmed_ratios[1])} | {spread(timing, 1)} "
          f"| {cpu_split(timing, 1)} | {mib(trimmed['rss']['deck'])} |")
    print(f"| `deck -s <deck` | {ms(trimmed_times[2])} | {ratio_text(trimmed_ratios[2])} | {spread(timing, 2)} "
          f"| {cpu_split(timing, 2)} | {mib(trimmed['rss']['deck -s'])} |")
    print(f"| `read_floor <deck` | {ms(trimmed_times[3])} | {ratio_text(trimmed_ratios[3])} | {spread(timing, 3)} "
          f"| {cpu_split(timing, 3)} | |")
    print()
    floor_line(timing)

    print(f"### One {human_size(long_line['length'])} line without a line end")
    print()
    print("| Command | Peak RSS of deck | Output |")
    print("|---|---:|---|")
    print(f"| `head -c {bench.long_line} /dev/zero \\| tr '\\0' x \\| deck` | {mib(long_line['rss'])} "
          f"| {long_line['verdict']} |")
    print(f"| the same, portable build | {mib(long_line['rss_portable'])} "
          f"| {long_line['builds']} to the release build |")
    print()

    print("### Cost against deck size (the mix)")
    print()
    print("Time per card is the median time divided by the cards in the deck, so the start-up of the "
          "process weighs on the small decks.")
    print()
    print("| Deck | Cards | cat | deck | deck -s | deck / cat | deck -s / cat | Peak RSS deck "
          "| Peak RSS deck -s |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for size, row in sizes.items():
        cards = row["cards"]
        print(f"| {human_size(size_bytes(size))} | {cards:,} | {ns_per_card(row['times'][0], cards)} "
              f"| {ns_per_card(row['times'][1], cards)} | {ns_per_card(row['times'][2], cards)} "
              f"| {ratio_text(row['ratios'][1])} | {ratio_text(row['ratios'][2])} | {mib(row['rss']['deck'])} "
              f"| {mib(row['rss']['deck -s'])} |")
    print()
    print("The cost of the cards added from one size to the next, with the start-up of the process taken out:")
    print()
    print("| Decks | cat | deck | deck -s |")
    print("|---|---:|---:|---:|")
    names = list(sizes)
    for small, large in zip(names, names[1:]):
        added = sizes[large]["cards"] - sizes[small]["cards"]
        slopes = [f"{(sizes[large]['times'][i] - sizes[small]['times'][i]) * 1e9 / added:.1f} ns/card"
                  for i in range(3)]
        print(f"| {human_size(size_bytes(small))} to {human_size(size_bytes(large))} | {' | '.join(slopes)} |")
    print()

    print("### Readers, output compared (" + ", ".join(name for name, _, _ in bench.readers) + ")")
    print()
    print("| Deck | deck | deck -s |")
    print("|---|---|---|")
    for shape in shapes:
        print(f"| {shape_human} {shape['name']} | {shape['same']['deck']} | {shape['same']['deck -s']} |")
        print(f"| {bench.callgrind_cards:,} cards, {shape['name']} | {shape['same_cards']['deck']} "
              f"| {shape['same_cards']['deck -s']} |")
    print(f"| {trimmed['cards']:,} trimmed cards | {trimmed['same']['deck']} | {trimmed['same']['deck -s']} |")
    print(f"| {human_size(long_line['length'])} line (release and portable builds) | {long_line['builds']} | |")


def floor_line(timing):
    """deck over the floor, both modes, from the rounds of a table whose commands are cat, deck,
    deck -s and the floor."""
    cells = []
    for index, command in ((1, "deck"), (2, "deck -s")):
        ratio, rounds = timing.paired(index, 3)
        cells.append(f"{command} / floor {ratio_text(ratio)} (rounds {spread_text(rounds)})")
    print("The floor, read_floor, reads the deck through deck's own input stream (the file mapped in "
          "deck's windows) and loads every byte, doing no card work: " + "; ".join(cells) + ".")
    print()


def memory_table(memory):
    def mib(kib):
        return f"{kib / 1024:.2f} MiB"

    print()
    print("### Memory")
    print()
    print("deck's own memory is the most RssAnon seen in /proc while it ran: its buffers, heap and stack. "
          "Peak RSS is VmHWM at its end, the figure /usr/bin/time shows: it also counts the pages of the "
          "program and its libraries and the page-cache pages of the file deck has mapped, which belong "
          "to the page cache whoever reads them.")
    print()
    print("| Input | deck: own memory | deck: peak RSS | deck -s: own memory | deck -s: peak RSS |")
    print("|---|---:|---:|---:|---:|")
    for row in memory:
        plain, overlay = row["figures"]["deck"], row["figures"]["deck -s"]
        print(f"| {row['name']} | {mib(plain[0])} | {mib(plain[1])} | {mib(overlay[0])} | {mib(overlay[1])} |")


def explain_table(bench, explain):
    shape_human = human_size(size_bytes(bench.shape_size))
    print()
    print(f"### deck-explain against deck ({shape_human} each, reading a file)")
    print()
    print("| Shape | deck-explain | deck-explain -s | deck-explain / deck | deck-explain -s / deck -s "
          "| Peak RSS deck-explain | Peak RSS deck-explain -s |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for row in explain:
        print(f"| {row['name']} | {row['times']['deck'] * 1000:.1f} ms | {row['times']['deck -s'] * 1000:.1f} ms "
              f"| {ratio_text(row['ratios']['deck'])} | {ratio_text(row['ratios']['deck -s'])} "
              f"| {row['rss']['deck'] / 1024:.2f} MiB | {row['rss']['deck -s'] / 1024:.2f} MiB |")
    print()
    print("Ratios are deck-explain's median time over deck's in the same mode, round by round, with both "
          "outputs to /dev/null; deck-explain writes one report line for every input line.")


def class_table(bench, counts):
    print()
    print("### Instructions per card by card class, every reader")
    print()
    print("| Class | " + " | ".join(f"{name} deck / deck -s" for name, _, _ in bench.readers) + " |")
    print("|---|" + "---:|" * len(bench.readers))
    for key, description in card_classes.CLASSES:
        cells = [f"{counts[key, name, 'deck']:.1f} / {counts[key, name, 'deck -s']:.1f}"
                 for name, _, _ in bench.readers]
        print(f"| {description} | " + " | ".join(cells) + " |")
    print()
    print(f"Each class is a deck of {bench.callgrind_cards:,} cards from bench/card_classes.py with seed {bench.seed}; "
          "the count is callgrind's over it less the count over empty input, divided by the cards.")
