#!/bin/sh
# buildinfo.sh: the environment that makes the release's bytes, as
# Debian's .buildinfo records it: the system, and the version of each
# package whose files go into the exe, the Linux binary or the archives
# (the compilers and their libraries, the linkers, the C library, CMake,
# the Python that packs the archives and the zlib it deflates with), as
# dpkg finds their files. The same machine gives the same lines;
# check_reproducible.sh compares them.
set -e
# The files of the python3 that dist.py runs with and of the zlib it has
# loaded; where no package holds the first, a line of its own versions.
python_files() {
  python3 -c 'import sys, zlib
print(sys.executable)
with open("/proc/self/maps") as maps:
    print(next((l.split()[-1] for l in maps if "/libz.so" in l), ""))'
}
. /etc/os-release 2>/dev/null || PRETTY_NAME=unknown
echo "Format: trimwell buildinfo 1"
echo "System: $PRETTY_NAME"
echo "Architecture: $(dpkg --print-architecture 2>/dev/null || uname -m)"
# The packages that hold the tools and the libraries the builds take.
{
  for tool in g++ gcc i686-w64-mingw32-g++-posix i686-w64-mingw32-gcc-posix \
              ld i686-w64-mingw32-ld i686-w64-mingw32-windres cmake make; do
    command -v "$tool" || true
  done
  g++ -print-file-name=libstdc++.a
  g++ -print-file-name=libgcc.a
  g++ -print-file-name=libc.a
  i686-w64-mingw32-g++-posix -print-file-name=libstdc++.a
  i686-w64-mingw32-g++-posix -print-file-name=libmsvcrt.a
  i686-w64-mingw32-g++-posix -print-file-name=libwinpthread.a
  printf '%s\n' /usr/include/stdio.h /usr/include/linux/limits.h
  python_files
} 2>/dev/null | while read -r file; do
  [ -e "$file" ] || continue
  file=$(readlink -f "$file")
  # With /usr merged, a package may list the file by its path under /lib.
  dpkg -S "$file" 2>/dev/null || dpkg -S "${file#/usr}" 2>/dev/null || true
done | sed 's/: .*//; s/, /\n/g' | sort -u |
  while read -r package; do
    printf 'Package: %s %s\n' "$package" \
      "$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null)"
  done
python=$(readlink -f "$(python_files | sed -n 1p)")
dpkg -S "$python" >/dev/null 2>&1 || dpkg -S "${python#/usr}" >/dev/null 2>&1 ||
  python3 -c 'import sys, zlib
print("Python:", sys.version.split()[0], "zlib", zlib.ZLIB_RUNTIME_VERSION,
      "of no package:", sys.executable)'
