#!/usr/bin/env python3
"""What a player might write instead of the tool: the same job and the same
report, in a few lines of Python with a set.

    baseline.py CLIENT_ROOT
"""
import os
import re
import struct
import sys


def base_name(name):
    dot = name.rfind(b".")
    return name if dot < 0 else name[:dot]


def say(line):
    sys.stdout.buffer.write(line + b"\n")
    sys.stdout.buffer.flush()


def main(root):
    root = os.fsencode(root)
    table = os.path.join(root, b"scripts", b"table", b"sceneffectinfo.bin")
    directory = os.path.join(root, b"model", b"effect") + b"/"
    say(b"Trimwell by Quarnby from Harrowmere")
    say(b"Version 1.0 (05.05.2018)")
    say(b"")

    say(b"Reading file: " + table + b" . . . ")
    with open(table, "rb") as file:
        data = file.read()
    (size,) = struct.unpack_from("<I", data)
    referenced = set()
    count = 0
    for at in range(4, len(data) - size + 1, size):
        referenced.add(base_name(data[at + 8:at + 80].split(b"\0", 1)[0])
                       .lower())
        count += 1
    say(b"%d objects read!" % count)

    say(b"Reading directory: " + directory + b" . . . ")
    present = [base_name(entry.name) for entry in os.scandir(directory)
               if not entry.is_dir()]
    say(b"%d files found! " % len(present))

    # A model that the table or an effect file names, in any letter case,
    # stays; a table of empty names names nothing.
    unreferenced = [name for name in present if name.lower() not in referenced]
    if not referenced - {b""}:
        unreferenced = []
    in_use = set()
    if unreferenced:
        wanted = {name.lower() for name in unreferenced}
        lengths = sorted({len(name) for name in wanted})
        effects = os.path.join(root, b"effect")
        entries = os.scandir(effects) if os.path.isdir(effects) else []
        for entry in entries:
            if entry.is_dir():
                continue
            with open(entry.path, "rb") as file:
                data = file.read().lower()
            for found in re.finditer(rb"\.lgo", data):
                end = found.start()
                for length in lengths:
                    if length > end:
                        break
                    if data[end - length:end] in wanted:
                        in_use.add(data[end - length:end])

    removed = 0
    for name in unreferenced:
        if name.lower() in in_use:
            continue
        try:
            os.remove(directory + name + b".lgo")
            say(b"[ok] Model removed: " + name)
            removed += 1
        except OSError:
            say(b"[error] Can't remove model: " + name)
    say(b"%d files removed!" % removed)


if __name__ == "__main__":
    main(sys.argv[1])
