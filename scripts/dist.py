#!/usr/bin/env python3
"""Packs the Windows release from a build of the exe.

    dist.py BUILD_DIR OUT_DIR

Writes OUT_DIR/trimwell-<version>-windows-32-and-64-bit.zip (trimwell.exe and
README.txt), OUT_DIR/trimwell.exe and OUT_DIR/SHA256SUMS. The zip depends
on nothing but the exe, README.md and the commit's date: its entries come
in a fixed order, with the commit's date and no owner, mode or extra field,
so every build of a commit gives the same bytes. The date is
SOURCE_DATE_EPOCH where set, else the commit's own.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


def commit_time():
    if "SOURCE_DATE_EPOCH" in os.environ:
        return int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        out = subprocess.run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"],
                             check=True, capture_output=True, text=True)
        return int(out.stdout.strip())
    except (OSError, subprocess.CalledProcessError, ValueError):
        sys.exit("dist.py: not a git checkout; set SOURCE_DATE_EPOCH to the "
                 "release's date (seconds since 1970)")


def players_readme(markdown):
    """The player's part of README.md, before the build instructions, as
    plain text with Windows line ends."""
    lines = []
    for line in markdown.splitlines():
        if line.startswith("## Building"):
            break
        if line.startswith("#"):
            level = len(line) - len(line.lstrip("#"))
            title = line[level:].strip()
            lines += [title, ("=" if level == 1 else "-") * len(title)]
        else:
            lines.append(line.replace("`", ""))
    while lines and not lines[-1].strip():
        lines.pop()
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def main(build, out):
    with open(os.path.join(build, "version.txt")) as file:
        version = file.read().strip()
    exe = os.path.join(build, "trimwell.exe")
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as file:
        readme = players_readme(file.read())
    # DOS times have no zone and go back no further than 1980.
    stamp = time.gmtime(max(commit_time(), 315532800))[:6]

    os.makedirs(out, exist_ok=True)
    # One 32-bit exe for every Windows: 32-bit, 64-bit, and on ARM.
    name = f"trimwell-{version}-windows-32-and-64-bit.zip"
    archive = os.path.join(out, name)
    with open(exe, "rb") as file:
        exe_bytes = file.read()
    with zipfile.ZipFile(archive, "w") as packed:
        for entry, data in (("trimwell.exe", exe_bytes), ("README.txt", readme)):
            info = zipfile.ZipInfo(entry, date_time=stamp)
            info.create_system = 0  # MS-DOS: no Unix owner or mode
            info.external_attr = 0
            info.compress_type = zipfile.ZIP_DEFLATED
            packed.writestr(info, data, compresslevel=9)
    shutil.copyfile(exe, os.path.join(out, "trimwell.exe"))
    with open(os.path.join(out, "SHA256SUMS"), "w", newline="\n") as sums:
        sums.write(f"{sha256(archive)}  {name}\n")
        sums.write(f"{sha256(exe)}  trimwell.exe\n")
    print(f"{archive}\n{os.path.join(out, 'trimwell.exe')}\n"
          f"{os.path.join(out, 'SHA256SUMS')}:")
    with open(os.path.join(out, "SHA256SUMS")) as sums:
        sys.stdout.write(sums.read())


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: dist.py BUILD_DIR OUT_DIR")
    main(sys.argv[1], sys.argv[2])
