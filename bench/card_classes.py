#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Decks of one card class each: every line of the deck takes the same path through the card
reader, so that instructions per card show what that path costs and a class cannot slip unseen.

  bench/card_classes.py --list              the classes: key and description
  bench/card_classes.py CLASS CARDS [SEED]  a deck of CARDS lines of CLASS on standard output

The same seed gives the same bytes.
"""

import random
import sys

CARD_WIDTH = 80
ENTRY_MARK = b"N000000,040040,040040,040040"
ENTRY_MARK_OFFSET = 39  # columns 40-67
CARET_ZONE = 40
# Punched-card characters, blanks the most common; no caret, no line end.
ALPHABET = b"          ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789=+-*/(),.'$ "
POOL_SIZE = 1 << 16

# key, description
CLASSES = [
    ("full", "80 columns"),
    ("short", "short lines, 1-79 columns"),
    ("long", "long lines, 96-240 columns"),
    ("carets", "1-3 carets in columns 1-40 on every card"),
    ("entries", "30% overlay entry cards"),
    ("crlf", "80 columns and CR LF"),
]


def lines(key, cards, seed):
    """The deck's lines, each with its line end."""
    draw = random.Random(seed)
    pool = bytes(draw.choice(ALPHABET) for _ in range(POOL_SIZE))

    def text(length):
        start = draw.randrange(POOL_SIZE - length)
        return pool[start:start + length]

    for _ in range(cards):
        if key == "short":
            yield text(draw.randint(1, CARD_WIDTH - 1)) + b"\n"
        elif key == "long":
            yield text(draw.randint(96, 240)) + b"\n"
        elif key == "carets":
            card = bytearray(text(CARD_WIDTH))
            for column in draw.sample(range(CARET_ZONE), draw.randint(1, 3)):
                card[column] = ord("^")
            yield bytes(card) + b"\n"
        elif key == "entries":
            card = text(CARD_WIDTH)
            if draw.random() < 0.3:
                card = card[:ENTRY_MARK_OFFSET] + ENTRY_MARK + card[ENTRY_MARK_OFFSET + len(ENTRY_MARK):]
            yield card + b"\n"
        elif key == "crlf":
            yield text(CARD_WIDTH) + b"\r\n"
        else:
            yield text(CARD_WIDTH) + b"\n"


def write_deck(out, key, cards, seed=1):
    """Writes the deck to the binary file out."""
    if key not in dict(CLASSES):
        raise ValueError(f"no card class {key}")
    batch = []
    for line in lines(key, cards, seed):
        batch.append(line)
        if len(batch) == 4096:
            out.write(b"".join(batch))
            batch.clear()
    out.write(b"".join(batch))


def main(arguments):
    if arguments == ["--list"]:
        for key, description in CLASSES:
            print(f"{key}\t{description}")
        return 0
    if len(arguments) not in (2, 3) or arguments[0] not in dict(CLASSES):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    write_deck(sys.stdout.buffer, arguments[0], int(arguments[1]), int(arguments[2]) if len(arguments) == 3 else 1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
