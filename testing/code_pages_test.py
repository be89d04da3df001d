#!/usr/bin/env python3
"""The Windows exe under Wine in the code pages that players' systems use:
clients in folders named in other scripts, files whose names a code page
cannot hold, and the report as a file and on a console.

    code_pages_test.py WINE_RUN PREFIX TRIMWELL_EXE SAMPLE_CLIENT_EXE

Wine takes a process's ANSI code page from its Unix locale, so each run is
started from here with its own LANG. The clients are made by the fixture
builder under plain names, then moved into their folders.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

WINE_RUN, PREFIX, TOOL, SAMPLE_CLIENT = sys.argv[1:5]

# Locale, and the Python codec of the ANSI code page Wine gives it.
EN = ("en_US.UTF-8", "cp1252")
RU = ("ru_RU.UTF-8", "cp1251")
ZH = ("zh_CN.UTF-8", "gbk")
DE = ("de_DE.UTF-8", "cp1252")

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def wine_env(locale):
    env = dict(os.environ, LANG=locale, LC_ALL=locale)
    return env


def make_demo_client(where):
    """The fixture builder's typical client at the path where: a table
    naming fx01 and fx02, models fx01.lgo to fx04.lgo, effect/glow.eff
    naming fx04.lgo."""
    parent = os.path.dirname(where)
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(dir=parent)
    subprocess.run([WINE_RUN, PREFIX, SAMPLE_CLIENT, "demo", "client"],
                   cwd=work, check=True, stdout=subprocess.DEVNULL)
    os.rename(os.path.join(work, "client"), where)
    os.rmdir(work)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def tree(root):
    found = {}
    for directory, _, files in os.walk(root):
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as file:
                found[os.path.relpath(path, root)] = file.read()
    return found


def pause_prompt(locale):
    return subprocess.run([WINE_RUN, PREFIX, "cmd", "/c", "PAUSE"],
                          env=wine_env(locale), stdout=subprocess.PIPE,
                          check=True).stdout


def run_tool(root, locale):
    tool = os.path.join(root, "trimwell.exe")
    shutil.copy(TOOL, tool)
    output = subprocess.run([WINE_RUN, PREFIX, tool], cwd=root,
                            env=wine_env(locale), stdout=subprocess.PIPE,
                            check=True).stdout
    os.remove(tool)
    return output


def report(root, code_page, found, attempts):
    """The report of a run in a demo client at root, as the code page
    writes it, the pause left out."""
    shown = windows_path(root)
    lines = ["Trimwell by Quarnby from Harrowmere", "Version 1.0 (05.05.2018)",
             "", f"Reading file: {shown}\\scripts\\table\\sceneffectinfo.bin . . . ",
             "2 objects read!", f"Reading directory: {shown}\\model\\effect\\ . . . ",
             f"{found} files found! "]
    lines += [f"[ok] Model removed: {name}" for name in attempts]
    lines.append(f"{len(attempts)} files removed!")
    return "".join(line + "\r\n" for line in lines).encode(code_page,
                                                          errors="replace")


def check_run(what, root, locale, found=4, attempts=("fx03",), gone=("fx03.lgo",)):
    locale_name, code_page = locale
    before = tree(root)
    output = run_tool(root, locale_name)
    expected = report(root, code_page, found, list(attempts))
    check(output == expected + pause_prompt(locale_name),
          f"{what}: the report in {code_page}")
    if not output.startswith(expected):
        print("  got:     ", output)
        print("  expected:", expected)
    for name in gone:
        del before[os.path.join("model", "effect", name)]
    check(tree(root) == before, f"{what}: only {', '.join(gone) or 'nothing'} went")


def on_console(what, root, locale, wanted):
    """Runs the tool in a terminal and checks that its screen shows the
    wanted text."""
    socket = f"trimwell-{os.getpid()}"
    tool = os.path.join(root, "trimwell.exe")
    shutil.copy(TOOL, tool)
    env = wine_env(locale)
    env.update(WINEPREFIX=PREFIX, WINEDEBUG="-all")
    env.pop("TMUX", None)
    command = ["tmux", "-L", socket, "new-session", "-d", "-x", "200", "-y",
               "50", "-e", f"LANG={locale}", "-e", f"LC_ALL={locale}",
               "-e", f"WINEPREFIX={PREFIX}", "-e", "WINEDEBUG=-all",
               f"cd '{root}' && wine trimwell.exe; sleep 60"]
    subprocess.run(command, env=env, check=True)
    screen = ""
    try:
        for _ in range(300):
            time.sleep(0.1)
            screen = subprocess.run(
                ["tmux", "-L", socket, "capture-pane", "-p", "-J"],
                env=env, stdout=subprocess.PIPE, check=True).stdout.decode(
                    "utf-8", errors="replace")
            if "files removed!" in screen:
                break
        subprocess.run(["tmux", "-L", socket, "send-keys", "x"], env=env)
        time.sleep(0.5)
    finally:
        subprocess.run(["tmux", "-L", socket, "kill-server"], env=env,
                       stderr=subprocess.DEVNULL)
    os.remove(tool)
    check(wanted in screen, f"{what}: the console shows {wanted}")
    if wanted not in screen:
        print(screen)


def main():
    top = tempfile.mkdtemp(prefix="trimwell-code-pages-")
    try:
        # A Cyrillic folder on a system whose code page has no Cyrillic: the
        # run works, the report has '?' for each letter it cannot hold.
        cyrillic = os.path.join(top, "Игры", "Клиент")
        make_demo_client(cyrillic)
        check_run("Cyrillic folder, code page 1252", cyrillic, EN)

        # The same under Russian: 1251 bytes, and a model named in
        # Cyrillic goes like any other.
        shutil.rmtree(cyrillic)
        make_demo_client(cyrillic)
        with open(os.path.join(cyrillic, "model", "effect", "эффект.lgo"), "wb") as f:
            f.write(b"model")
        check_run("Cyrillic folder, code page 1251", cyrillic, RU, found=5,
                  attempts=("fx03", "эффект"), gone=("fx03.lgo", "эффект.lgo"))

        # A folder whose letters the code page holds: its bytes exactly.
        german = os.path.join(top, "Spiele", "Über")
        make_demo_client(german)
        check_run("German folder, code page 1252", german, DE)

        # A folder whose code page 936 bytes hold a backslash.
        chinese = os.path.join(top, "游戏", "嘰")
        make_demo_client(chinese)
        check_run("Chinese folder, code page 936", chinese, ZH)

        # The tool in clientĀ, which 1252 would spell as clientA, beside a
        # client there: only its own client changes.
        own = os.path.join(top, "clients", "clientĀ")
        other = os.path.join(top, "clients", "clientA")
        make_demo_client(own)
        make_demo_client(other)
        other_before = tree(other)
        check_run("clientĀ beside clientA", own, EN)
        check(tree(other) == other_before, "clientĀ beside clientA: clientA untouched")

        # An effect file whose name 1252 cannot hold is still read, not
        # mistaken for its look-alike.
        effects = os.path.join(top, "effects")
        make_demo_client(effects)
        with open(os.path.join(effects, "effect", "glowĀ.eff"), "wb") as f:
            f.write(b"EFF\0fx03.lgo\0")
        with open(os.path.join(effects, "effect", "glowA.eff"), "wb") as f:
            f.write(b"EFF\0nothing\0")
        check_run("glowĀ.eff beside glowA.eff", effects, EN, attempts=(), gone=())

        # A model whose name the code page cannot hold: counted, kept.
        unheld = os.path.join(top, "unheld")
        make_demo_client(unheld)
        for name in ("fxĀ.lgo", "Иван.lgo"):
            with open(os.path.join(unheld, "model", "effect", name), "wb") as f:
                f.write(b"model")
        check_run("models 1252 cannot name", unheld, EN, found=6)

        # On a console every path shows as the file system spells it.
        for locale in (EN[0], RU[0]):
            make_demo_client(cyrillic + "2")
            on_console(f"console under {locale}", cyrillic + "2", locale,
                       windows_path(cyrillic + "2") + "\\model\\effect\\ . . .")
            shutil.rmtree(cyrillic + "2")
    finally:
        shutil.rmtree(top, ignore_errors=True)
    print(f"{len(failures)} failed" if failures else "every case passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
