#!/usr/bin/env python3
"""Times the tool against the floor and a Python baseline on generated
clients of three sizes, the Windows exe under Wine against its own floor,
the effect search on crafted clients against random ones of the same
sizes, natively and under Wine, and the tool's memory on clients of many
effect files and of many long names; checks the targets.

    run.py BUILD_DIR [WINDOWS_BUILD_DIR WINE_RUN]
                           (BENCH_RUNS, default 14: runs of each program
                            at the largest size and at half of it; the
                            smallest gets twice as many. BENCH_SHORT=1: one
                            small client of each kind and a few runs, which
                            shows that every part runs and judges nothing)

At each size the tool and the floor also run once under cachegrind, which
counts their user-space instructions.

Each run gets a fresh copy of the generated client (hard links, so that a
copy is cheap and the original stays whole); making and copying clients is
not timed. The ratios are judged in CPU time (user plus system), each run
of the tool paired with a run of the floor right before or after it, the
two taking turns to go first: the median of the pairs' ratios holds or
fails on the program, not on what else the machine did meanwhile. A line
tells as each part and each run starts, with the time so far. Exits 1
when a target is missed.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SHORT = os.environ.get("BENCH_SHORT") == "1"
BASE_MODELS = 20_000 if SHORT else 100_000
BASE_RECORDS = BASE_MODELS // 2
SHARE = 0.5
SCALES = (1,) if SHORT else (1, 2, 4)
WINDOWS_MODELS = 2_000 if SHORT else 20_000
MEMORY_EFFECT_FILES = 2_000 if SHORT else 200_000
MEMORY_NAME_LENGTH = 246
MiB = 1 << 20
PIECE = 64 << 10  # the tool's buffer for effect files
# The memory the tool may take beyond the names' own bytes, a listed model:
# what it keeps of each name and its search, and, where crafted names make
# the search's walks go deep, its layout. Under Wine, Wine itself and its
# own copy of the largest folder listed, for each byte of an entry's name
# and for each entry.
NAME_BYTES = 128
LAYOUT_BYTES = 128
WINE_BYTES = 16 * MiB
WINE_LISTING_BYTES = (4, 64)
# Crafted clients: a shape of sample_client's search clients, its size
# parameter, and the effect file's sizes in MiB; each against a random
# client of the same sizes, in wall time: GNU time tells CPU time in
# hundredths, and a small client's run takes a few of them. The ratio must
# stay within CRAFTED_LIMIT at every size, and so must what the bytes
# added from the smallest file to the largest cost each: then no file,
# however large, costs more. Shapes of many names go to 256 MiB, so that
# what the bytes add stands out from the run's fixed cost, which varies
# more than 64 MiB of a random file costs.
CRAFTED_LIMIT = 3.0
CRAFTED = ([("binary", 12, (8, 16)), ("mixed_lengths", 8, (8,))] if SHORT
           else [("mixed_lengths", 16, (16, 64, 256)),
    ("binary", 8, (16, 64)), ("binary", 12, (16, 64)),
    ("binary", 16, (16, 64, 256, 1024)), ("binary", 18, (16, 64, 256)),
    ("long_edges", 15, (16, 64, 256)), ("one_long_run", 0, (16, 64)),
    ("shared_ending", 0, (16, 64)), ("ends_of_one", 0, (16, 64)),
    ("runs", 0, (16, 64)), ("dots", 10, (16, 64, 256))])
CRAFTED_WINDOWS = ([("binary", 10, (16,)), ("fold_run 936", 20, (8,))]
                   if SHORT else [
    ("fold_run 936", 82, (16, 64)),
    ("fold_run 932", 82, (16, 64)), ("fold_run 949", 82, (16, 64)),
    ("fold_run 950", 82, (16, 64)), ("fold_run 65001", 61, (16, 64)),
    ("binary", 16, (64, 256)), ("one_long_run", 0, (16, 64)),
    ("dots", 10, (16, 64))])
CRAFTED_RUNS = 1 if SHORT else 5
# Memory on clients of many names, long and short, crafted and random.
MEMORY_NAMES = ([("binary", 10, 16, 0)] if SHORT else [
    ("binary", 19, 16, 0), ("binary", 19, 16, 247)])
DISTINCT_CHARACTERS = 4_096 if SHORT else 1 << 20

STARTED = time.monotonic()


def progress(what):
    """A line that tells what starts now, with the time so far."""
    print(f"[{time.monotonic() - STARTED:7.0f} s] {what}", flush=True)


def run_timed(command, cwd, output_path, server=None, env=None):
    """Wall and CPU time in seconds and peak resident memory in bytes, of
    the command and what it waits for. GNU time measures them: the runner's
    own resource usage would count this Python process, which the child
    shares until its exec. With server, a Wine prefix, the CPU time of its
    server meanwhile counts too: it does much of a Windows program's file
    work, and outlives the program."""
    measure_path = output_path + ".measure"
    if server:
        server = wine_server(server)
    served = cpu_seconds(server) if server else 0.0
    with open(output_path, "wb") as output:
        start = time.perf_counter()
        status = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o",
                                 measure_path] + command, cwd=cwd,
                                stdin=subprocess.DEVNULL, stdout=output,
                                env=env)
        seconds = time.perf_counter() - start
    if server:
        served = cpu_seconds(server) - served
    if status.returncode != 0:
        sys.exit(f"{command[0]} failed with status {status.returncode}")
    with open(measure_path) as measure:
        user, system, memory = measure.read().split()[-3:]
    return seconds, float(user) + float(system) + served, int(memory) * 1024


def cpu_seconds(pid):
    """The user and system time that the process has spent so far."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wine_server(prefix):
    """The process id of the Wine server that serves the prefix, started
    to stay a while where none runs."""
    # It answers 2 where one runs already.
    subprocess.run(["wineserver", "-p30"],
                   env=dict(os.environ, WINEPREFIX=prefix),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as comm:
                if not comm.read().startswith("wineserver"):
                    continue
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if (b"WINEPREFIX=" + os.fsencode(prefix)) in \
                        environ.read().split(b"\0"):
                    return int(entry)
        except OSError:
            continue
    sys.exit(f"no Wine server runs for {prefix}")


def fresh_copy(master, copy):
    subprocess.run(["cp", "-al", master, copy], check=True)
    # The copy's metadata goes to disk now, not during the timed run.
    os.sync()


def remove(path):
    subprocess.run(["rm", "-rf", path], check=True)


def write_plan(report, plan_path, master):
    """The floor's plan: the tool's system calls, in the tool's order, with
    the paths as the report shows them. An attempt line deletes a model by
    its exact name, found in the client at master; the line of a file that
    is no model deletes nothing, as the tool deletes only models."""
    models = {}  # base name to the models of that base name, in order
    for name in sorted(os.listdir(os.path.join(os.fsencode(master),
                                               b"model", b"effect"))):
        if name.lower().endswith(b".lgo"):
            models.setdefault(name[:name.rfind(b".")], []).append(name)
    lines = [line.rstrip(b"\r") for line in report.split(b"\n")]
    prompt = lines.pop()
    directory = effect_directory = table = None
    steps = []
    for line in lines:
        base = None
        for lead in (b"[ok] Model removed: ", b"[error] Can't remove model: "):
            if line.startswith(lead):
                base = line[len(lead):]
        if base is not None and models.get(base):
            steps.append(b"R " + directory + models[base].pop(0))
        steps.append(b"W " + line)
        if line.startswith(b"Reading file: "):
            table = line[len(b"Reading file: "):-len(b" . . . ")]
            steps.append(b"T " + table)
        elif line.startswith(b"Reading directory: "):
            directory = line[len(b"Reading directory: "):-len(b" . . . ")]
            separator = directory[-1:]
            root = directory[:-len(b"model/effect/")]
            effect_directory = root + b"effect" + separator
            steps.append(b"L " + directory)
        elif line.endswith(b" files found! "):
            # Before any attempt the tool reads the effect files, then
            # looks at the table again.
            steps.append(b"E " + effect_directory)
            steps.append(b"C " + table)
    steps.append(b"P " + prompt)
    with open(plan_path, "wb") as plan:
        plan.write(b"\n".join(steps) + b"\n")


def make_client(build, master, models, records, *effects):
    subprocess.run([os.path.join(build, "sample_client"), "synthetic", master,
                    str(models), str(records), str(SHARE)] +
                   [str(e) for e in effects], check=True)


def budget(master, crafted=False, wine=False):
    """The memory the tool may take on the client: the table, the listed
    model names' bytes, NAME_BYTES a model and LAYOUT_BYTES more where
    crafted, 8 MiB and the piece buffer; under Wine, Wine itself and its
    copy of the largest folder listed. The effect directory's names count
    nothing in the tool: it is read as it is listed."""
    table = os.path.getsize(
        os.path.join(master, "scripts/table/sceneffectinfo.bin"))
    names = [os.fsencode(entry.name) for entry in os.scandir(
        os.path.join(master, "model/effect")) if not entry.is_dir()]
    total = (table + sum(len(n) for n in names)
             + (NAME_BYTES + (LAYOUT_BYTES if crafted else 0)) * len(names)
             + 8 * MiB + PIECE)
    if wine:
        per_byte, per_entry = WINE_LISTING_BYTES
        listings = [sum(per_byte * len(os.fsencode(e.name)) + per_entry
                        for e in os.scandir(os.path.join(master, folder)))
                    for folder in ("model/effect", "effect")]
        total += WINE_BYTES + max(listings)
    return total


def bench(master, work, programs, runs, server=None):
    """Runs each program on fresh copies of the client; gives, by program,
    the wall and CPU times, and the tool's peak memory. programs maps a
    name to its command, the directory its paths name, and the report it
    must write."""
    root = os.path.join(work, "run")
    output = os.path.join(work, "output")
    times = {name: {"wall": [], "cpu": []} for name in programs}
    peak = 0
    names = list(programs)
    for run in range(runs):
        progress(f"  run {run + 1} of {runs}")
        # The tool and the floor take turns to go first, side by side.
        order = names if run % 2 == 0 else [names[1], names[0]] + names[2:]
        for name in order:
            command, wanted = programs[name]
            fresh_copy(master, root)
            wall, cpu, memory = run_timed(command, root, output, server)
            with open(output, "rb") as file:
                if file.read() != wanted:
                    sys.exit(f"{name} wrote another report on {master}")
            remove(root)
            times[name]["wall"].append(wall)
            times[name]["cpu"].append(cpu)
            if name == "tool":
                peak = max(peak, memory)
    return times, peak


def paired(times, a, b):
    """The median of the runs' ratios of a to b in CPU time."""
    return statistics.median(x / y for x, y in
                             zip(times[a]["cpu"], times[b]["cpu"]))


def first_report(command, master, work):
    """One untimed run gives the report that every timed run must repeat."""
    root = os.path.join(work, "run")
    output = os.path.join(work, "output")
    fresh_copy(master, root)
    run_timed(command, root, output)
    remove(root)
    with open(output, "rb") as file:
        return file.read()


def instructions(command, master, work):
    """The user-space instructions that one run of the command executes on a
    fresh copy of the client, as cachegrind counts them: the same for the
    same program and client whatever else the machine is doing."""
    root = os.path.join(work, "run")
    counts = os.path.join(work, "cachegrind.out")
    fresh_copy(master, root)
    with open(os.path.join(work, "output"), "wb") as output:
        subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=no",
                        f"--cachegrind-out-file={counts}"] + command,
                       cwd=root, stdin=subprocess.DEVNULL, stdout=output,
                       stderr=subprocess.DEVNULL, check=True)
    remove(root)
    with open(counts) as file:
        for line in file:
            if line.startswith("summary:"):
                return int(line.split()[1])
    sys.exit(f"no count from cachegrind for {command[0]}")


def runs_at(scale, runs):
    """The runs at a size: at the largest and at half of it, runs; twice as
    many again at each halving past that. A pair of runs moves by up to a
    tenth with the machine at every size, so that each size needs a dozen
    pairs or more for its median to hold; a short run costs less to
    repeat."""
    return runs * max(1, SCALES[-1] // scale // 2)


def native(build, work, runs, here):
    results = {}
    root = os.path.join(work, "run")
    plan = os.path.join(work, "plan")
    for scale in SCALES:
        models, records = BASE_MODELS * scale, BASE_RECORDS * scale
        progress(f"{models} models: the tool, the floor and the baseline")
        master = os.path.join(work, f"client-{scale}")
        make_client(build, master, models, records)
        shutil.copy2(os.path.join(build, "trimwell"), master)
        tool = [os.path.join(root, "trimwell")]
        expected = first_report(tool, master, work)
        write_plan(expected, plan, master)
        times, peak = bench(master, work, {
            "tool": (tool, expected),
            "floor": ([os.path.join(build, "bench_floor"), plan], expected),
            "baseline": ([sys.executable, os.path.join(here, "baseline.py"),
                          root], expected[:expected.rfind(b"\n") + 1]),
        }, runs_at(scale, runs))
        progress(f"{models} models: instructions under cachegrind")
        counts = {"tool": instructions(tool, master, work),
                  "floor": instructions([os.path.join(build, "bench_floor"),
                                         plan], master, work)}
        results[scale] = {"models": models, "records": records, "peak": peak,
                          "instructions": counts,
                          "budget": budget(master), "times": times}
        remove(master)
    return results


def windows(build, wine_run, work, runs, native_build):
    """The exe under Wine at one size, against the Win32 floor."""
    progress(f"Windows exe under Wine, {WINDOWS_MODELS} models")
    prefix = os.path.join(build, "wineprefix")
    master = os.path.join(work, "client-windows")
    make_client(native_build, master, WINDOWS_MODELS, WINDOWS_MODELS // 2)
    shutil.copy2(os.path.join(build, "trimwell.exe"), master)
    root = os.path.join(work, "run")
    plan = os.path.join(work, "plan")
    tool = [wine_run, prefix, os.path.join(root, "trimwell.exe")]
    expected = first_report(tool, master, work)
    write_plan(expected, plan, master)
    floor = [wine_run, prefix, os.path.join(build, "bench_floor.exe"),
             "Z:" + plan.replace("/", "\\")]
    # As many runs as at the largest native size, and one more, so that
    # one pair's ratio is the median.
    times, peak = bench(master, work, {"tool": (tool, expected),
                                       "floor": (floor, expected)},
                        runs + 1, prefix)
    remove(master)
    return {"models": WINDOWS_MODELS, "times": times, "peak": peak}


def memory(build, work, windows_build=None, wine_run=None):
    """The tool's peak memory, and the exe's under Wine, on clients of many
    effect files with long names and of many model names, crafted and
    random, each against its budget."""
    results = []

    def measure(what, master, crafted, hosts=("native", "wine"), env=None):
        for host in hosts if windows_build else ("native",):
            progress(f"memory, {host}: {what}")
            root = os.path.join(work, "run")
            fresh_copy(master, root)
            if host == "native":
                shutil.copy2(os.path.join(build, "trimwell"), root)
                command, server = [os.path.join(root, "trimwell")], None
            else:
                prefix = os.path.join(windows_build, "wineprefix")
                shutil.copy2(os.path.join(windows_build, "trimwell.exe"), root)
                command = [wine_run, prefix, os.path.join(root, "trimwell.exe")]
                server = prefix
            _, _, peak = run_timed(command, root, os.path.join(work, "output"),
                                   server, env)
            remove(root)
            results.append({"what": what, "host": host, "peak": peak,
                            "budget": budget(master, crafted,
                                             host == "wine")})

    master = os.path.join(work, "client-memory")
    make_client(build, master, BASE_MODELS // 10, BASE_RECORDS // 10,
                MEMORY_EFFECT_FILES, MEMORY_NAME_LENGTH)
    measure(f"{MEMORY_EFFECT_FILES} effect files of {MEMORY_NAME_LENGTH}-byte "
            "names", master, False)
    remove(master)
    for shape, k, mib, length in MEMORY_NAMES:
        for crafted in (True, False):
            master = os.path.join(work, "client-names")
            search_client(build, master, shape, crafted, k, mib, length)
            models = os.path.join(master, "model/effect")
            # At a power of two of names, and just past it, where a table
            # sized by powers of two would double.
            for extra in (0, 2):
                like = sorted(os.listdir(models))[0]
                for i in range(extra):
                    made = os.path.join(models, f"z{i}" + like[2:])
                    open(made, "wb").close()
                    os.chmod(made, 0o444)
                names = len(os.listdir(models))
                measure(f"{names} {'crafted' if crafted else 'random'} names"
                        f"{f' of {length} bytes' if length else ''}", master,
                        crafted)
            remove(master)
    if windows_build:
        # Under UTF-8 as the code page, an effect file of as many distinct
        # characters as there are, each before a ".lgo", and one model
        # outside ASCII: what the search keeps of their folds is bounded.
        master = os.path.join(work, "client-characters")
        make_client(build, master, 10, 10, 1)
        characters = DISTINCT_CHARACTERS
        with open(os.path.join(master, "effect", "characters.eff"),
                  "wb") as file:
            file.write(b"".join(chr(0x10000 + i).encode() + b".lgo"
                                for i in range(characters)))
        open(os.path.join(master, "model", "effect", "\u00e9t\u00e9.lgo"),
             "wb").close()
        measure(f"{characters} distinct characters, UTF-8", master, False,
                hosts=("wine",),
                env=dict(os.environ, LANG="hi_IN.UTF-8", LC_ALL="hi_IN.UTF-8"))
        remove(master)
    return results


# For a run of folds under Wine, by code page: the locale Wine takes it
# from, the codec, the character that runs, and the first of the
# characters that names and random bytes draw on.
FOLD_PAGES = {
    "936": ("zh_CN.UTF-8", "gbk", "\u4e2d", 0x4e01),
    "932": ("ja_JP.UTF-8", "cp932", "\u4e2d", 0x4e01),
    "949": ("ko_KR.UTF-8", "cp949", "\uac00", 0xac01),
    "950": ("zh_TW.UTF-8", "cp950", "\u4e2d", 0x4e01),
    "65001": ("hi_IN.UTF-8", "utf-8", "\U00020000", 0x10000),
}


def fold_run_client(build, master, page, crafted, k, mib):
    """The sample client with, as its models, 64 names of a character of
    their own and then 1 to k times one character (random characters of
    the same lengths where not crafted), and one effect file of k of that
    character and ".lgo", over and over, in the code page's bytes: each
    walk of the folds goes k characters deep and marks nothing."""
    _, codec, run, first = FOLD_PAGES[page]
    pool = []
    for point in range(first, first + 20000):
        try:
            chr(point).encode(codec)
            pool.append(chr(point))
        except UnicodeEncodeError:
            continue
        if len(pool) == 2000:
            break
    chooser = random.Random(k * 131 + int(page))
    pick = lambda count: "".join(chooser.choice(pool[64:]) for _ in range(count))
    subprocess.run([os.path.join(build, "sample_client"), "demo", master],
                   check=True, stdout=subprocess.DEVNULL)
    models = os.path.join(master, "model", "effect")
    for folder in (models, os.path.join(master, "effect")):
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
    for at in range(64):
        name = pool[at] + run * (1 + at * (k - 1) // 63)
        if not crafted:
            name = pick(len(name))
        path = os.path.join(models, name + ".lgo")
        open(path, "wb").close()
        os.chmod(path, 0o444)
    piece = (run * k if crafted else None)
    with open(os.path.join(master, "effect", "case.eff"), "wb") as file:
        written = 0
        while written < mib << 20:
            data = ((piece if crafted else pick(k)) + ".lgo").encode(codec)
            file.write(data)
            written += len(data)


def search_client(build, master, shape, crafted, k, mib, length=0):
    subprocess.run([os.path.join(build, "sample_client"), "search", master,
                    shape, "crafted" if crafted else "random", str(k),
                    str(mib)] + ([str(length)] if length else []),
                   check=True)


def crafted_against_random(build, work, windows_build=None, wine_run=None):
    """CPU times of the tool on crafted clients and on random ones of the
    same sizes, runs of each taking turns; and of the exe under Wine."""
    results = []
    hosts = [("native", CRAFTED)]
    if windows_build:
        hosts.append(("wine", CRAFTED_WINDOWS))
    for host, cases in hosts:
        for shape, k, sizes in cases:
            for mib in sizes:
                progress(f"crafted against random, {host}: {shape} {k}, "
                         f"{mib} MiB")
                masters = {}
                env = None
                for crafted in (True, False):
                    masters[crafted] = os.path.join(
                        work, "crafted" if crafted else "random")
                    if shape.startswith("fold_run "):
                        page = shape.split()[1]
                        fold_run_client(build, masters[crafted], page,
                                        crafted, k, mib)
                        env = dict(os.environ, LANG=FOLD_PAGES[page][0],
                                   LC_ALL=FOLD_PAGES[page][0])
                    else:
                        search_client(build, masters[crafted], shape, crafted,
                                      k, mib)
                times = {True: [], False: []}
                root = os.path.join(work, "run")
                for run in range(CRAFTED_RUNS):
                    for crafted in ((True, False) if run % 2 == 0
                                    else (False, True)):
                        fresh_copy(masters[crafted], root)
                        if host == "native":
                            shutil.copy2(os.path.join(build, "trimwell"), root)
                            command = [os.path.join(root, "trimwell")]
                            server = None
                        else:
                            server = os.path.join(windows_build, "wineprefix")
                            shutil.copy2(os.path.join(windows_build,
                                                      "trimwell.exe"), root)
                            command = [wine_run, server,
                                       os.path.join(root, "trimwell.exe")]
                        wall, _, _ = run_timed(command, root,
                                               os.path.join(work, "output"),
                                               server, env)
                        remove(root)
                        times[crafted].append(wall)
                for master in masters.values():
                    remove(master)
                results.append({
                    "host": host, "shape": f"{shape} {k}" if k else shape,
                    "mib": mib, "crafted": statistics.median(times[True]),
                    "random": statistics.median(times[False]),
                    "spread": max(max(t) - min(t) for t in times.values())})
    return results


def main(argv):
    build = os.path.abspath(argv[1])
    windows_build = os.path.abspath(argv[2]) if len(argv) > 3 else None
    wine_run = os.path.abspath(argv[3]) if len(argv) > 3 else None
    here = os.path.dirname(os.path.abspath(__file__))
    runs = 2 if SHORT else int(os.environ.get("BENCH_RUNS", "14"))
    work = tempfile.mkdtemp(prefix="bench-", dir=build)
    if windows_build:
        # The first start of a prefix sets it up, and is no run of the
        # tool: every timed run under Wine finds it ready, and its server.
        subprocess.run([wine_run, os.path.join(windows_build, "wineprefix"),
                        "cmd", "/c", "exit", "0"], check=True)
    try:
        results = native(build, work, runs, here)
        crafted = crafted_against_random(build, work, windows_build, wine_run)
        mem = memory(build, work, windows_build, wine_run)
        win = windows(windows_build, wine_run, work, runs,
                      build) if windows_build else None
    finally:
        remove(work)
    return summarise(results, win, crafted, mem, runs)


def summarise(results, win, crafted, mem, runs):
    missed = []

    def check(ok, what):
        # A short run's figures judge nothing, and say nothing of targets.
        if SHORT:
            return ""
        if not ok:
            missed.append(what)
        return "met" if ok else "MISSED"

    def median(r, name, kind):
        return statistics.median(r["times"][name][kind])

    counts = ", ".join(f"{runs_at(scale, runs)} at {scale}x"
                       for scale in SCALES)
    print(f"Medians of runs ({counts}): wall and CPU (user + system) seconds, "
          "the ratios of paired runs in CPU time; peak memory in MiB.")
    print(f"{'models':>8} {'records':>8} {'tool':>13} {'floor':>13} "
          f"{'baseline':>13} {'tool/floor':>11} {'tool/base':>10} "
          f"{'peak':>7} {'budget':>7}")
    for scale, r in results.items():
        over_floor = paired(r["times"], "tool", "floor")
        over_baseline = paired(r["times"], "tool", "baseline")
        cells = " ".join(
            f"{median(r, n, 'wall'):>6.3f} {median(r, n, 'cpu'):>6.3f}"
            for n in ("tool", "floor", "baseline"))
        print(f"{r['models']:>8} {r['records']:>8} {cells} "
              f"{over_floor:>6.3f} {check(over_floor <= 1.05, f'tool/floor at {scale}x'):<4} "
              f"{over_baseline:>5.3f} {check(over_baseline < 1, f'tool/baseline at {scale}x'):<4} "
              f"{r['peak'] / MiB:>7.1f} {r['budget'] / MiB:>7.1f} "
              f"{check(r['peak'] <= r['budget'], f'memory at {scale}x')}")
    print("Growth in CPU time from one size to the next:")
    scales = list(results)
    for a, b in zip(scales, scales[1:]):
        print(f"  {a}x to {b}x: "
              f"tool {median(results[b], 'tool', 'cpu') / median(results[a], 'tool', 'cpu'):.3f}, "
              f"floor {median(results[b], 'floor', 'cpu') / median(results[a], 'floor', 'cpu'):.3f}")
    # The tool's growth over the floor's, judged on the paired ratios as
    # the ratios are: how much the tool / floor of the largest size exceeds
    # that of the smallest.
    first, last = results[scales[0]], results[scales[-1]]
    tool_growth = median(last, "tool", "cpu") / median(first, "tool", "cpu")
    floor_growth = median(last, "floor", "cpu") / median(first, "floor", "cpu")
    growth = (paired(last["times"], "tool", "floor") /
              paired(first["times"], "tool", "floor"))
    print(f"  {scales[0]}x to {scales[-1]}x: tool {tool_growth:.3f}, floor "
          f"{floor_growth:.3f}; paired tool/floor at {scales[-1]}x over "
          f"{scales[0]}x {growth:.3f} {check(growth <= 1.05, 'growth')}")
    # User-space instructions, which the deletes do not hide: the floor
    # spends them only on its system calls' wrappers, the tool on the job.
    print("User-space instructions (cachegrind), millions:")
    ratios = {}
    for scale, r in results.items():
        counts = r["instructions"]
        ratios[scale] = counts["tool"] / counts["floor"]
        print(f"  {r['models']:>8} models: tool {counts['tool'] / 1e6:8.1f}, "
              f"floor {counts['floor'] / 1e6:7.1f}; tool/floor "
              f"{ratios[scale]:.3f}, {(counts['tool'] - counts['floor']) / r['models']:.0f} "
              f"a model more than the floor")
    growth = ratios[scales[-1]] / ratios[scales[0]]
    print(f"  tool/floor at {scales[-1]}x over {scales[0]}x {growth:.3f} "
          f"{check(growth <= 1.05, 'instruction growth')}")
    print("Crafted clients against random ones of the same sizes: median "
          "wall seconds and their ratio:")
    by_shape = {}
    for c in crafted:
        ratio = c["crafted"] / c["random"]
        by_shape.setdefault((c["host"], c["shape"]), []).append(c)
        what = f"crafted {c['shape']} at {c['mib']} MiB, {c['host']}"
        print(f"  {c['host']:>6} {c['shape']:<16} {c['mib']:>5} MiB: crafted "
              f"{c['crafted']:7.3f}, random {c['random']:7.3f}; {ratio:5.2f} "
              f"{check(ratio <= CRAFTED_LIMIT, what)}")
    # The ratio of a small file is the client's fixed cost's as much as the
    # search's; the bytes added to the largest file cost the search alone.
    # What they cost a random client must stand out from how far its runs
    # spread, or the ratio is the noise's.
    for (host, shape), sizes in by_shape.items():
        if len(sizes) > 1:
            small, large = sizes[0], sizes[-1]
            random_added = large["random"] - small["random"]
            spread = max(small["spread"], large["spread"])
            what = (f"  {host:>6} {shape:<16} the bytes from {small['mib']} to "
                    f"{large['mib']} MiB:")
            if random_added <= spread:
                print(f"{what} not measured: they cost the random client "
                      f"{random_added:.3f} s, its runs spread over {spread:.3f}")
                continue
            added = (large["crafted"] - small["crafted"]) / random_added
            print(f"{what} {added:5.2f} "
                  f"{check(added <= CRAFTED_LIMIT, f'added bytes of crafted {shape}, {host}')}")
    print("Peak memory against its budget, MiB:")
    for m in mem:
        what = f"memory, {m['host']}: {m['what']}"
        print(f"  {m['host']:>6} {m['what']:<40} {m['peak'] / MiB:7.1f} of "
              f"{m['budget'] / MiB:7.1f} {check(m['peak'] <= m['budget'], what)}")
    if win:
        over_floor = paired(win["times"], "tool", "floor")
        print(f"Windows exe under Wine, {win['models']} models: tool "
              f"{statistics.median(win['times']['tool']['wall']):.3f} s, floor "
              f"{statistics.median(win['times']['floor']['wall']):.3f} s; "
              f"tool/floor {over_floor:.3f} "
              f"{check(over_floor <= 1.05, 'Windows tool/floor')}")
    print(f"Took {(time.monotonic() - STARTED) / 60:.0f} minutes.")
    if SHORT:
        print("A short run: every part ran; its targets are for the full run "
              "and judge nothing here.")
        return 0
    if missed:
        print("Missed: " + ", ".join(missed))
        return 1
    print("Every target met.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
