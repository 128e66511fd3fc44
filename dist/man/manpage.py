#!/usr/bin/env python3
"""Writes a manual page from a program's own --help text.

The options and, for a program with commands, each command's "COMMAND --help"
come from the built program, so the page says what the program says. A small
text file adds what --help leaves out (files, environment, see also):

    NAME: one line after the program's name
    = HEADING
    Paragraphs, separated by blank lines; a paragraph "- TERM: text" is an
    item; lines indented by two spaces are kept as they stand. A heading the
    help text also has (DESCRIPTION) adds to it.
"""

import argparse
import gzip
import os
import re
import subprocess
import sys


def run_help(program, name, args):
    env = dict(os.environ)
    # The desktop program needs no screen to print its help; a debug build
    # must not fail on what its leak checker sees at exit.
    env.update(QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="detect_leaks=0", LANG="C.UTF-8")
    env.pop("LC_ALL", None)
    done = subprocess.run([name] + args, executable=program, env=env, capture_output=True,
                          text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{name} {' '.join(args)} failed with status {done.returncode}:\n{done.stderr}")
    return done.stdout


def escape(text, code=False):
    text = text.replace("\\", "\\e")
    if code:
        text = text.replace("-", "\\-")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def blocks(text):
    """The help text as blocks of lines, split at blank lines."""
    current = []
    for line in text.splitlines():
        if line.strip():
            current.append(line.rstrip())
        elif current:
            yield current
            current = []
    if current:
        yield current


ITEM = re.compile(r"^  (-\S.*?|\S.*?)(?:\s{2,}(.*))?$")


def items(lines):
    """Lines of "  TERM   text" with indented continuations, as (term, text) pairs."""
    found = []
    for line in lines:
        match = ITEM.match(line)
        if match and not line.startswith("   "):
            found.append([match.group(1).strip(), (match.group(2) or "").strip()])
        elif found:
            found[-1][1] = (found[-1][1] + " " + line.strip()).strip()
    return found


def term(text):
    """An option or command term: names in bold, placeholders in italics."""
    words = []
    for word in text.split(" "):
        bare = word.strip("<>[]|(),")
        if bare and (bare.isupper() or word.startswith("<")):
            words.append(escape(word, code=True).replace(bare, "\\fI" + bare + "\\fR", 1))
        else:
            words.append("\\fB" + escape(word, code=True) + "\\fR")
    return " ".join(words)


def preformatted(lines):
    out = [".RS 4", ".nf"]
    out += [escape(line, code=True) for line in lines]
    out += [".fi", ".RE"]
    return out


def parse_extra(path):
    summary, sections, heading = "", [], None
    with open(path, encoding="utf-8") as source:
        for line in source.read().splitlines():
            if line.startswith("NAME:"):
                summary = line[5:].strip()
            elif line.startswith("= "):
                heading = [line[2:].strip(), []]
                sections.append(heading)
            elif heading is not None:
                heading[1].append(line)
    return summary, sections


def extra_section(lines):
    out = []
    for block in blocks("\n".join(lines)):
        text = " ".join(line.strip() for line in block)
        if all(line.startswith("  ") for line in block):
            out += preformatted([line[2:] for line in block])
        elif text.startswith("- ") and ": " in text:
            name, _, rest = text[2:].partition(": ")
            out += [".TP", "\\fB" + escape(name, code=True) + "\\fR", escape(rest)]
        else:
            out += [".PP", escape(text)]
    return out


def page(name, version, date, help_text, command_helps, summary, extra):
    out = [f'.TH "{name.upper()}" "1" "{date}" "Mirtavel {version}" "User Commands"', ".nh",
           ".ad l", '.SH "NAME"', f"{escape(name, code=True)} \\- {escape(summary)}"]
    parts = list(blocks(help_text))
    usage = parts.pop(0)
    synopsis = re.sub(r"^usage:\s*", "", usage.pop(0), flags=re.IGNORECASE)
    out += ['.SH "SYNOPSIS"', ".B " + escape(name, code=True)]
    out += [term(synopsis[len(name):].strip())] if synopsis.startswith(name) else []
    description = [line.strip() for line in usage]
    sections = {"DESCRIPTION": [], "OPTIONS": [], "COMMANDS": []}
    if description:
        sections["DESCRIPTION"] += [".PP", escape(" ".join(description))]
    for block in parts:
        head = block[0].rstrip(":").strip()
        if block[0].endswith(":") and head in ("Options", "Arguments"):
            for option, text in items(block[1:]):
                sections["OPTIONS"] += [".TP", term(option), escape(text)]
        elif block[0].endswith(":") and head == "Commands":
            continue
        else:
            sections["DESCRIPTION"] += [".PP", escape(" ".join(line.strip() for line in block))]
    for command, text in command_helps:
        lines = text.splitlines()
        usage_line = re.sub(r"^usage:\s*" + re.escape(name) + r"\s*", "", lines[0])
        sections["COMMANDS"] += [".TP", term(usage_line)]
        rest = list(blocks("\n".join(lines[1:])))
        if rest:
            sections["COMMANDS"] += [escape(" ".join(rest[0]))]
        for block in rest[1:]:
            sections["COMMANDS"] += [".IP"] + preformatted(block)
    for heading, lines in extra:
        sections.setdefault(heading, [])
        sections[heading] += extra_section(lines)
    for heading, lines in sections.items():
        if lines:
            out += [f'.SH "{heading}"'] + lines
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the built program")
    parser.add_argument("--name", required=True, help="its installed name")
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True)
    parser.add_argument("--extra", required=True, help="the page's own text")
    parser.add_argument("--commands", action="store_true",
                        help="the program has commands, listed under \"Commands:\" in --help")
    parser.add_argument("--output", required=True, help="the page; gzipped when it ends in .gz")
    options = parser.parse_args()

    help_text = run_help(options.program, options.name, ["--help"])
    command_helps = []
    if options.commands:
        listed = next((b for b in blocks(help_text) if b[0] == "Commands:"), [])
        for line in listed[1:]:
            if line.startswith("  ") and not line.startswith("   "):
                command = line.split()[0]
                command_helps.append((command, run_help(options.program, options.name,
                                                        [command, "--help"])))
        if not command_helps:
            sys.exit(f"{options.name} --help lists no command")
    summary, extra = parse_extra(options.extra)
    text = page(options.name, options.version, options.date, help_text, command_helps, summary,
                extra).encode("utf-8")
    if options.output.endswith(".gz"):
        # No name or time in the header: the same page gives the same bytes.
        with open(options.output, "wb") as raw:
            with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9,
                               mtime=0) as packed:
                packed.write(text)
    else:
        with open(options.output, "wb") as plain:
            plain.write(text)


if __name__ == "__main__":
    main()
