#!/usr/bin/env python3
"""Checks the layering of Lumivane's libraries and programs.

Input: a description file written by cmake/LvLayers.cmake, one target per line:
    name|source dir|source;source;...|linked;linked;...
and the top of the source tree. Fails (exit status 1, one line per fault) when
  - the libraries' declared links form a cycle;
  - a file includes a header of another library that its target does not link, directly or
    through the libraries it links;
  - a header of a layered folder belongs to no library;
  - a target that must stay free of Qt and SDL links them, directly or indirectly;
  - the command-line tool links the panels' library or includes a header of the window's panels
    (panels/, deadpixel/): it runs on the operations library and below;
  - a file of the operations library's folder (ops/) includes Qt or a header of control ids
    (*_ids.h): operations know no widgets and no control ids;
  - the simulated camera includes the client's command table: it keeps its own codes, so that a
    test comparing the two catches a wrong one.
  - a file of the core's lower libraries includes a POSIX or Windows header: those calls go
    through lv_platform, which has a file for each system.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s+["<]([^">]+)[">]', re.M)
# Programs that run on the core alone: factory stations and tests use them without a desktop.
NO_DESKTOP = {"lv_cli", "lumivane-cli", "lumivane-camsim", "camsim_lib"}
DESKTOP_LIBS = re.compile(r"(^|::)(Qt6?|SDL2)", re.I)
# The command-line tool: the operations library and below, never the window's panels.
NO_PANELS = {"lv_cli", "lumivane-cli"}
PANEL_LIBS = {"lv_panels"}
PANEL_DIRS = ("panels", "deadpixel")
# The operations library's folder: no Qt, no control ids.
OPS_DIR = "ops"
QT_HEADER = re.compile(r"^(Q[A-Z]\w*|Qt\w*/)")
CONTROL_ID_HEADER = re.compile(r"(^|/)\w+_ids\.h$")
# The simulated camera keeps its own command codes.
NO_COMMAND_TABLE = {"lumivane-camsim", "camsim_lib"}
COMMAND_TABLE = "ops/camera_commands.h"
# The libraries that build for Windows as they are; the system's own interfaces are lv_platform's.
PORTABLE = {"lv_base", "lv_net", "lv_proto", "lv_media", "lv_audio_out", "lv_device"}
SYSTEM_INCLUDE = re.compile(
    r'^\s*#\s*include\s+<((?:sys|arpa|net|netinet|netpacket|linux)/[^>]+|'
    r'(?:unistd|poll|fcntl|dlfcn|ifaddrs|signal|pthread|semaphore|termios|syslog|pwd|grp|'
    r'windows|winsock2?|ws2tcpip|iphlpapi|io|direct|process|timeapi|mmsystem)\.h)>', re.M)


def read_targets(path):
    targets = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, source_dir, sources, links = line.split("|")
            files = []
            for s in filter(None, sources.split(";")):
                if "$<" in s:
                    continue
                files.append(os.path.normpath(s if os.path.isabs(s) else os.path.join(source_dir, s)))
            targets[name] = {"files": files, "links": [l for l in links.split(";") if l]}
    return targets


def find_cycle(targets):
    state = {}
    stack = []

    def visit(name):
        state[name] = "open"
        stack.append(name)
        for dep in targets[name]["links"]:
            if dep not in targets:
                continue
            if state.get(dep) == "open":
                return stack[stack.index(dep):] + [dep]
            if dep not in state:
                cycle = visit(dep)
                if cycle:
                    return cycle
        stack.pop()
        state[name] = "done"
        return None

    for name in sorted(targets):
        if name not in state:
            cycle = visit(name)
            if cycle:
                return cycle
    return None


def closure(targets, name, seen=None):
    seen = set() if seen is None else seen
    for dep in targets.get(name, {}).get("links", []):
        if dep not in seen:
            seen.add(dep)
            closure(targets, dep, seen)
    return seen


def main():
    if len(sys.argv) != 3:
        print("usage: check_layers.py DESCRIPTION SOURCE_TOP", file=sys.stderr)
        return 2
    targets = read_targets(sys.argv[1])
    top = os.path.normpath(sys.argv[2])
    faults = []

    cycle = find_cycle(targets)
    if cycle:
        faults.append("dependency cycle: " + " -> ".join(cycle))

    owner = {}
    for name, t in targets.items():
        for f in t["files"]:
            owner.setdefault(f, name)
    layered_dirs = {os.path.dirname(f) for name, t in targets.items() if name.startswith("lv_") for f in t["files"]}

    for name, t in sorted(targets.items()):
        reach = closure(targets, name) | {name}
        for f in t["files"]:
            if not os.path.isfile(f):
                continue
            with open(f, encoding="utf-8", errors="replace") as src:
                text = src.read()
            if name in PORTABLE:
                for inc in SYSTEM_INCLUDE.findall(text):
                    faults.append(f"{os.path.relpath(f, top)} ({name}): includes <{inc}>; the system's calls belong in platform/")
            for inc in INCLUDE.findall(text):
                candidates = [os.path.normpath(os.path.join(os.path.dirname(f), inc)), os.path.normpath(os.path.join(top, inc))]
                header = next((c for c in candidates if os.path.isfile(c)), None)
                if header is None:
                    continue
                lib = owner.get(header)
                rel = os.path.relpath(f, top)
                if lib is None:
                    if os.path.dirname(header) in layered_dirs:
                        faults.append(f"{rel}: includes {inc}, which no library lists")
                    continue
                if lib not in reach:
                    faults.append(f"{rel} ({name}): includes {inc} of {lib}, which {name} does not link")

    for name in NO_DESKTOP & set(targets):
        for dep in sorted(closure(targets, name)):
            if DESKTOP_LIBS.search(dep):
                faults.append(f"{name} links {dep}; it must run without Qt and SDL")

    for name in sorted(NO_PANELS & set(targets)):
        for dep in sorted(closure(targets, name) & PANEL_LIBS):
            faults.append(f"{name} links {dep}; the command-line tool uses lv_ops and below, not the window's panels")

    for name, t in sorted(targets.items()):
        for f in t["files"]:
            if not os.path.isfile(f):
                continue
            rel = os.path.relpath(f, top)
            folder = rel.split(os.sep)[0]
            if folder != OPS_DIR and name not in NO_PANELS and name not in NO_COMMAND_TABLE:
                continue
            with open(f, encoding="utf-8", errors="replace") as src:
                text = src.read()
            for inc in ANY_INCLUDE.findall(text):
                header = os.path.normpath(os.path.join(top, inc))
                owner_lib = owner.get(header)
                if folder == OPS_DIR and QT_HEADER.match(inc):
                    faults.append(f"{rel}: includes <{inc}>; the operations library is free of Qt")
                if folder == OPS_DIR and CONTROL_ID_HEADER.search(inc):
                    faults.append(f"{rel}: includes {inc}, a header of control ids; operations know none")
                if name in NO_PANELS and (inc.split("/")[0] in PANEL_DIRS or owner_lib in PANEL_LIBS):
                    faults.append(f"{rel} ({name}): includes {inc}, a header of the window's panels")
                if name in NO_COMMAND_TABLE and os.path.normpath(inc) == COMMAND_TABLE:
                    faults.append(f"{rel} ({name}): includes {inc}; the simulated camera keeps its own command codes")

    for fault in faults:
        print("layers: " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
