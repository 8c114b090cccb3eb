#!/usr/bin/python3
"""The setup program as an administrator uses it, silently, in a fresh 64-bit
Wine prefix of its own:

1. an older version is installed and plug-ins of both widths (an
   instrument among them) are catalogued
   with its tools, then unregistered, so that only a registration by the
   next step can offer them to hosts;
2. this version is installed over it: the files are in place under both
   Program Files folders, with the Start-menu entries, the entry in the list
   of installed programs and this version in the adapters' version
   resource; the catalogue is kept and registered again: a host of each
   width finds its test plug-in through IFilterMapper2 and creates it;
3. while a host holds the 64-bit adapter, an install over it and an
   uninstall both stop before they change anything, with a failure;
4. a silent uninstall leaves nothing of the setup's behind but the
   catalogue (files and registry compared with the fresh prefix);
5. installed again and uninstalled with /REMOVEPLUGINLIST, nothing at all
   is left.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

WINE32 = "wine"
WINE64 = "/usr/lib/wine/wine64"
PROGRAM_FILES_64 = "C:\\Program Files\\Ambrelink"
PROGRAM_FILES_32 = "C:\\Program Files (x86)\\Ambrelink"
TOOLS = ["ambrelink.dll", "ambrelink-catalog.exe", "ambrelink-config.exe", "ambrelink-host.exe",
         "ambrelink-bridge32.exe", "ambrelink-bridge64.exe"]
OLDER_VERSION = "2.9"

# What a Wine prefix changes by itself between two runs of any program; none
# of it is the setup's.
NOISE = [
    r"^drive_c/users/[^/]+/Temp(/|$)",
    r"^drive_c/windows/temp(/|$)",
    r"^reg:system:System\\CurrentControlSet\\Control\\Class\\",
    r"^reg:system:Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\",
    r"^reg:user:Software\\Wine\\Drivers\\",
    # Console programs (the catalogue tool) leave the console's settings.
    r"^reg:user:Console( |$)",
    # The system's device enumerator caches what hosts enumerated; it is
    # rebuilt from the filter registrations, not the setup's.
    r"^reg:user:Software\\Microsoft\\ActiveMovie\\devenum(\\| |$)",
    # The filter mapper's own list, which it makes on the first registration
    # and keeps (empty once the adapter's filters are unregistered).
    r"^reg:system:Software\\Classes\\Filter$",
    # The hosts' shared list of soft synths, which other products' entries
    # share: registration makes it, and only Ambrelink's entries leave it.
    r"^reg:system:Software\\Classes\\MfxSoftSynths$",
    # The uninstaller runs from a copy in the temporary folder that NSIS has
    # the system delete at the next restart.
    r'^reg:system:System\\CurrentControlSet\\Control\\Session Manager "PendingFileRenameOperations"=.*\\Temp\\\\~nsu',
]

CATALOGUE = r"^reg:system:Software\\(Wow6432Node\\)?Corvantic(\\Ambrelink(\\Plug-Ins(\\[^\\]+)?)?)?( |$)"


class Failure(Exception):
    pass


class Prefix:
    def __init__(self, folder):
        self.folder = folder
        # No debugger, no Mono or Gecko installers, and no menu entries on
        # the machine running the test (Wine mirrors Start-menu entries).
        self.env = dict(os.environ, WINEPREFIX=folder, WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d")

    def run(self, loader, *arguments, expect=0, timeout=300):
        command = [loader, *arguments]
        done = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=timeout)
        output = done.stdout.decode("utf-8", "replace")
        if expect is not None and done.returncode != expect:
            raise Failure(f"{' '.join(command)} ended with {done.returncode}, not {expect}:\n{output}")
        return output

    def start(self, loader, *arguments):
        """A program left running, its standard input a pipe it waits on."""
        return subprocess.Popen([loader, *arguments], env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)

    def settle(self):
        """Waits until every program in the prefix has ended and the
        registry is on disk."""
        subprocess.run(["wineserver", "-w"], env=self.env, check=False, timeout=300)

    def create(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        self.run(WINE64, "wineboot", "-i")
        self.run(WINE64, "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/d", "N", "/f")
        self.settle()

    def unix(self, windows_path):
        """The prefix's file for a path on its drive C:."""
        assert windows_path[:3].upper() == "C:\\", windows_path
        return os.path.join(self.folder, "drive_c", *windows_path[3:].split("\\"))

    def snapshot(self):
        """Every file and folder of drive C:, every registry key and value."""
        self.settle()
        seen = set()
        drive = os.path.join(self.folder, "drive_c")
        for root, folders, files in os.walk(drive):
            for name in folders + files:
                seen.add(os.path.relpath(os.path.join(root, name), self.folder).replace(os.sep, "/"))
        for hive in ("system", "user", "userdef"):
            path = os.path.join(self.folder, hive + ".reg")
            if os.path.exists(path):
                seen |= registry_entries(hive, path)
        return seen


def registry_entries(hive, path):
    """"reg:HIVE:KEY" for each key and "reg:HIVE:KEY NAME=VALUE" for each value
    of one of Wine's registry files."""
    entries = set()
    key = None
    pending = ""
    with open(path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if pending:
                line = pending + line.lstrip()
                pending = ""
            if line.endswith("\\") and not line.endswith("\\\\"):
                pending = line[:-1]
                continue
            match = re.match(r"^\[(.*)\](?: \d+)?$", line)
            if match:
                key = match.group(1).replace("\\\\", "\\")
                entries.add(f"reg:{hive}:{key}")
            elif key and line and not line.startswith("#") and not line.startswith(";"):
                entries.add(f"reg:{hive}:{key} {line}")
    return entries


def unexplained(before, after, allowed=()):
    patterns = [re.compile(p) for p in NOISE + list(allowed)]
    changed = (after - before) | {"gone: " + entry for entry in before - after}
    return sorted(e for e in changed if not any(p.search(e.removeprefix("gone: ")) for p in patterns))


def expect_nothing_left(before, after, what, allowed=()):
    left = unexplained(before, after, allowed)
    if left:
        raise Failure(f"{what} left or changed {len(left)} files or registry entries:\n  " +
                      "\n  ".join(entry[:200] for entry in left[:80]))


def expect_installed(prefix, version):
    for folder in (PROGRAM_FILES_32, PROGRAM_FILES_64):
        for tool in TOOLS:
            if not os.path.isfile(prefix.unix(folder + "\\" + tool)):
                raise Failure(f"{folder}\\{tool} was not installed")
    for extra in ("uninstall.exe", "guide\\guide.html", "guide\\screenshots\\config-list.png"):
        if not os.path.isfile(prefix.unix(PROGRAM_FILES_64 + "\\" + extra)):
            raise Failure(f"{PROGRAM_FILES_64}\\{extra} was not installed")
    menu = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Ambrelink"
    for entry in ("Ambrelink configuration.lnk", "Ambrelink guide.lnk"):
        if not os.path.isfile(prefix.unix(menu + "\\" + entry)):
            raise Failure(f"the Start-menu entry {entry} is missing")
    state = prefix.snapshot()
    uninstall = "reg:system:Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ambrelink"
    for value in (f'"DisplayVersion"="{version}"', '"Publisher"="Corvantic"', '"DisplayName"="Ambrelink"',
                  '"UninstallString"="\\"C:\\\\Program Files\\\\Ambrelink\\\\uninstall.exe\\""'):
        if f"{uninstall} {value}" not in state:
            raise Failure(f"the list of installed programs lacks {value}: " +
                          ", ".join(sorted(e for e in state if e.startswith(uninstall + " "))))
    if not any(e.startswith(uninstall + ' "EstimatedSize"=dword:') and not e.endswith(":00000000") for e in state):
        raise Failure("the list of installed programs has no size")


def expect_refused_while_held(prefix, args, host):
    """With a host holding the 64-bit adapter, the setup and the uninstaller
    each end with a failure and change nothing: every installed file keeps a
    mark it is given here, and files and registry stay as they were."""
    marked = [prefix.unix(folder + "\\" + tool) for folder in (PROGRAM_FILES_32, PROGRAM_FILES_64) for tool in TOOLS]
    for path in marked:
        with open(path, "ab") as file:
            file.write(b"held")
    before = prefix.snapshot()
    loader, program = host
    holder = prefix.start(loader, program, "hold", "VST Test Gain 64")
    try:
        line = holder.stdout.readline().decode("utf-8", "replace")
        if "found and created" not in line:
            raise Failure(f"the host that should hold the adapter says: {line.strip()}")
        prefix.run(WINE32, args.setup, "/S", expect=2)
        # "_?=" runs the uninstaller in place, so that its exit status is
        # its own (it finds its folders itself; the one given must only
        # have no space, which would quote it).
        prefix.run(WINE64, PROGRAM_FILES_64 + "\\uninstall.exe", "/S", "_?=C:\\", expect=2)
        if holder.poll() is not None:
            raise Failure("the host holding the adapter ended early")
    finally:
        holder.stdin.close()
        holder.wait(timeout=60)
    expect_nothing_left(before, prefix.snapshot(), "an install and an uninstall while a host held the adapter")
    for path in marked:
        with open(path, "rb") as file:
            if not file.read().endswith(b"held"):
                raise Failure(f"{path} was replaced while a host held the adapter")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--setup", required=True)
    parser.add_argument("--build32", required=True)
    parser.add_argument("--build64", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    if not os.path.isfile(args.setup):
        raise Failure(f"{args.setup} is missing: make it with scripts/package.sh")
    version = open(os.path.join(args.build64, "version.txt")).read().strip()
    os.makedirs(args.work, exist_ok=True)
    older = os.path.join(args.work, f"Ambrelink-{OLDER_VERSION}-setup.exe")
    print(f"making the older setup {older}", flush=True)
    subprocess.run([os.path.join(args.source, "scripts", "package.sh"), "--no-build", "--as-version", OLDER_VERSION,
                    "--output", older], check=True, cwd=args.source, stdout=subprocess.DEVNULL)

    prefix = Prefix(os.path.join(args.work, "prefix"))
    print("making a fresh 64-bit prefix", flush=True)
    prefix.create()
    # The user's plug-ins, one of each width, in place before anything else.
    # The instrument shows that the uninstaller takes the soft-synth offers
    # back too.
    plugins = {64: "C:\\VSTPlugins\\TestGain.dll", 32: "C:\\Program Files (x86)\\VSTPlugins\\TestGain32.dll"}
    instrument = "C:\\VSTPlugins\\TestSine.dll"
    for bits, build in ((64, args.build64), (32, args.build32)):
        target = prefix.unix(plugins[bits])
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(build, "plugins", "gain.dll"), target)
    shutil.copyfile(os.path.join(args.build64, "plugins", "sine.dll"), prefix.unix(instrument))
    fresh = prefix.snapshot()

    print(f"installing {OLDER_VERSION}, cataloguing a plug-in of each width", flush=True)
    prefix.run(WINE32, older, "/S")
    prefix.settle()
    catalog = {64: (WINE64, PROGRAM_FILES_64 + "\\ambrelink-catalog.exe"),
               32: (WINE32, PROGRAM_FILES_32 + "\\ambrelink-catalog.exe")}
    for bits in (64, 32):
        loader, tool = catalog[bits]
        print(prefix.run(loader, tool, "add", plugins[bits], "--name", f"Test Gain {bits}"), end="")
        if bits == 64:
            print(prefix.run(loader, tool, "add", instrument, "--name", "Test Sine 64"), end="")
        prefix.run(loader, tool, "unregister")

    print(f"installing {version} over it", flush=True)
    prefix.run(WINE32, args.setup, "/S")
    prefix.settle()
    expect_installed(prefix, version)
    hosts = {64: (WINE64, os.path.join(args.build64, "tests", "packaging", "installed_host.exe")),
             32: (WINE32, os.path.join(args.build32, "tests", "packaging", "installed_host.exe"))}
    for bits in (64, 32):
        loader, host = hosts[bits]
        found = prefix.run(loader, host, "version", (PROGRAM_FILES_64 if bits == 64 else PROGRAM_FILES_32) +
                           "\\ambrelink.dll")
        parts = (version.split(".") + ["0"] * 4)[:4]
        if found.split() != [".".join(parts), version]:
            raise Failure(f"the {bits}-bit ambrelink.dll has version {found.strip()}, not {version}")
        wanted = [f"VST Test Gain {bits}"] + (["VST Test Sine 64"] if bits == 64 else [])
        found = prefix.run(loader, host, "find", *wanted, expect=None)
        print(found, end="")
        for name in wanted:
            if f"{name}: found and created" not in found:
                raise Failure(f"a {bits}-bit host does not find {name} after the upgrade")

    print("installing and uninstalling while a host holds the 64-bit adapter", flush=True)
    expect_refused_while_held(prefix, args, hosts[64])

    print("uninstalling, keeping the plug-in list", flush=True)
    prefix.run(WINE64, PROGRAM_FILES_64 + "\\uninstall.exe", "/S")
    after = prefix.snapshot()
    expect_nothing_left(fresh, after, "the uninstaller", allowed=[CATALOGUE])
    kept = [e for e in after - fresh if "Plug-Ins\\" in e and '"FullName"="Test ' in e]
    if len(kept) != 3:
        raise Failure(f"the uninstaller did not keep the three catalogue entries: {kept}")

    print("installing again, then uninstalling with /REMOVEPLUGINLIST", flush=True)
    prefix.run(WINE32, args.setup, "/S")
    prefix.settle()
    loader, host = hosts[64]
    if "found and created" not in prefix.run(loader, host, "find", "VST Test Gain 64", expect=None):
        raise Failure("a reinstall does not register the kept catalogue")
    prefix.run(WINE64, PROGRAM_FILES_64 + "\\uninstall.exe", "/S", "/REMOVEPLUGINLIST")
    expect_nothing_left(fresh, prefix.snapshot(), "the uninstaller with /REMOVEPLUGINLIST")
    print("setup test passed")


if __name__ == "__main__":
    try:
        main()
    except (Failure, subprocess.SubprocessError) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
