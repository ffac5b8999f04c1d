#!/usr/bin/env python3
"""The layer check itself: it passes a tree whose includes follow the declared links, and fails
one with a cycle, an include of a library that is not linked, an unlisted header, or a
desktop library in a tool that must run without one."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(__file__), "..", "..", "cmake", "check_layers.py")


class LayerCheck(unittest.TestCase):
    def run_check(self, files, targets):
        with tempfile.TemporaryDirectory() as top:
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(top, path)), exist_ok=True)
                with open(os.path.join(top, path), "w") as f:
                    f.write(text)
            lines = []
            for name, (sources, links) in targets.items():
                lines.append(f"{name}|{top}|{';'.join(sources)}|{';'.join(links)}")
            description = os.path.join(top, "layers.txt")
            with open(description, "w") as f:
                f.write("\n".join(lines) + "\n")
            done = subprocess.run([sys.executable, CHECKER, description, top], capture_output=True, text=True)
            return done.returncode, done.stderr

    base = {"low/a.h": "#pragma once\n", "low/a.cpp": '#include "low/a.h"\n',
            "high/b.h": '#pragma once\n#include "low/a.h"\n', "high/b.cpp": '#include "high/b.h"\n'}

    def test_a_tree_that_follows_its_links_passes(self):
        code, err = self.run_check(self.base, {"lv_low": (["low/a.h", "low/a.cpp"], []),
                                               "lv_high": (["high/b.h", "high/b.cpp"], ["lv_low"])})
        self.assertEqual(code, 0, err)

    def test_an_include_of_a_library_not_linked_fails(self):
        files = dict(self.base)
        files["low/a.cpp"] = '#include "low/a.h"\n#include "high/b.h"\n'
        code, err = self.run_check(files, {"lv_low": (["low/a.h", "low/a.cpp"], []),
                                           "lv_high": (["high/b.h", "high/b.cpp"], ["lv_low"])})
        self.assertEqual(code, 1)
        self.assertIn("low/a.cpp (lv_low): includes high/b.h of lv_high, which lv_low does not link", err)

    def test_a_cycle_fails(self):
        code, err = self.run_check(self.base, {"lv_low": (["low/a.h", "low/a.cpp"], ["lv_high"]),
                                               "lv_high": (["high/b.h", "high/b.cpp"], ["lv_low"])})
        self.assertEqual(code, 1)
        self.assertIn("dependency cycle: lv_high -> lv_low -> lv_high", err)

    def test_a_header_no_library_lists_fails(self):
        files = dict(self.base)
        files["low/hidden.h"] = "#pragma once\n"
        files["low/a.cpp"] = '#include "low/a.h"\n#include "low/hidden.h"\n'
        code, err = self.run_check(files, {"lv_low": (["low/a.h", "low/a.cpp"], [])})
        self.assertEqual(code, 1)
        self.assertIn("low/a.cpp: includes low/hidden.h, which no library lists", err)

    def test_a_tool_that_must_run_without_a_desktop_may_not_link_one(self):
        files = {"cli/main.cpp": "int main() {}\n", "ui/w.cpp": "\n"}
        code, err = self.run_check(files, {"lv_ui": (["ui/w.cpp"], ["Qt6::Widgets"]),
                                           "lumivane-cli": (["cli/main.cpp"], ["lv_ui"])})
        self.assertEqual(code, 1)
        self.assertIn("lumivane-cli links Qt6::Widgets; it must run without Qt and SDL", err)


if __name__ == "__main__":
    unittest.main()
