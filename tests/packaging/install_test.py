#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks what an installed system gets: the
three programs, the desktop entry and its icon, programs that run from the prefix, and nothing
in them that points back into the build tree."""

import argparse
import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what)


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def check_programs(prefix, bindir, names, build_dir):
    for name in names:
        path = os.path.join(prefix, bindir, name)
        if not os.path.isfile(path) or not os.access(path, os.X_OK):
            fail(f"{bindir}/{name} is not installed as an executable")
            continue
        # A run path or a resolved library inside the build tree would work here and fail on
        # every other machine.
        dyn = run(["readelf", "-d", path]).stdout
        for line in dyn.splitlines():
            if ("RPATH" in line or "RUNPATH" in line) and build_dir in line:
                fail(f"{name} keeps a run path into the build tree: {line.strip()}")
        # Without the test's preloaded guard, which is the one library of the build tree that
        # every test process carries.
        plain = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
        ldd = run(["ldd", path], env=plain).stdout
        for line in ldd.splitlines():
            if build_dir in line:
                fail(f"{name} loads a library from the build tree: {line.strip()}")
            if "not found" in line:
                fail(f"{name} misses a library: {line.strip()}")


def check_desktop_entry(path, bindir_names):
    if not os.path.isfile(path):
        fail(f"no desktop entry at {path}")
        return None
    validator = shutil.which("desktop-file-validate")
    if validator:
        out = run([validator, path])
        if out.returncode != 0 or "error:" in out.stdout:
            fail("desktop-file-validate: " + out.stdout.strip())
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if not text.startswith("[Desktop Entry]"):
        fail("the desktop entry does not begin with [Desktop Entry]")
    entry = configparser.ConfigParser(interpolation=None, strict=True)
    entry.optionxform = str
    entry.read_string(text)
    group = entry["Desktop Entry"] if entry.has_section("Desktop Entry") else {}
    expected = {"Type": "Application", "Name": "Lumivane", "Terminal": "false", "Icon": "lumivane"}
    for key, value in expected.items():
        if group.get(key) != value:
            fail(f"desktop entry {key}={group.get(key)!r}, wanted {value!r}")
    program = group.get("Exec", "").split(" ")[0]
    if program not in bindir_names:
        fail(f"desktop entry starts {program!r}, which is not an installed program")
    if not group.get("Categories", "").endswith(";"):
        fail("desktop entry Categories must end with ';'")
    return group.get("Icon")


def check_icon(path):
    if not os.path.isfile(path):
        fail(f"no icon at {path}")
        return
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        fail(f"the icon is not well-formed SVG: {e}")
        return
    if root.tag != "{http://www.w3.org/2000/svg}svg" or not root.get("viewBox"):
        fail("the icon is not an SVG drawing with a viewBox")


def check_runs(prefix, bindir, version, with_window):
    # Run from an empty folder with only the system's search path: nothing of the build tree
    # is on the way. The loopback guard stays preloaded as for every test.
    env = {k: v for k, v in os.environ.items() if not k.startswith("LV_")}
    env.pop("LD_LIBRARY_PATH", None)
    env["PATH"] = "/usr/bin:/bin"
    with tempfile.TemporaryDirectory() as cwd:
        def program(name):
            return os.path.join(prefix, bindir, name)

        cli = run([program("lumivane-cli"), "--version"], cwd=cwd, env=env)
        if cli.returncode != 0 or version not in cli.stdout:
            fail(f"installed lumivane-cli --version: exit {cli.returncode}, {cli.stdout.strip()!r}")
        sim = run([program("lumivane-camsim"), "--help"], cwd=cwd, env=env)
        if sim.returncode != 0 or "--control-port" not in sim.stdout:
            fail(f"installed lumivane-camsim --help: exit {sim.returncode}, {sim.stdout[:200]!r}")
        if with_window:
            win = run([program("lumivane"), "--version"], cwd=cwd, env=env)
            if win.returncode != 0 or version not in win.stdout:
                fail(f"installed lumivane --version: exit {win.returncode}, {win.stdout.strip()!r}")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build-dir", required=True)
    p.add_argument("--version", required=True)
    p.add_argument("--bindir", required=True)
    p.add_argument("--datadir", required=True)
    p.add_argument("--with-window", action="store_true")
    a = p.parse_args()

    build_dir = os.path.realpath(a.build_dir)
    names = ["lumivane-cli", "lumivane-camsim"] + (["lumivane"] if a.with_window else [])
    with tempfile.TemporaryDirectory(prefix="lv-install-") as prefix:
        out = run(["cmake", "--install", build_dir, "--prefix", prefix])
        if out.returncode != 0:
            print(out.stdout)
            fail("cmake --install failed")
            return 1
        check_programs(prefix, a.bindir, names, build_dir)
        if a.with_window:
            icon = check_desktop_entry(
                os.path.join(prefix, a.datadir, "applications", "lumivane.desktop"), names)
            check_icon(os.path.join(prefix, a.datadir, "icons", "hicolor", "scalable", "apps",
                                    f"{icon or 'lumivane'}.svg"))
        check_runs(prefix, a.bindir, a.version, a.with_window)

    if failures:
        print(f"{len(failures)} problem(s) with the installed files")
        return 1
    print("installed programs, desktop entry and icon are complete")
    return 0


if __name__ == "__main__":
    sys.exit(main())
