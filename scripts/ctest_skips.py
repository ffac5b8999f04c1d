#!/usr/bin/env python3
"""Lists the skipped tests of ctest runs, each with the reason GoogleTest gave.

Usage: ctest_skips.py PHASE=JUNIT_FILE...  (the files of `ctest --output-junit`).
GoogleTest prints a skip as "<file>:<line>: Skipped", the reason on the lines after it, then
"[  SKIPPED ] <case>"; ctest keeps that output in the file.
"""
import sys
import xml.etree.ElementTree as ET


def reason(output):
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.rstrip().endswith(": Skipped"):
            said = []
            for later in lines[i + 1:]:
                if later.startswith("[  SKIPPED ]"):
                    break
                said.append(later.strip())
            return " ".join(s for s in said if s) or "(no reason given)"
    return "(no reason given)"


def main():
    total = 0
    for arg in sys.argv[1:]:
        phase, _, path = arg.partition("=")
        try:
            root = ET.parse(path).getroot()
        except (OSError, ET.ParseError) as error:
            print(f"{phase}: no results ({error})")
            continue
        skipped = [case for case in root.iter("testcase")
                   if case.get("status") in ("notrun", "disabled") or case.find("skipped") is not None]
        print(f"{phase}: {len(skipped)} skipped")
        for case in skipped:
            out = case.findtext("system-out") or ""
            print(f"  {case.get('name')}: {reason(out)}")
        total += len(skipped)
    return 0


if __name__ == "__main__":
    sys.exit(main())
