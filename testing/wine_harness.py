"""Runs the Windows exe under Wine on clients that the fixture builder makes,
and checks its report and what it left on disk. Shared by the tests that
need what only the Unix side can make: a Wine process takes its code page
from the Unix locale it starts in, and Unix names and links are what
Wine shows a Windows program.

    Harness(WINE_RUN, PREFIX, TRIMWELL_EXE, SAMPLE_CLIENT_EXE)
"""
import os
import shutil
import struct
import subprocess
import tempfile

# Locale, and the Python codec of the ANSI code page Wine gives it.
EN = ("en_US.UTF-8", "cp1252")
RU = ("ru_RU.UTF-8", "cp1251")
ZH = ("zh_CN.UTF-8", "gbk")
DE = ("de_DE.UTF-8", "cp1252")
JA = ("ja_JP.UTF-8", "cp932")
KO = ("ko_KR.UTF-8", "cp949")
# Hindi has no ANSI code page of its own: Wine then takes UTF-8 for it.
HI = ("hi_IN.UTF-8", "utf-8")

BANNER = ["Trimwell by Quarnby from Harrowmere", "Version 1.0 (05.05.2018)",
          ""]


def wine_env(locale):
    return dict(os.environ, LANG=locale, LC_ALL=locale)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def tree(root):
    """Every file and link below root, by its path relative to root: a
    file's bytes, a link's target."""
    found = {}
    for directory, directories, files in os.walk(root):
        for name in files + [d for d in directories
                             if os.path.islink(os.path.join(directory, d))]:
            path = os.path.join(directory, name)
            if os.path.islink(path):
                found[os.path.relpath(path, root)] = "-> " + os.readlink(path)
            else:
                with open(path, "rb") as file:
                    found[os.path.relpath(path, root)] = file.read()
    return found


def table(names, record_size=80):
    """The bytes of a scene effect table whose records name the names,
    each given in the code page's bytes."""
    records = b""
    for name in names:
        records += (b"\xa5" * 8 + name + b"\0").ljust(record_size, b"\xa5")
    return struct.pack("<I", record_size) + records


def effect_file(models):
    """The bytes of an effect file that names the model files."""
    return b"EFF\x01" + b"".join(b"\x10\0\0\0" + m.encode() + b"\0"
                                 for m in models)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


class Harness:
    def __init__(self, wine_run, prefix, tool, sample_client):
        self.wine_run, self.prefix = wine_run, prefix
        self.tool, self.sample_client = tool, sample_client
        self.failures = []
        self.prompts = {}

    def check(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            self.failures.append(what)
        return ok

    def summary(self):
        print(f"{len(self.failures)} failed" if self.failures
              else "every case passed")
        return 1 if self.failures else 0

    def make_demo_client(self, where):
        """The fixture builder's typical client at the path where: a table
        naming fx01 and fx02, models fx01.lgo to fx04.lgo, effect/glow.eff
        naming fx04.lgo."""
        parent = os.path.dirname(where)
        os.makedirs(parent, exist_ok=True)
        work = tempfile.mkdtemp(dir=parent)
        subprocess.run([self.wine_run, self.prefix, self.sample_client, "demo",
                        "client"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        os.rename(os.path.join(work, "client"), where)
        os.rmdir(work)

    def pause_prompt(self, locale):
        if locale not in self.prompts:
            self.prompts[locale] = subprocess.run(
                [self.wine_run, self.prefix, "cmd", "/c", "PAUSE"],
                env=wine_env(locale), stdout=subprocess.PIPE,
                check=True).stdout
        return self.prompts[locale]

    def unprivileged(self):
        """The command that runs a Wine program as nobody, a user without
        privileges, in a prefix of nobody's own beside the root's; None
        where this process cannot become nobody."""
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            return None
        home = self.prefix + "-nobody"
        os.makedirs(home, exist_ok=True)
        shutil.chown(home, "nobody")
        become = ["setpriv", "--reuid=nobody", "--regid=nogroup",
                  "--clear-groups", "env", f"HOME={home}", f"TMPDIR={home}"]
        # The prefix must lie where nobody can reach it.
        if subprocess.run(become + ["test", "-w", home]).returncode != 0:
            return None
        return become + [self.wine_run, os.path.join(home, "prefix")]

    def folder_for(self, wine):
        """A new folder that the user of the command wine can reach, made
        by this user: in the temporary folder, or in /tmp or /var/tmp where
        that one lies beneath a folder the user may not enter. None where
        there is none."""
        become = wine[:wine.index(self.wine_run)]
        for parent in (tempfile.gettempdir(), "/tmp", "/var/tmp"):
            if not os.path.isdir(parent):
                continue
            folder = tempfile.mkdtemp(prefix="trimwell-", dir=parent)
            os.chmod(folder, 0o755)
            if subprocess.run(become + ["test", "-x", folder]).returncode == 0:
                return folder
            os.rmdir(folder)
        return None

    def run_tool(self, root, locale, wine=None):
        tool = os.path.join(root, "trimwell.exe")
        shutil.copy(self.tool, tool)
        os.chmod(tool, 0o755)
        output = subprocess.run((wine or [self.wine_run, self.prefix]) + [tool],
                                cwd=root, env=wine_env(locale),
                                stdout=subprocess.PIPE, check=True).stdout
        os.remove(tool)
        return output

    def check_run(self, what, root, locale, records=2, found=4, lines=None,
                  gone=("fx03.lgo",), any_order=False, shown_root=None,
                  wine=None):
        """Runs the tool in the client at root and checks its whole report
        and tree: records read, files found, the lines after the count
        (by default one success for each model that goes), and the models
        that go. The root shows as shown_root where given; wine is the
        command that runs it, where not the root's own."""
        locale_name, code_page = locale
        if lines is None:
            lines = [f"[ok] Model removed: {os.path.splitext(g)[0]}"
                     for g in gone]
        shown = windows_path(shown_root or root)
        expected = BANNER + [
            f"Reading file: {shown}\\scripts\\table\\sceneffectinfo.bin . . . ",
            f"{records} objects read!",
            f"Reading directory: {shown}\\model\\effect\\ . . . ",
            f"{found} files found! "] + list(lines) + [
            f"{len(gone)} files removed!"]
        before = tree(root)
        output = self.run_tool(root, locale_name, wine)
        got = output[:-len(self.pause_prompt(locale_name))].split(b"\r\n")
        wanted = [line.encode(code_page, errors="replace") for line in
                  expected] + [b""]
        if any_order:
            got[7:-2] = sorted(got[7:-2])
            wanted[7:-2] = sorted(wanted[7:-2])
        ok = self.check(output.endswith(self.pause_prompt(locale_name)) and
                        got == wanted, f"{what}: the report in {code_page}")
        if not ok:
            print("  got:     ", got)
            print("  expected:", wanted)
        for name in gone:
            del before[os.path.join("model", "effect", name)]
        after = tree(root)
        if not self.check(after == before,
                          f"{what}: only {', '.join(gone) or 'nothing'} went"):
            print("  changed:", {k for k in set(before) | set(after)
                                 if before.get(k) != after.get(k)})
