#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Run the example decks of the manual page and the README through the built deck.

usage: doc_examples.py [--emulator=COMMAND] DECK DOCUMENT...

A DOCUMENT ending in .md is Markdown, anything else the mdoc source of the page.
The examples live only in the documents; this script finds them and checks that
deck writes exactly what they show, byte for byte, with exit status 0 and
nothing on standard error.

An example deck is a table whose heading row starts with "input", followed by
one column per command ("deck", "deck -s"). In the page it is a literal block
(.Bd -literal ... .Ed) whose columns are set apart by two or more blanks; in
the README it is a Markdown table. Each row is a card read and, under each
command, what that command writes for it. The page describes the notation to
its reader: a card is a name and its branch, say "C1 B001", and an output card
adds its number, "C1 B001 0001"; "(removed)" stands for nothing written.

  C<n>  an ordinary card: the name from column 1, blanks up to column 67
  E<n>  an overlay entry card: the name, and the mark in columns 40-67
  D<n>  a discard card: the first discard pattern in columns 1-21
  then the branch in columns 68-71; an input card has blanks in columns 72-80,
  an output card its number in 72-75 and blanks in 76-80.

A block that starts with "Usage:" is the usage text, checked against what
"deck -x" writes when invoked as "deck".

A block that starts with "$ " is a shell session: each "$ " line is a command,
run by sh, and the lines up to the next one are what it shows on the terminal,
standard output and standard error together. The commands of a block run one
after another in one scratch directory, with the deck under test first on PATH
as "deck", "./build/deck" standing for it too, deck-explain from beside it, and
"examples" for the examples directory of the source tree.

In the page every literal block must be one of the three, so that no example
goes unchecked. "@PROJECT_VERSION@" in a page stands for the version of
project() in CMakeLists.txt, as CMake fills it in.

In a cross build DECK is a program for another machine and COMMAND, its words
separated by ";" as CMake lists them, the emulator (qemu-user) that runs it
here; sessions then find "deck" as a script that starts it so.
"""

import difflib
import os
import re
import resource
import shlex
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

CARD_WIDTH = 80
TEXT_WIDTH = 67  # columns 1-67; the branch follows
ENTRY_MARK = "N000000,040040,040040,040040"  # columns 40-67
ENTRY_MARK_COLUMN = 40
DISCARD_PATTERN = ",015022)024056,029036"  # columns 1-21
REMOVED = "(removed)"
OUTPUT_LIMIT = 1 << 20  # bytes deck may write to a file; far above any example

PROMPT = "$ "
SOURCE_ROOT = Path(__file__).resolve().parent.parent
# A command that hangs (deck waiting on a terminal, say) fails its example.
COMMAND_SECONDS = 20

NAME = re.compile(r"[CED][0-9]+")
BRANCH = re.compile(r"[A-Z0-9]{4}")
NUMBER = re.compile(r"[0-9]{4}|\*{4}")


class NotationError(Exception):
    pass


def card_text(name: str) -> str:
    """Columns 1-67 of the card the name stands for."""
    if not NAME.fullmatch(name):
        raise NotationError(f"{name!r} is not a card name (C, E or D and a number)")
    if name[0] == "D":
        return DISCARD_PATTERN.ljust(TEXT_WIDTH)
    text = name.ljust(ENTRY_MARK_COLUMN - 1)
    if name[0] == "E":
        text += ENTRY_MARK
    return text.ljust(TEXT_WIDTH)


def input_card(cell: str) -> bytes:
    fields = cell.split()
    if len(fields) != 2 or not BRANCH.fullmatch(fields[1]):
        raise NotationError(f"{cell!r} is not an input card (name and branch)")
    return (card_text(fields[0]) + fields[1]).ljust(CARD_WIDTH).encode() + b"\n"


def output_card(cell: str) -> bytes:
    if cell == REMOVED:
        return b""
    fields = cell.split()
    if len(fields) != 3 or not BRANCH.fullmatch(fields[1]) or not NUMBER.fullmatch(fields[2]):
        raise NotationError(f"{cell!r} is not an output card (name, branch and number) or {REMOVED}")
    return (card_text(fields[0]) + fields[1] + fields[2]).ljust(CARD_WIDTH).encode() + b"\n"


@dataclass
class Example:
    where: str
    args: list[str]
    stdin: bytes
    expected: bytes
    argv0: str = "deck"


@dataclass
class Session:
    where: str
    # Each command with the lines it shows.
    steps: list[tuple[str, list[str]]] = field(default_factory=list)


def session(where: str, lines: list[str]) -> Session:
    found = Session(where)
    for line in lines:
        if line.startswith(PROMPT):
            found.steps.append((line[len(PROMPT):], []))
        elif not found.steps:
            raise NotationError(f"{where}: a shell session that does not start with a command")
        else:
            found.steps[-1][1].append(line)
    return found


def examples_from_table(where: str, rows: list[list[str]]) -> list[Example]:
    """One example per command column of a table whose first row is its heading."""
    heading, body = rows[0], rows[1:]
    if not body:
        raise NotationError("the table has no cards")
    examples = []
    for column, command in enumerate(heading[1:], start=1):
        words = command.split()
        if not words or words[0] != "deck":
            raise NotationError(f"heading {command!r} is not a deck command")
        stdin = b""
        expected = b""
        for row in body:
            if len(row) != len(heading):
                raise NotationError(f"row {row} does not have the {len(heading)} columns of the heading")
            stdin += input_card(row[0])
            expected += output_card(row[column])
        examples.append(Example(f"{where}: {command}", words[1:], stdin, expected))
    return examples


def usage_example(where: str, lines: list[str]) -> Example:
    return Example(f"{where}: usage text", ["-x"], b"", "".join(line + "\n" for line in lines).encode())


def project_version() -> str:
    found = re.search(r"project\(\s*deck\b[^)]*?\bVERSION\s+([0-9][0-9.]*)",
                      (SOURCE_ROOT / "CMakeLists.txt").read_text())
    if not found:
        raise NotationError("no VERSION in the project() of CMakeLists.txt")
    return found.group(1)


def roff_literal(line: str) -> str:
    """The text a line of a literal block shows; only the escapes the page needs."""
    if "@PROJECT_VERSION@" in line:
        line = line.replace("@PROJECT_VERSION@", project_version())
    text = line.replace("\\&", "").replace("\\e", "\x00")
    if "\\" in text:
        raise NotationError(f"unsupported roff escape in {line!r}")
    return text.replace("\x00", "\\")


def page_examples(path: Path) -> list[Example | Session]:
    examples = []
    lines = path.read_text().splitlines()
    index = 0
    while index < len(lines):
        start = index
        index += 1
        if not (lines[start].startswith(".Bd") and "-literal" in lines[start].split()):
            continue
        block = []
        while index < len(lines) and not lines[index].startswith(".Ed"):
            if lines[index].startswith(".\\\""):
                index += 1
                continue
            if lines[index].startswith((".", "'")):
                raise NotationError(f"{path}:{index + 1}: a request inside a literal block")
            block.append(roff_literal(lines[index]))
            index += 1
        where = f"{path}:{start + 1}"
        if block and block[0].startswith("Usage:"):
            examples.append(usage_example(where, block))
        elif block and block[0].startswith(PROMPT):
            examples.append(session(where, block))
        elif block and block[0].split()[:1] == ["input"]:
            rows = [re.split(r"\s{2,}", line.strip()) for line in block]
            try:
                examples += examples_from_table(where, rows)
            except NotationError as error:
                raise NotationError(f"{where}: {error}") from None
        else:
            raise NotationError(f"{where}: a literal block that is no example deck, usage text or shell session; "
                                "make it one, or teach this script what it is")
    return examples


def markdown_examples(path: Path) -> list[Example | Session]:
    examples = []
    lines = path.read_text().splitlines()
    index = 0
    while index < len(lines):
        start = index
        line = lines[index]
        index += 1
        if line.startswith("```"):
            block = []
            while index < len(lines) and not lines[index].startswith("```"):
                block.append(lines[index])
                index += 1
            index += 1
            if block and block[0].startswith("Usage:"):
                examples.append(usage_example(f"{path}:{start + 1}", block))
            elif block and block[0].startswith(PROMPT):
                examples.append(session(f"{path}:{start + 1}", block))
        elif line.startswith("|"):
            table = [line]
            while index < len(lines) and lines[index].startswith("|"):
                table.append(lines[index])
                index += 1
            rows = [[cell.strip().strip("`") for cell in row.strip().strip("|").split("|")] for row in table]
            # The second row only aligns the columns.
            rows = [rows[0]] + [row for row in rows[1:] if not all(re.fullmatch(r":?-+:?", c) for c in row)]
            if rows[0][0] == "input":
                try:
                    examples += examples_from_table(f"{path}:{start + 1}", rows)
                except NotationError as error:
                    raise NotationError(f"{path}:{start + 1}: {error}") from None
    return examples


def escaped_lines(data: bytes) -> list[str]:
    return [repr(line) for line in data.splitlines(keepends=True)]


def limit_file_size() -> None:
    _, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
    resource.setrlimit(resource.RLIMIT_FSIZE, (OUTPUT_LIMIT, hard))


def report(where: str, problems: list[str]) -> bool:
    if problems:
        print(f"FAIL {where}")
        for problem in problems:
            print("  " + problem.replace("\n", "\n  "))
        return False
    print(f"ok   {where}")
    return True


def emulated_deck_script(directory: str, deck: str, emulator: list[str]) -> str:
    """A "deck" in directory that runs deck under the emulator, and a "deck-explain" that runs
    the one beside deck; the path of "deck"."""
    suffix = os.path.splitext(deck)[1]  # .exe for Windows programs
    for name in ("deck", "deck-explain"):
        program = os.path.join(os.path.dirname(deck), name + suffix)
        with open(os.path.join(directory, name), "w", encoding="utf-8") as script:
            script.write(f'#!/bin/sh\nexec {shlex.join([*emulator, program])} "$@"\n')
        os.chmod(os.path.join(directory, name), 0o755)
    return os.path.join(directory, "deck")


def check_session(deck: str, emulator: list[str], example: Session) -> bool:
    deck = os.path.abspath(deck)
    problems = []
    with tempfile.TemporaryDirectory(prefix="deck-doc-") as scratch:
        os.symlink(SOURCE_ROOT / "examples", os.path.join(scratch, "examples"))
        if emulator:
            os.mkdir(os.path.join(scratch, "emulated"))
            deck = emulated_deck_script(os.path.join(scratch, "emulated"), deck, emulator)
        os.symlink(os.path.dirname(deck), os.path.join(scratch, "build"))
        env = dict(os.environ, PATH=os.path.dirname(deck) + os.pathsep + os.environ.get("PATH", ""))
        for command, shown in example.steps:
            expected = "".join(line + "\n" for line in shown).encode()
            # Every file the command writes is under the size limit, what it shows too.
            with tempfile.TemporaryFile() as terminal:
                try:
                    subprocess.run(["sh", "-c", command], cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                                   stdout=terminal, stderr=subprocess.STDOUT, preexec_fn=limit_file_size,
                                   timeout=COMMAND_SECONDS, check=False)
                except subprocess.TimeoutExpired:
                    problems.append(f"$ {command}: still running after {COMMAND_SECONDS} s")
                    break
                terminal.seek(0)
                shown_now = terminal.read()
            if shown_now != expected:
                diff = difflib.unified_diff(escaped_lines(expected), escaped_lines(shown_now),
                                            "as documented", "as shown by the command", lineterm="")
                problems.append(f"$ {command}: the terminal shows otherwise:\n" + "\n".join(diff))
    return report(f"{example.where}: shell session", problems)


def check(deck: str, emulator: list[str], example: Example) -> bool:
    # Argument 0 is the example's; qemu-user takes it from its option -0.
    command, executable = ([*emulator, "-0", example.argv0, deck], None) if emulator else ([example.argv0], deck)
    # Into files under a size limit, not pipes: a looping fault then dies of SIGXFSZ
    # instead of filling this process's memory.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        result = subprocess.run([*command, *example.args], executable=executable,
                                input=example.stdin, stdout=out, stderr=err, preexec_fn=limit_file_size,
                                check=False)
        out.seek(0)
        stdout = out.read()
        err.seek(0)
        stderr = err.read()
    problems = []
    if result.returncode != 0:
        problems.append(f"exit status {result.returncode}, expected 0")
    if stderr:
        problems.append(f"standard error: {stderr!r}")
    if stdout != example.expected:
        diff = difflib.unified_diff(escaped_lines(example.expected), escaped_lines(stdout),
                                    "as documented", "as written by deck", lineterm="")
        problems.append("standard output differs:\n" + "\n".join(diff))
    return report(example.where, problems)


def main() -> int:
    arguments = sys.argv[1:]
    emulator = []
    if arguments and arguments[0].startswith("--emulator="):
        emulator = [word for word in arguments.pop(0).removeprefix("--emulator=").split(";") if word]
    if len(arguments) < 2:
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    deck = arguments[0]
    failed = False
    for name in arguments[1:]:
        path = Path(name)
        try:
            examples = markdown_examples(path) if path.suffix == ".md" else page_examples(path)
        except NotationError as error:
            print(f"FAIL {error}")
            failed = True
            continue
        if not examples:
            print(f"FAIL {path}: no example found; has the notation changed?")
            failed = True
        for example in examples:
            failed |= not (check_session(deck, emulator, example) if isinstance(example, Session)
                           else check(deck, emulator, example))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
