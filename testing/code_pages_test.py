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

from wine_harness import (DE, EN, HI, JA, KO, RU, ZH, Harness, table, tree,
                          wine_env, windows_path, write)

WINE_RUN, PREFIX, TOOL, SAMPLE_CLIENT = sys.argv[1:5]
harness = Harness(WINE_RUN, PREFIX, TOOL, SAMPLE_CLIENT)
check, check_run, make_demo_client = (harness.check, harness.check_run,
                                      harness.make_demo_client)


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


def pause_outlasts_keys_typed_ahead(root):
    """Keys pressed while the tool works, as by a player who waits: the
    window stays until a key is pressed after the report."""
    socket = f"trimwell-ahead-{os.getpid()}"
    tool = os.path.join(root, "trimwell.exe")
    shutil.copy(TOOL, tool)
    env = wine_env(EN[0])
    env.pop("TMUX", None)
    command = ["tmux", "-L", socket, "new-session", "-d", "-x", "200", "-y",
               "50", "-e", f"WINEPREFIX={PREFIX}", "-e", "WINEDEBUG=-all",
               f"cd '{root}' && wine trimwell.exe; echo ENDED; sleep 60"]
    subprocess.run(command, env=env, check=True)

    def screen():
        return subprocess.run(
            ["tmux", "-L", socket, "capture-pane", "-p", "-J"], env=env,
            stdout=subprocess.PIPE, check=True).stdout.decode(
                "utf-8", errors="replace")
    try:
        subprocess.run(["tmux", "-L", socket, "send-keys", "ab"], env=env)
        for _ in range(300):
            time.sleep(0.1)
            if "files removed!" in screen():
                break
        time.sleep(1)
        check("ENDED" not in screen(),
              "keys typed ahead: the pause waits after the report")
        # A key now ends it; one pressed while the pause still drops what
        # came may be dropped too, so press again a while.
        for _ in range(20):
            subprocess.run(["tmux", "-L", socket, "send-keys", "x"], env=env)
            time.sleep(0.5)
            if "ENDED" in screen():
                break
        check("ENDED" in screen(), "keys typed ahead: a key then ends it")
    finally:
        subprocess.run(["tmux", "-L", socket, "kill-server"], env=env,
                       stderr=subprocess.DEVNULL)
    os.remove(tool)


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
                  gone=("fx03.lgo", "эффект.lgo"), any_order=True)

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
        check_run("glowĀ.eff beside glowA.eff", effects, EN, gone=())

        # A model whose name the code page cannot hold: counted, kept.
        unheld = os.path.join(top, "unheld")
        make_demo_client(unheld)
        for name in ("fxĀ.lgo", "Иван.lgo"):
            with open(os.path.join(unheld, "model", "effect", name), "wb") as f:
                f.write(b"model")
        check_run("models 1252 cannot name", unheld, EN, found=6)

        # Letters outside A to Z in other letter case: the game opens
        # É.lgo for é.lgo, and Огонь.lgo for огонь.lgo, as Windows folds
        # their letters; so a table or an effect file naming one keeps
        # the other.
        for what, locale, table_name, models, effect_name in (
                ("é, ü and their capitals, code page 1252", EN, "é",
                 ("É.lgo", "Ü.lgo"), "ü.lgo"),
                ("ж, о and their capitals, code page 1251", RU, "ж",
                 ("Ж.lgo", "Огонь.lgo"), "огонь.lgo")):
            cased = os.path.join(top, "cased-" + locale[1])
            make_demo_client(cased)
            code_page = locale[1]
            write(os.path.join(cased, "scripts", "table", "sceneffectinfo.bin"),
                  table([b"fx01", b"fx02", table_name.encode(code_page)]))
            write(os.path.join(cased, "effect", "cased.eff"),
                  b"EFF\x01\x10\0\0\0" + effect_name.encode(code_page) +
                  b"\0")
            for name in models:
                write(os.path.join(cased, "model", "effect", name), b"model")
            check_run(what, cased, locale, records=3, found=6)

        # Names as CreateFileA opens them: an invalid pair in code page 932
        # becomes the one character 0x8145 spells, and under UTF-8 as the
        # code page a letter and its capital may differ in length, as
        # U+0250 (2 bytes) and U+2C6F (3 bytes) do. A table or an effect
        # file naming one keeps the model named by the other.
        for what, locale, table_name, models, effect_name in (
                ("an invalid pair, code page 932", JA, b"\x81\x20",
                 ("\u30fb.lgo", "\u30fbx.lgo"), b"\x81\x20x.lgo"),
                ("letters of other lengths, UTF-8 as the code page", HI,
                 "\u2c6fy".encode(), ("\u0250y.lgo", "\u2c6fx.lgo"),
                 "\u0250X.lgo".encode())):
            folded = os.path.join(top, "folded-" + locale[1])
            make_demo_client(folded)
            write(os.path.join(folded, "scripts", "table", "sceneffectinfo.bin"),
                  table([b"fx01", b"fx02", table_name]))
            write(os.path.join(folded, "effect", "folded.eff"),
                  b"EFF\x01\x10\0\0\0" + effect_name + b"\0")
            for name in models:
                write(os.path.join(folded, "model", "effect", name), b"model")
            check_run(what, folded, locale, records=3, found=6)

        # Under UTF-8 as the code page, bytes that are no UTF-8 before a
        # .lgo: Wine's CreateFileA makes one U+FFFD of a lead byte and the
        # continuation after it (E0 80), where Windows makes two. Each
        # model either could open stays; U+FFFD spelt as itself keeps its
        # own, and a model of two U+FFFD that nothing names goes.
        broken = os.path.join(top, "broken-utf-8")
        make_demo_client(broken)
        write(os.path.join(broken, "effect", "broken.eff"),
              b"EFF\x01 x\xe0\x80.lgo y\xed\xa0\x80.lgo v\xf0\x8f.lgo "
              b"u\xf4\x90.lgo w\xef\xbf\xbd.lgo\0")
        for name in ("x\ufffd", "x\ufffd\ufffd", "y\ufffd\ufffd",
                     "y\ufffd\ufffd\ufffd", "v\ufffd", "v\ufffd\ufffd", "u\ufffd",
                     "w\ufffd", "t\ufffd\ufffd"):
            write(os.path.join(broken, "model", "effect", name + ".lgo"),
                  b"model")
        check_run("bytes that are no UTF-8, UTF-8 as the code page", broken,
                  HI, found=13, gone=("fx03.lgo", "t\ufffd\ufffd.lgo"),
                  any_order=True)

        # In a double-byte code page a name in an effect file reads as
        # CreateFileA takes it from its own first byte, whatever byte stands
        # before it: a float whose last byte is a lead byte, or a long run
        # of other characters. Both keep the model in the other letter
        # case, short and long; the exact spelling after a lead byte keeps
        # its own.
        for locale in (ZH, JA, KO):
            code_page = locale[1]
            zhe, big = "ж".encode(code_page), "Ж".encode(code_page)
            middle = "中".encode(code_page)
            lead = os.path.join(top, "lead-" + code_page)
            make_demo_client(lead)
            write(os.path.join(lead, "effect", "float.par"),
                  b"PAR1\x02\0\0\0\0\0\x80\xbf" + zhe + b".lgo\0\0")
            write(os.path.join(lead, "effect", "run.eff"),
                  middle * 40000 + zhe * 4 + b"_01.lgo\0")
            write(os.path.join(lead, "effect", "zeros.eff"),
                  b"\0" * 65515 + middle * 10 + zhe + b"x.lgo\0")
            for name in ("Ж.lgo", "ЖЖЖЖ_01.lgo", "Жx.lgo"):
                write(os.path.join(lead, "model", "effect", name), b"model")
            check_run(f"a name after a lead byte, code page {code_page}", lead,
                      locale, found=7)

        # On a console every path shows as the file system spells it.
        for locale in (EN[0], RU[0]):
            make_demo_client(cyrillic + "2")
            on_console(f"console under {locale}", cyrillic + "2", locale,
                       windows_path(cyrillic + "2") + "\\model\\effect\\ . . .")
            shutil.rmtree(cyrillic + "2")

        ahead = os.path.join(top, "ahead")
        make_demo_client(ahead)
        pause_outlasts_keys_typed_ahead(ahead)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    return harness.summary()


if __name__ == "__main__":
    sys.exit(main())
