#!/usr/bin/env python3
"""The Windows exe under Wine on clients whose entries only the Unix side
can make, as a hostile client would hold them: names that Windows forbids
or would read as another name, links, folders that cannot be listed, names
that a code page folds together. The tool must delete exactly the entries
it listed and nothing outside the client.

    unix_names_test.py WINE_RUN PREFIX TRIMWELL_EXE SAMPLE_CLIENT_EXE
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from wine_harness import EN, Harness, effect_file, table, wine_env, write

harness = Harness(*sys.argv[1:5])


def demo(top, name):
    root = os.path.join(top, name, "client")
    harness.make_demo_client(root)
    return root


def model(root, name, data=b"model"):
    write(os.path.join(root, "model", "effect", name), data)


def swap_mid_run(root, elsewhere):
    """Runs the tool in the client at root, and once it has listed the
    models, moves model/effect aside and puts a link to elsewhere in its
    place. Gives the report, or None where the run ended first."""
    tool = os.path.join(root, "trimwell.exe")
    shutil.copy(harness.tool, tool)
    subprocess.run([harness.wine_run, harness.prefix, "cmd", "/c", "exit"],
                   env=wine_env(EN[0]), check=True, stdout=subprocess.DEVNULL)
    env = wine_env(EN[0])
    env.update(WINEPREFIX=harness.prefix, WINEDEBUG="-all")
    report = os.path.join(os.path.dirname(root), "report.txt")
    models = os.path.join(root, "model", "effect")
    with open(report, "wb") as out:
        run = subprocess.Popen(["wine", tool], cwd=root, env=env,
                               stdin=subprocess.DEVNULL, stdout=out)
        swapped = False
        for _ in range(3000):
            with open(report, "rb") as so_far:
                text = so_far.read()
            if b"files removed!" in text:
                break
            if b"files found!" in text:
                os.rename(models, os.path.join(root, "model", "moved"))
                os.symlink(elsewhere, models)
                swapped = True
                break
            time.sleep(0.005)
        run.wait(timeout=120)
    with open(report, "rb") as done:
        return done.read() if swapped else None


def main():
    top = tempfile.mkdtemp(prefix="trimwell-unix-names-")
    try:
        # A file that is no model, whose name the file system matches with
        # a model's in other letter case, or with a model's short name.
        root = demo(top, "twins")
        write(os.path.join(root, "scripts", "table", "sceneffectinfo.bin"),
              table([b"fx01", b"\xc9", b"verylongmodelname"]))
        os.remove(os.path.join(root, "model", "effect", "fx02.lgo"))
        os.remove(os.path.join(root, "model", "effect", "fx03.lgo"))
        os.remove(os.path.join(root, "model", "effect", "fx04.lgo"))
        for name in ("É.lgo", "é.txt", "verylongmodelname.lgo",
                     "VERY~KCF.txt"):
            model(root, name)
        # The table's É names é.txt's base name too, as Windows folds it.
        harness.check_run("é.txt beside É.lgo, VERY~KCF.txt beside its long "
                          "name", root, EN, records=3, found=5,
                          lines=["[error] Can't remove model: VERY~KCF"],
                          gone=())

        # Names with a backslash, which Wine lists as they are, and names
        # that Windows forbids: counted, never tried.
        root = demo(top, "backslash")
        write(os.path.join(top, "backslash", "outside", "victim.lgo"), b"v")
        for name in ("..\\..\\..\\outside\\victim.lgo", "n*x.lgo", "n:x.lgo",
                     "n?x.lgo", 'n"x.lgo', "n|x.lgo"):
            model(root, name)
        harness.check_run("models named with a backslash or a "
                          "forbidden character", root, EN, found=10)
        victim = os.path.join(top, "backslash", "outside", "victim.lgo")
        harness.check(os.path.exists(victim), "the file outside stays")

        # An effect file whose name leads elsewhere cannot be read as itself.
        root = demo(top, "decoy")
        write(os.path.join(root, "effect", "..\\decoy.eff"),
              effect_file(["fx03.lgo"]))
        write(os.path.join(root, "decoy.eff"), effect_file([]))
        harness.check_run(
            "an effect file named ..\\decoy.eff", root, EN,
            lines=["[error] Can't open file Z:" +
                   root.replace("/", "\\") + "\\effect\\..\\decoy.eff!"],
            gone=())

        # Two effect files whose Unix names are no UTF-8 list alike, and
        # either opens as the other: the one read twice is not read for the
        # one named fx03, which stays.
        root = demo(top, "twin-effects")
        effects = os.path.join(root.encode(), b"effect")
        write(os.path.join(effects, b"\xfe.eff"), effect_file([]))
        write(os.path.join(effects, b"\xff.eff"), effect_file(["fx03.lgo"]))
        harness.check_run(
            "effect files \\xfe.eff and \\xff.eff, which open as one", root,
            EN, lines=["[error] Error while reading file Z:" +
                       root.replace("/", "\\") + "\\effect\\\ufffd.eff!"],
            gone=())

        # A trailing dot is part of the name: a.eff. is not a.eff.
        root = demo(top, "dot")
        write(os.path.join(root, "effect", "a.eff."), effect_file(["fx03.lgo"]))
        write(os.path.join(root, "effect", "a.eff"), effect_file([]))
        harness.check_run("a.eff. beside a.eff", root, EN, gone=())

        # A model that is a link goes nowhere, and what it leads to stays.
        root = demo(top, "link")
        outside = os.path.join(top, "link", "outside.lgo")
        write(outside, b"outside")
        os.symlink(outside, os.path.join(root, "model", "effect", "link.lgo"))
        harness.check_run("a model that links outside the client", root, EN,
                          found=5,
                          lines=["[ok] Model removed: fx03",
                                 "[error] Can't remove model: link"],
                          gone=("fx03.lgo",), any_order=True)
        harness.check(os.path.exists(outside), "what the link leads to stays")

        # An effect folder that stands but cannot be listed.
        root = demo(top, "dangling")
        shutil.rmtree(os.path.join(root, "effect"))
        os.symlink(os.path.join(root, "nowhere"), os.path.join(root, "effect"))
        harness.check_run(
            "a link named effect that leads nowhere", root, EN,
            lines=["[error] Can't open directory Z:" +
                   root.replace("/", "\\") + "\\effect\\!"], gone=())

        # A client the player may not change: run by a user who may not
        # write to its folders, Wine marks each model for deletion, says
        # it went, and leaves it. Only a model that is gone is told gone.
        nobody = harness.unprivileged()
        reachable = harness.folder_for(nobody) if nobody else None
        if reachable is None:
            print("skip a client the player may not change: no user without "
                  "privileges, or no folder it can reach")
        else:
            try:
                root = demo(reachable, "unwritable")
                os.chmod(os.path.dirname(root), 0o755)
                harness.check_run("a client the player may not change", root,
                                  EN, lines=["[error] Can't remove model: fx03"],
                                  gone=(), wine=nobody)
            finally:
                shutil.rmtree(reachable, ignore_errors=True)

        # A mod manager that moves model\effect aside while the effect
        # files are read, and puts a link to another folder in its place:
        # nothing in that folder goes, and the report says only what went.
        root = demo(top, "swapped")
        for i in range(6000):  # enough to read that the swap comes first
            write(os.path.join(root, "effect", f"slow{i:04}.eff"),
                  effect_file(["fx01.lgo"]))
        elsewhere = os.path.join(top, "swapped", "elsewhere")
        for name in ("fx03.lgo", "fx04.lgo"):
            write(os.path.join(elsewhere, name), b"elsewhere")
        swapped_at = swap_mid_run(root, elsewhere)
        moved = os.path.join(root, "model", "moved")
        harness.check(swapped_at is not None,
                      "a model folder swapped mid-run: swapped during the read")
        harness.check(all(open(os.path.join(elsewhere, n), "rb").read() ==
                          b"elsewhere" for n in ("fx03.lgo", "fx04.lgo")),
                      "a model folder swapped mid-run: the other folder stays")
        harness.check(os.path.exists(os.path.join(moved, "fx01.lgo")) and
                      os.path.exists(os.path.join(moved, "fx02.lgo")),
                      "a model folder swapped mid-run: used models stay")
        gone = not os.path.exists(os.path.join(moved, "fx03.lgo"))
        told = b"[ok] Model removed: fx03" in (swapped_at or b"")
        harness.check(told == gone,
                      "a model folder swapped mid-run: the report tells what went")

        # A C1 control in a folder's name, which code page 1252 holds.
        folder = os.path.join(top, "c1", "client\u008d\u009b2J")
        harness.make_demo_client(folder)
        harness.check_run("a C1 control in the client's folder", folder, EN,
                          shown_root=os.path.join(top, "c1", "client??2J"))
    finally:
        shutil.rmtree(top, ignore_errors=True)
    return harness.summary()


if __name__ == "__main__":
    sys.exit(main())
