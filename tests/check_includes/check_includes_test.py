#!/usr/bin/python3
"""scripts/check-includes on a small tree: core <- lower <- upper, a test of upper."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                       "scripts", "check-includes")

FILES = {
    "src/core/clock.h": "#pragma once\n",
    "src/core/clock.cpp": '#include "core/clock.h"\n',
    "src/lower/lower.h": '#pragma once\n#include "core/clock.h"\n',
    "src/lower/lower.cpp": '#include "lower/lower.h"\n#include "lower/internal/detail.h"\n',
    "src/lower/internal/detail.h": "#pragma once\n",
    "src/upper/upper.h": '#pragma once\n#include "lower/lower.h"\n',
    "src/upper/upper.cpp": '#include "upper/upper.h"\n\n#include <vector>\n',
    "tests/support/scope.h": '#pragma once\n#include "core/clock.h"\n',
    "tests/upper/upper_test.cpp": ('#include "upper/upper.h"\n#include "core/clock.h"\n'
                                   '#include "support/scope.h"\n'),
}

TARGETS = {
    "vorn_core": ("src/core", ["clock.cpp"], []),
    "vorn_lower": ("src/lower", ["lower.cpp"], ["vorn_core"]),
    "vorn_upper": ("src/upper", ["upper.cpp"], ["vorn_lower"]),
    "upper_test": ("tests/upper", ["upper_test.cpp"], ["vorn_upper", "GTest::gmock_main"]),
}


class CheckIncludes(unittest.TestCase):
    def run_checker(self, edits=None, targets=None):
        with tempfile.TemporaryDirectory() as root:
            files = dict(FILES)
            for path, text in (edits or {}).items():
                files[path] = files.get(path, "") + text
            for path, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            record = {"system": "posix", "source_dir": root,
                      "build_dir": os.path.join(root, "build"), "listfiles": [],
                      "targets": {}}
            for name, (folder, sources, deps) in (targets or TARGETS).items():
                record["targets"][name] = {
                    "kind": "EXECUTABLE" if folder.startswith("tests") else "STATIC_LIBRARY",
                    "folder": os.path.join(root, folder), "sources": sources,
                    "include_directories": [os.path.join(root, "src"), os.path.join(root, "tests")],
                    "link_libraries": deps + ["vorn_warnings"]}
            os.makedirs(os.path.join(root, "build"))
            with open(os.path.join(root, "build", "vorn_targets.json"), "w") as f:
                json.dump(record, f)
            result = subprocess.run([sys.executable, CHECKER, os.path.join(root, "build")],
                                    capture_output=True, text=True)
            return result.returncode, result.stderr

    def test_a_tree_that_keeps_the_rules_passes(self):
        self.assertEqual(self.run_checker(), (0, ""))

    def test_an_upward_include_names_file_line_and_both_modules(self):
        code, out = self.run_checker({"src/lower/lower.cpp": '#include "upper/upper.h"\n'})
        self.assertEqual(code, 1)
        self.assertIn('src/lower/lower.cpp:3: #include "upper/upper.h": vorn_lower (src/lower) '
                      'may not include vorn_upper (src/upper): it depends on vorn_core', out)

    def test_a_module_may_not_include_what_it_reaches_only_through_others(self):
        code, out = self.run_checker({"src/upper/upper.h": '#include "core/clock.h"\n'})
        self.assertEqual(code, 1)
        self.assertIn('src/upper/upper.h:3: #include "core/clock.h": vorn_upper (src/upper) '
                      'may not include vorn_core (src/core)', out)

    def test_another_modules_internal_header_is_refused(self):
        code, out = self.run_checker(
            {"src/upper/upper.cpp": '#include "lower/internal/detail.h"\n'})
        self.assertEqual(code, 1)
        self.assertIn("src/lower/internal/detail.h is internal to vorn_lower", out)

    def test_a_test_may_not_include_a_module_its_target_does_not_link(self):
        targets = dict(TARGETS)
        targets["upper_test"] = ("tests/upper", ["upper_test.cpp"], ["vorn_lower"])
        code, out = self.run_checker(targets=targets)
        self.assertEqual(code, 1)
        self.assertIn('tests/upper/upper_test.cpp:1: #include "upper/upper.h": upper_test '
                      '(tests/upper) may not include vorn_upper', out)

    def test_a_module_absent_from_this_build_is_no_dependency(self):
        # As src/sim is absent from the Windows build: a portable file may not reach into it.
        targets = {n: t for n, t in TARGETS.items() if n != "vorn_core"}
        targets["vorn_lower"] = ("src/lower", ["lower.cpp"], [])
        code, out = self.run_checker(targets=targets)
        self.assertEqual(code, 1)
        self.assertIn('src/lower/lower.h:2: #include "core/clock.h": vorn_lower (src/lower) may '
                      "not include files of src/core, which no library of this build owns", out)

    def test_only_a_sim_backend_of_a_product_module_uses_the_simulated_machine(self):
        files = {"src/sim/machine.h": "#pragma once\n",
                 "src/upper/upper_sim.cpp": '#include "sim/machine.h"\n'}
        targets = dict(TARGETS)
        targets["vorn_sim"] = ("src/sim", [], [])
        targets["vorn_upper"] = ("src/upper", ["upper.cpp", "upper_sim.cpp"],
                                 ["vorn_lower", "vorn_sim"])
        self.assertEqual(self.run_checker(files, targets), (0, ""))
        files["src/upper/upper.cpp"] = '#include "sim/machine.h"\n'
        code, out = self.run_checker(files, targets)
        self.assertEqual(code, 1)
        self.assertIn('src/upper/upper.cpp:4: #include "sim/machine.h": only a module\'s _sim.cpp '
                      "backends use the simulated machine", out)

    def test_a_cycle_of_declared_dependencies_is_printed(self):
        targets = dict(TARGETS)
        targets["vorn_lower"] = ("src/lower", ["lower.cpp"], ["vorn_core", "vorn_upper"])
        code, out = self.run_checker(targets=targets)
        self.assertEqual(code, 1)
        self.assertIn("the module graph has a cycle: vorn_lower -> vorn_upper -> vorn_lower", out)


if __name__ == "__main__":
    unittest.main()
