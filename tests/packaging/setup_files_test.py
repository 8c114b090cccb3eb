#!/usr/bin/python3
"""Every program and library the setup script installs from a Windows build
is among the targets scripts/package.sh builds there, so that the script
makes the setup program on a machine with no build yet."""
import argparse
import os
import re
import subprocess
import sys

# Which builds a File line's folder stands for.
FOLDERS = {"build": ("windows", "windows64"), "BUILD32": ("windows",), "BUILD64": ("windows64",)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    script = open(os.path.join(args.source, "packaging", "ambrelink.nsi"), encoding="utf-8").read()
    installed = re.findall(r'^\s*File\s+"\$\{(build|BUILD32|BUILD64)\}\\[^"]*\\([^\\"]+)\.(?:exe|dll)"', script,
                           re.MULTILINE)
    if not installed:
        raise SystemExit("FAILED: the setup script names no program or library of a build")
    asked = subprocess.run([os.path.join(args.source, "scripts", "package.sh"), "--targets"], capture_output=True,
                           text=True)
    if asked.returncode != 0:
        raise SystemExit(f"FAILED: scripts/package.sh --targets ended with {asked.returncode}: {asked.stderr.strip()}")
    listed = asked.stdout
    targets = {build: set(names.split()) for build, names in re.findall(r"^(\S+): (.*)$", listed, re.MULTILINE)}
    missing = sorted({f"{name} ({build})" for folder, name in installed for build in FOLDERS[folder]
                      if name not in targets.get(build, set())})
    if missing:
        raise SystemExit("FAILED: the setup installs what scripts/package.sh does not build: " + ", ".join(missing))
    print(f"{len(installed)} files of the setup, each built by scripts/package.sh")


if __name__ == "__main__":
    sys.exit(main())
