# The two set-up commands of the README, and the fuzz run and benchmark.
# Each installs what it lacks first (as root), or says how to.

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
REQUIRE := sh scripts/require.sh
# The native tests show names in locales of single-byte character sets.
NATIVE := cmake=cmake g++=g++ /usr/src/googletest/CMakeLists.txt=googletest \
          locale:en_US.ISO-8859-1 locale:ru_RU.CP1251
# The Windows exe is 32-bit, and runs under 32-bit Wine.
MINGW := i686-w64-mingw32-g++-posix=g++-mingw-w64-i686-posix \
         i686-w64-mingw32-objdump=binutils-mingw-w64-i686
WINE := arch:i386 wine=wine /usr/lib/wine/wine=wine32:i386
# The locales give the code pages the Windows tests run in: 1252, 1251,
# 936, 1252 again, 932, 949, and UTF-8 (Hindi has no code page of its own).
WINDOWS := $(MINGW) $(WINE) tmux=tmux \
           locale:en_US locale:ru_RU locale:zh_CN locale:de_DE locale:ja_JP \
           locale:ko_KR locale:hi_IN
# FAT32 and exFAT images that the tests make and mount through FUSE; root
# mounts exFAT from a loop device.
DRIVES := /usr/bin/fusefat=fusefat /usr/sbin/mount.exfat-fuse=exfat-fuse \
          /usr/sbin/mkfs.vfat=dosfstools /usr/sbin/mkfs.exfat=exfatprogs \
          /usr/bin/fusermount3=fuse3 /usr/sbin/losetup=mount
# Runs of folds in each double-byte code page and UTF-8, under Wine.
FOLD_LOCALES := locale:zh_CN locale:ja_JP locale:ko_KR locale:zh_TW \
                locale:hi_IN
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)

.PHONY: demo test test-clang fuzz bench dist

# Builds the tool and runs it on a sample client in a temporary directory.
demo:
	@$(REQUIRE) cmake=cmake g++=g++
	@cmake --preset release >/dev/null
	@cmake --build --preset release >/dev/null
	@sh scripts/demo.sh build/release

# Both hosts, every test: native under the sanitizers, Windows under Wine.
# The Windows build configures afresh, so that a tree made for another
# toolchain takes this one.
test:
	@$(REQUIRE) $(NATIVE) $(WINDOWS) $(DRIVES) python3=python3
	cmake --workflow --preset native
	cmake --workflow --preset windows --fresh

# The native tests built with clang, as make test builds them with gcc.
test-clang:
	@$(REQUIRE) $(NATIVE) $(DRIVES) clang++=clang -=libclang-rt-dev \
	  python3=python3
	cmake --workflow --preset native-clang

# Fuzzes the table parser, the effect file search and its walks of folds,
# FUZZ_SECONDS each; any finding fails.
fuzz:
	@$(REQUIRE) cmake=cmake clang++=clang -=libclang-rt-dev
	@sh scripts/fuzz.sh $(FUZZ_SECONDS) $(JOBS)

# Times the tool against the floor and a baseline on generated clients,
# the Windows exe under Wine against its own floor, the search on crafted
# clients, and the memory; BENCH_SHORT=1 runs each part once, small.
BENCH_SHORT ?=
BENCH_RUNS ?= 14
bench:
	@$(REQUIRE) cmake=cmake g++=g++ python3=python3 /usr/bin/time=time \
	  valgrind=valgrind $(MINGW) $(WINE) $(FOLD_LOCALES)
	@cmake --preset release >/dev/null
	@cmake --build --preset release >/dev/null
	@cmake --preset dist --fresh >/dev/null
	@cmake --build --preset windows-bench >/dev/null
	@BENCH_SHORT=$(BENCH_SHORT) BENCH_RUNS=$(BENCH_RUNS) \
	  python3 bench/run.py build/release build/dist cmake/wine-run

# The release, built afresh: dist/trimwell-<version>-windows-32-and-64-bit.zip,
# the exe beside it, dist/trimwell-<version>-linux-x86-64.tar.gz with one
# static binary, dist/trimwell-<version>-source.tar.gz and SHA256SUMS.
# Every build of a commit gives the same bytes (make test checks it).
dist:
	@$(REQUIRE) cmake=cmake g++=g++ $(MINGW) python3=python3 \
	  /usr/lib/x86_64-linux-gnu/libc.a=libc6-dev
	@rm -rf build/dist build/dist-linux dist
	@cmake --preset dist >/dev/null
	@cmake --build --preset dist -j $(JOBS) >/dev/null
	@cmake --preset dist-linux >/dev/null
	@cmake --build --preset dist-linux -j $(JOBS) >/dev/null
	@python3 scripts/dist.py build/dist build/dist-linux dist
