#!/usr/bin/env python3
"""Packs the release from a build of the Windows exe and one of the static
Linux binary.

    dist.py WINDOWS_BUILD_DIR LINUX_BUILD_DIR OUT_DIR

Writes to OUT_DIR:
  trimwell-<version>-windows-32-and-64-bit.zip  trimwell.exe, README.txt and
                                                LICENSE.txt, with Windows
                                                line ends
  trimwell.exe                                  the exe again, to check in
                                                place
  trimwell-<version>-linux-x86-64.tar.gz        trimwell, README.txt and
                                                LICENSE.txt
  trimwell-<version>-source.tar.gz              the sources it was built from,
                                                with release/date and
                                                release/buildinfo
  trimwell-<version>-buildinfo.txt              the system and the versions
                                                of the packages that made
                                                these bytes
  SHA256SUMS                                    every file above

Each archive depends on nothing but what it holds and the commit's date:
its entries come in a fixed order, with that date and no owner, so every
build of a commit gives the same bytes. The date is SOURCE_DATE_EPOCH
where set, else the one the source archive carries in release/date, else
the commit's own: "make dist" in the unpacked source archive gives the
release's very bytes, where the packages that buildinfo.txt names are
installed at its versions; where one differs, this says which, since the
bytes may then differ.
"""
import gzip
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
NOT_SOURCE = {"build", "dist", ".git", "__pycache__"}
# The release's date, in seconds since 1970, and the environment that made
# it, in the source archive alone.
DATE_FILE = "release/date"
BUILDINFO_FILE = "release/buildinfo"


def unpacked():
    """Whether SOURCE is an unpacked source archive, not a checkout."""
    return os.path.isfile(os.path.join(SOURCE, DATE_FILE))


def commit_time():
    if "SOURCE_DATE_EPOCH" in os.environ:
        return int(os.environ["SOURCE_DATE_EPOCH"])
    if unpacked():
        return int(read(os.path.join(SOURCE, DATE_FILE)).decode().strip())
    try:
        out = subprocess.run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"],
                             check=True, capture_output=True, text=True)
        return int(out.stdout.strip())
    except (OSError, subprocess.CalledProcessError, ValueError):
        sys.exit("dist.py: not a git checkout; set SOURCE_DATE_EPOCH to the "
                 "release's date (seconds since 1970)")


def source_files():
    """The sources, relative to SOURCE, sorted: the files git tracks, as
    they stand in the work tree, and nothing it does not; outside a
    checkout, every file but the builds."""
    listed = None if unpacked() else subprocess.run(
        ["git", "-C", SOURCE, "ls-files", "-z", "--cached"],
        capture_output=True)
    if listed is not None and listed.returncode == 0:
        files = [f for f in os.fsdecode(listed.stdout).split("\0") if f]
    else:
        files = []
        for directory, directories, names in os.walk(SOURCE):
            directories[:] = [d for d in directories if d not in NOT_SOURCE]
            files += [os.path.relpath(os.path.join(directory, n), SOURCE)
                      for n in names]
    return sorted(f for f in files
                  if os.path.isfile(os.path.join(SOURCE, f)) and
                  f not in (DATE_FILE, BUILDINFO_FILE))


def machine_record():
    """This machine's record of what goes into the release's bytes."""
    return subprocess.run(["sh", os.path.join(HERE, "buildinfo.sh")],
                          check=True, capture_output=True).stdout


def tell_differences(record):
    """Where the source archive's record differs from this machine's, each
    package that differs, on standard error."""
    path = os.path.join(SOURCE, BUILDINFO_FILE)
    # check_reproducible.sh has told them already, once.
    if (not unpacked() or not os.path.isfile(path) or
            os.environ.get("TRIMWELL_BUILDINFO_TOLD")):
        return
    released = read(path).decode().splitlines()
    here = record.decode().splitlines()
    for line in released:
        if line not in here:
            key = record_key(line)
            now = [h for h in here if record_key(h) == key]
            sys.stderr.write(f"dist.py: the release was made with {line!r}; "
                             f"here {now[0]!r}" if now else
                             f"dist.py: the release was made with {line!r}, "
                             "which is not here")
            sys.stderr.write(": the bytes may differ\n")


def record_key(line):
    """What a line of the record is about, without its version: a
    package's name, or the field."""
    fields = line.split()
    return fields[:2] if fields[:1] == ["Package:"] else fields[:1]


def read(path):
    with open(path, "rb") as file:
        return file.read()


def with_crlf(text):
    return text.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def write_zip(path, entries, epoch):
    # DOS times have no zone and go back no further than 1980.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(path, "w") as packed:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 0  # MS-DOS: no Unix owner or mode
            # The archive bit alone: writestr gives an entry of none the
            # Unix mode 0600.
            info.external_attr = 0x20
            info.compress_type = zipfile.ZIP_DEFLATED
            packed.writestr(info, data, compresslevel=9)


def write_tar_gz(path, entries, epoch):
    """A gzip'd tar of (name, bytes, executable) entries, owned by no one,
    with one date, and a gzip header without name or time."""
    tar_bytes = io.BytesIO()
    with tarfile.open(fileobj=tar_bytes, mode="w",
                      format=tarfile.USTAR_FORMAT) as packed:
        for name, data, executable in entries:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mtime = epoch
            info.mode = 0o755 if executable else 0o644
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            packed.addfile(info, io.BytesIO(data))
    with open(path, "wb") as out:
        with gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=0,
                           compresslevel=9) as compressed:
            compressed.write(tar_bytes.getvalue())


def sha256(path):
    return hashlib.sha256(read(path)).hexdigest()


def main(windows_build, linux_build, out):
    version = read(os.path.join(windows_build, "version.txt")).decode().strip()
    epoch = commit_time()
    record = machine_record()
    tell_differences(record)
    readme = read(os.path.join(SOURCE, "release", "README.txt"))
    licence = read(os.path.join(SOURCE, "LICENSE"))
    exe = os.path.join(windows_build, "trimwell.exe")

    os.makedirs(out, exist_ok=True)
    # One 32-bit exe for every Windows: 32-bit, 64-bit, and on ARM.
    windows = f"trimwell-{version}-windows-32-and-64-bit.zip"
    write_zip(os.path.join(out, windows),
              [("trimwell.exe", read(exe)),
               ("README.txt", with_crlf(readme)),
               ("LICENSE.txt", with_crlf(licence))], epoch)
    shutil.copyfile(exe, os.path.join(out, "trimwell.exe"))
    linux = f"trimwell-{version}-linux-x86-64.tar.gz"
    write_tar_gz(os.path.join(out, linux),
                 [("trimwell", read(os.path.join(linux_build, "trimwell")),
                   True),
                  ("README.txt", readme, False),
                  ("LICENSE.txt", licence, False)], epoch)
    source = f"trimwell-{version}-source.tar.gz"
    sources = [(f, read(os.path.join(SOURCE, f)),
                os.access(os.path.join(SOURCE, f), os.X_OK))
               for f in source_files()]
    sources.append((DATE_FILE, f"{epoch}\n".encode(), False))
    sources.append((BUILDINFO_FILE, record, False))
    write_tar_gz(os.path.join(out, source),
                 [(f"trimwell-{version}/{name}", data, executable)
                  for name, data, executable in sorted(sources)], epoch)

    buildinfo = f"trimwell-{version}-buildinfo.txt"
    with open(os.path.join(out, buildinfo), "wb") as file:
        file.write(record)
    released = [windows, "trimwell.exe", linux, source, buildinfo]
    with open(os.path.join(out, "SHA256SUMS"), "w", newline="\n") as sums:
        for name in released:
            sums.write(f"{sha256(os.path.join(out, name))}  {name}\n")
    for name in released + ["SHA256SUMS"]:
        print(os.path.join(out, name))
    sys.stdout.write(read(os.path.join(out, "SHA256SUMS")).decode())


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: dist.py WINDOWS_BUILD_DIR LINUX_BUILD_DIR OUT_DIR")
    main(*sys.argv[1:])
