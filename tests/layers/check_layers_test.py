#!/usr/bin/env python3
"""The layer check itself: it passes a tree whose includes follow the declared links, and fails
one with a cycle, an include of a library that is not linked, an unlisted header, a desktop
library in a tool that must run without one, a command-line tool that reaches the window's
panels, an operations file that includes Qt or control ids, or a simulated camera that takes the
client's command table."""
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

    # The layers of the tool's and the window's side: the operations library over the device
    # layer, the panels over the operations, and the tool beside the panels.
    tiers = {"device/session.h": "#pragma once\n",
             "ops/camera_commands.h": "#pragma once\n",
             "ops/operations.h": '#pragma once\n#include "device/session.h"\n',
             "ops/operations.cpp": '#include "ops/operations.h"\n',
             "panels/network_panel_ids.h": "#pragma once\n",
             "panels/network_panel.h": '#pragma once\n#include "panels/network_panel_ids.h"\n',
             "cli/verb.cpp": '#include "ops/operations.h"\n',
             "tools/camsim/responder.cpp": "\n"}
    tier_targets = {"lv_device": (["device/session.h"], []),
                    "lv_proto": (["ops/camera_commands.h"], []),
                    "lv_ops": (["ops/operations.h", "ops/operations.cpp"], ["lv_device", "lv_proto"]),
                    "lv_panels": (["panels/network_panel_ids.h", "panels/network_panel.h"], ["lv_ops"]),
                    "lv_cli": (["cli/verb.cpp"], ["lv_ops"]),
                    "camsim_lib": (["tools/camsim/responder.cpp"], ["lv_proto"])}

    def test_the_tool_and_the_window_on_the_operations_pass(self):
        code, err = self.run_check(self.tiers, self.tier_targets)
        self.assertEqual(code, 0, err)

    def test_the_tool_may_not_link_the_panels(self):
        targets = dict(self.tier_targets)
        targets["lv_cli"] = (["cli/verb.cpp"], ["lv_panels"])
        code, err = self.run_check(self.tiers, targets)
        self.assertEqual(code, 1)
        self.assertIn("lv_cli links lv_panels; the command-line tool uses lv_ops and below, not the window's panels", err)

    def test_the_tool_may_not_include_a_header_of_the_panels(self):
        for header in ("panels/network_panel.h", "panels/network_panel_ids.h"):
            with self.subTest(header):
                files = dict(self.tiers)
                files["cli/verb.cpp"] = f'#include "ops/operations.h"\n#include "{header}"\n'
                # Linked or not, the window's panels are not the tool's.
                targets = dict(self.tier_targets)
                targets["lv_cli"] = (["cli/verb.cpp"], ["lv_ops", "lv_panels"])
                code, err = self.run_check(files, targets)
                self.assertEqual(code, 1)
                self.assertIn(f"cli/verb.cpp (lv_cli): includes {header}, a header of the window's panels", err)

    def test_an_operations_file_may_not_include_qt(self):
        files = dict(self.tiers)
        files["ops/operations.cpp"] = '#include "ops/operations.h"\n#include <QString>\n#include <QtCore/QTimer>\n'
        code, err = self.run_check(files, self.tier_targets)
        self.assertEqual(code, 1)
        self.assertIn("ops/operations.cpp: includes <QString>; the operations library is free of Qt", err)
        self.assertIn("ops/operations.cpp: includes <QtCore/QTimer>; the operations library is free of Qt", err)

    def test_an_operations_file_may_not_include_control_ids(self):
        files = dict(self.tiers)
        files["ops/operations.cpp"] = '#include "ops/operations.h"\n#include "panels/network_panel_ids.h"\n'
        code, err = self.run_check(files, self.tier_targets)
        self.assertEqual(code, 1)
        self.assertIn("ops/operations.cpp: includes panels/network_panel_ids.h, a header of control ids; operations know none", err)

    def test_the_simulated_camera_may_not_take_the_command_table(self):
        files = dict(self.tiers)
        files["tools/camsim/responder.cpp"] = '#include "ops/camera_commands.h"\n'
        code, err = self.run_check(files, self.tier_targets)
        self.assertEqual(code, 1)
        self.assertIn("tools/camsim/responder.cpp (camsim_lib): includes ops/camera_commands.h; the simulated camera keeps its own command codes", err)


if __name__ == "__main__":
    unittest.main()
