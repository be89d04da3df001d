#!/usr/bin/env python3
"""The tool on the drives Linux players keep a client on that keep no inode
numbers of their own: a FAT32 image mounted by fusefat and an exFAT one by
exfat-fuse, each made and mounted here. Their listings give numbers that
are not the files' own, which must neither stop the run nor let a model
go that an effect file names.

    drives_test.py native TRIMWELL SAMPLE_CLIENT
    drives_test.py wine WINE_RUN PREFIX TRIMWELL_EXE SAMPLE_CLIENT_EXE

Exits 77, saying why, where the machine cannot mount them (no FUSE).
"""
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
SBIN = ("/usr/sbin", "/sbin", "/usr/bin", "/bin")

BANNER = ["Trimwell by Quarnby from Harrowmere", "Version 1.0 (05.05.2018)",
          ""]
NATIVE_PAUSE = b"Press any key to continue . . . "


def program(name):
    for folder in SBIN:
        path = os.path.join(folder, name)
        if os.access(path, os.X_OK):
            return path
    return shutil.which(name)


def run_quietly(command):
    return subprocess.run(command, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT).returncode == 0


class Drive:
    """An image of the kind, made and mounted at a folder of its own; None
    from mount() where it cannot be, with why in self.why."""

    def __init__(self, kind, top):
        self.kind, self.top = kind, top
        self.image = os.path.join(top, kind + ".img")
        self.root = os.path.join(top, kind)
        self.loop = None
        self.why = None

    def mount(self):
        make = program("mkfs.vfat" if self.kind == "fat32" else "mkfs.exfat")
        driver = program("fusefat" if self.kind == "fat32"
                         else "mount.exfat-fuse")
        if not make or not driver:
            self.why = f"no {'dosfstools' if self.kind == 'fat32' else 'exfatprogs'} or FUSE driver"
            return False
        if not os.path.exists("/dev/fuse"):
            self.why = "no /dev/fuse"
            return False
        with open(self.image, "wb") as image:
            image.truncate(64 << 20)
        if not run_quietly([make] + (["-F", "32"] if self.kind == "fat32"
                                     else []) + [self.image]):
            self.why = f"{make} failed"
            return False
        os.makedirs(self.root)
        source = self.image
        if self.kind == "exfat" and os.geteuid() == 0:
            # As root, exfat-fuse mounts a block device only.
            losetup = program("losetup")
            found = losetup and subprocess.run(
                [losetup, "-f", "--show", self.image], stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL)
            if not found or found.returncode != 0:
                self.why = "no loop device for exfat-fuse, which root needs"
                return False
            self.loop = source = found.stdout.decode().strip()
        options = ["-o", "rw+"] if self.kind == "fat32" else []
        mounted = subprocess.run([driver] + options + [source, self.root],
                                 stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT)
        if mounted.returncode != 0:
            said = mounted.stdout.decode(errors="replace").strip()
            self.why = (f"{os.path.basename(driver)} cannot mount here: "
                        f"{said.splitlines()[-1] if said else 'no reason'}")
            return False
        return True

    def unmount(self):
        for command in (["fusermount3", "-u", self.root],
                        ["fusermount", "-u", self.root],
                        ["umount", self.root]):
            if shutil.which(command[0]) and run_quietly(command):
                break
        if self.loop:
            run_quietly([program("losetup"), "-d", self.loop])


def tree(root):
    found = {}
    for directory, _, files in os.walk(root):
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as file:
                found[os.path.relpath(path, root)] = file.read()
    return found


def effect_file(models):
    return b"EFF\x01" + b"".join(b"\x10\0\0\0" + m.encode() + b"\0"
                                 for m in models)


class Runner:
    """Runs the tool natively, or the exe under Wine, in clients on the
    drives, and checks its whole report and what it left. Nothing here
    renames a folder or sets a mode: fusefat loses a folder's entries
    when it is renamed, and keeps no modes."""

    def __init__(self, wine_run, prefix, tool, sample_client):
        self.wine = [wine_run, prefix] if wine_run else []
        self.tool, self.sample_client = tool, sample_client
        self.failures = []
        if self.wine:
            from wine_harness import EN, wine_env
            self.env = wine_env(EN[0])
            self.pause = subprocess.run(self.wine + ["cmd", "/c", "PAUSE"],
                                        env=self.env, stdout=subprocess.PIPE,
                                        check=True).stdout
        else:
            self.env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"}
            self.pause = NATIVE_PAUSE

    def make_client(self, where):
        """The fixture builder's demo client, made where it stands: a table
        naming fx01 and fx02, models fx01.lgo to fx04.lgo, effect/glow.eff
        naming fx04.lgo."""
        subprocess.run(self.wine + [self.sample_client, "demo",
                                    os.path.basename(where)],
                       cwd=os.path.dirname(where), env=self.env, check=True,
                       stdout=subprocess.DEVNULL)

    def check(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            self.failures.append(what)
        return ok

    def check_run(self, what, root, found, gone):
        if self.wine:
            from wine_harness import windows_path
            shown, separator, newline = windows_path(root), "\\", "\r\n"
        else:
            shown, separator, newline = root, "/", "\n"
        table = separator.join(["scripts", "table", "sceneffectinfo.bin"])
        models = separator.join(["model", "effect", ""])
        lines = BANNER + [
            f"Reading file: {shown}{separator}{table} . . . ",
            "2 objects read!",
            f"Reading directory: {shown}{separator}{models} . . . ",
            f"{found} files found! "] + [
            f"[ok] Model removed: {os.path.splitext(g)[0]}" for g in gone] + [
            f"{len(gone)} files removed!"]
        expected = "".join(line + newline for line in lines).encode() + \
            self.pause
        before = tree(root)
        tool = os.path.join(root, "trimwell.exe" if self.wine else "trimwell")
        # These drives keep no Unix modes: a copy of the bytes alone.
        shutil.copyfile(self.tool, tool)
        try:
            os.chmod(tool, 0o755)
        except OSError:
            pass
        output = subprocess.run(self.wine + [tool], cwd=root, env=self.env,
                                stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE).stdout
        os.remove(tool)
        if not self.check(output == expected, f"{what}: the report"):
            print("  got:     ", output)
            print("  expected:", expected)
        for name in gone:
            before.pop(os.path.join("model", "effect", name), None)
        self.check(tree(root) == before,
                   f"{what}: only {', '.join(gone) or 'nothing'} went")

    def summary(self):
        print(f"{len(self.failures)} failed" if self.failures
              else "every case passed")
        return 1 if self.failures else 0


def main():
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    if len(sys.argv) == 4 and sys.argv[1] == "native":
        runner = Runner(None, None, *map(os.path.abspath, sys.argv[2:4]))
    elif len(sys.argv) == 6 and sys.argv[1] == "wine":
        runner = Runner(*map(os.path.abspath, sys.argv[2:6]))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    top = tempfile.mkdtemp(prefix="trimwell-drives-")
    os.chmod(top, 0o755)
    skipped = []
    try:
        for kind in ("fat32", "exfat"):
            drive = Drive(kind, top)
            if not drive.mount():
                print(f"skip {kind}: {drive.why}")
                skipped.append(kind)
                drive.unmount()
                continue
            try:
                # The demo client: fx03 goes, the table keeps fx01 and fx02,
                # glow.eff keeps fx04.
                root = os.path.join(drive.root, "demo")
                runner.make_client(root)
                runner.check_run(f"{kind}: demo", root, 4, ["fx03.lgo"])
                # Many effect files, each listed under a number of its own
                # making: the last one names fx03, and nothing goes.
                root = os.path.join(drive.root, "many")
                runner.make_client(root)
                for i in range(60):
                    with open(os.path.join(root, "effect", f"e{i:02}.eff"),
                              "wb") as file:
                        file.write(effect_file(["fx03.lgo"] if i == 59
                                               else [f"none{i}.lgo"]))
                runner.check_run(f"{kind}: 61 effect files", root, 4, [])
            finally:
                drive.unmount()
    finally:
        shutil.rmtree(top, ignore_errors=True)
    result = runner.summary()
    if result == 0 and len(skipped) == 2:
        print("skipped: no drive could be mounted")
        return SKIP
    return result


if __name__ == "__main__":
    sys.exit(main())
