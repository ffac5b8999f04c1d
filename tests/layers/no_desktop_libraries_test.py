#!/usr/bin/env python3
"""The programs that factory stations and tests run without a desktop load no Qt and no SDL:
their dynamic sections name none of those libraries."""
import re
import subprocess
import sys

DESKTOP = re.compile(r"lib(Qt6?|SDL2)", re.I)


def needed(program):
    out = subprocess.run(["readelf", "-d", program], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def main():
    faults = []
    for program in sys.argv[1:]:
        libraries = needed(program)
        if not libraries:
            faults.append(f"{program}: no libraries found; is it a dynamic program?")
        for library in libraries:
            if DESKTOP.search(library):
                faults.append(f"{program} loads {library}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
