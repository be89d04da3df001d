#!/usr/bin/env python3
"""Times the tool against the floor and a Python baseline on generated
clients of three sizes, and checks the targets.

    run.py BUILD_DIR       (BENCH_RUNS, default 7: runs of each program)

Each run gets a fresh copy of the generated client (hard links, so that a
copy is cheap and the original stays whole); making and copying clients is
not timed. Exits 1 when a target is missed.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

BASE_MODELS = 100_000
BASE_RECORDS = 50_000
SHARE = 0.5
SCALES = (1, 2, 4)
MiB = 1 << 20
PIECE = 64 << 10  # the tool's buffer for effect files


def run_timed(command, cwd, output_path):
    """Wall time in seconds and peak resident memory in bytes. GNU time
    measures the memory: the runner's own resource usage would count the
    memory of this Python process, which the child shares until its exec."""
    memory_path = output_path + ".memory"
    with open(output_path, "wb") as output:
        start = time.perf_counter()
        status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o",
                                 memory_path] + command, cwd=cwd,
                                stdin=subprocess.DEVNULL, stdout=output)
        seconds = time.perf_counter() - start
    if status.returncode != 0:
        sys.exit(f"{command[0]} failed with status {status.returncode}")
    with open(memory_path) as memory:
        return seconds, int(memory.read().split()[-1]) * 1024


def fresh_copy(master, copy):
    subprocess.run(["cp", "-al", master, copy], check=True)
    # The copy's metadata goes to disk now, not during the timed run.
    os.sync()


def remove(path):
    subprocess.run(["rm", "-rf", path], check=True)


def write_plan(report, root, plan_path):
    """The floor's plan: the tool's system calls, in the tool's order."""
    lines = report.split(b"\n")
    prompt = lines.pop()
    table = os.path.join(root, b"scripts/table/sceneffectinfo.bin")
    directory = os.path.join(root, b"model/effect/")
    effect_directory = os.path.join(root, b"effect/")
    steps = []
    for line in lines:
        if line.startswith(b"[ok] Model removed: "):
            name = line[len(b"[ok] Model removed: "):]
        elif line.startswith(b"[error] Can't remove model: "):
            name = line[len(b"[error] Can't remove model: "):]
        else:
            name = None
        if name is not None:
            steps.append(b"R " + directory + name + b".lgo")
        steps.append(b"W " + line)
        if line.startswith(b"Reading file: "):
            steps.append(b"T " + table)
        elif line.startswith(b"Reading directory: "):
            steps.append(b"L " + directory)
        elif line.endswith(b" files found! "):
            # Before any attempt the tool reads the effect files.
            steps.append(b"E " + effect_directory)
    steps.append(b"P " + prompt)
    with open(plan_path, "wb") as plan:
        plan.write(b"\n".join(steps) + b"\n")


def main(build):
    build = os.path.abspath(build)
    here = os.path.dirname(os.path.abspath(__file__))
    runs = int(os.environ.get("BENCH_RUNS", "7"))
    work = os.path.join(build, "bench-work")
    remove(work)
    os.makedirs(work)
    results = {}
    try:
        for scale in SCALES:
            models, records = BASE_MODELS * scale, BASE_RECORDS * scale
            master = os.path.join(work, f"client-{scale}")
            subprocess.run([os.path.join(build, "sample_client"), "synthetic",
                            master, str(models), str(records), str(SHARE)],
                           check=True)
            shutil.copy2(os.path.join(build, "trimwell"), master)
            root = os.path.join(work, "run")
            output = os.path.join(work, "output")

            # One untimed run of the tool gives the report that every timed
            # run must repeat, and the floor's plan.
            fresh_copy(master, root)
            run_timed([os.path.join(root, "trimwell")], root, output)
            with open(output, "rb") as file:
                expected = file.read()
            remove(root)
            plan = os.path.join(work, "plan")
            write_plan(expected, os.fsencode(root), plan)

            programs = {
                "tool": ([os.path.join(root, "trimwell")], expected),
                "floor": ([os.path.join(build, "bench_floor"), plan], expected),
                "baseline": ([sys.executable, os.path.join(here, "baseline.py"),
                              root], expected[:expected.rfind(b"\n") + 1]),
            }
            times = {name: [] for name in programs}
            peak = 0
            for run in range(runs):
                names = list(programs)
                names = names[run % 3:] + names[:run % 3]  # take turns first
                for name in names:
                    command, wanted = programs[name]
                    fresh_copy(master, root)
                    seconds, memory = run_timed(command, root, output)
                    with open(output, "rb") as file:
                        if file.read() != wanted:
                            sys.exit(f"{name} wrote another report at scale "
                                     f"{scale}")
                    remove(root)
                    times[name].append(seconds)
                    if name == "tool":
                        peak = max(peak, memory)
            table_size = os.path.getsize(
                os.path.join(master, "scripts/table/sceneffectinfo.bin"))
            files = sum(1 for entry in os.scandir(
                os.path.join(master, "model/effect")) if not entry.is_dir())
            results[scale] = {
                "models": models, "records": records, "peak": peak,
                "budget": table_size + 64 * (records + files) + 8 * MiB
                          + PIECE,
                **{name: statistics.median(t) for name, t in times.items()},
            }
            remove(master)
    finally:
        remove(work)
    return summarise(results, runs)


def summarise(results, runs):
    missed = []

    def check(ok, what):
        if not ok:
            missed.append(what)
        return "met" if ok else "MISSED"

    print(f"Medians of {runs} runs, in seconds; peak memory of the tool in MiB.")
    print(f"{'models':>8} {'records':>8} {'tool':>8} {'floor':>8} "
          f"{'baseline':>8} {'tool/floor':>11} {'tool/base':>10} "
          f"{'peak':>7} {'budget':>7}")
    for scale, r in results.items():
        over_floor = r["tool"] / r["floor"]
        over_baseline = r["tool"] / r["baseline"]
        print(f"{r['models']:>8} {r['records']:>8} {r['tool']:>8.3f} "
              f"{r['floor']:>8.3f} {r['baseline']:>8.3f} "
              f"{over_floor:>6.3f} {check(over_floor <= 1.10, f'tool/floor at {scale}x'):<4} "
              f"{over_baseline:>5.3f} {check(over_baseline < 1, f'tool/baseline at {scale}x'):<4} "
              f"{r['peak'] / MiB:>7.1f} {r['budget'] / MiB:>7.1f} "
              f"{check(r['peak'] <= r['budget'], f'memory at {scale}x')}")
    print("Growth in time from one size to the next:")
    scales = list(results)
    for a, b in zip(scales, scales[1:]):
        print(f"  {a}x to {b}x: tool {results[b]['tool'] / results[a]['tool']:.3f}, "
              f"floor {results[b]['floor'] / results[a]['floor']:.3f}")
    first, last = results[scales[0]], results[scales[-1]]
    tool_growth = last["tool"] / first["tool"]
    floor_growth = last["floor"] / first["floor"]
    print(f"  {scales[0]}x to {scales[-1]}x: tool {tool_growth:.3f}, floor "
          f"{floor_growth:.3f}, tool/floor {tool_growth / floor_growth:.3f} "
          f"{check(tool_growth <= 1.05 * floor_growth, 'growth')}")
    if missed:
        print("Missed: " + ", ".join(missed))
        return 1
    print("Every target met.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
