#!/usr/bin/env python3
"""Runs the whole-program cases of cases.py against one build of vorn.

Each case starts the program with a fresh LOCALAPPDATA and a fresh VORN_SIM_ROOT and compares the
exact standard output, standard error and exit code, and any files the case names.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases  # noqa: E402


def run_case(case, program, runner, system, launcher, simctl, stand_in, tray, box_reader,
             artifacts):
    with tempfile.TemporaryDirectory(prefix="vorn-cli-") as root:
        appdata = os.path.join(root, "appdata")
        sim_root = os.path.join(root, "sim")
        os.makedirs(appdata)
        env = dict(os.environ)
        env["VORN_SIM_ROOT"] = sim_root
        env["LOCALAPPDATA"] = cases.program_path(appdata, system)
        for key, value in case.env.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        ctx = cases.Context(root=root, appdata=appdata, system=system, sim_root=sim_root,
                            program=program, simctl=simctl, env=env, runner=runner,
                            stand_in=stand_in, tray=tray, box_reader=box_reader,
                            launcher=launcher, artifacts=artifacts)
        try:
            return run_in_context(case, ctx)
        finally:
            for cleanup in reversed(ctx.cleanups):
                cleanup()


def run_in_context(case, ctx):
    program, runner, env = ctx.program, ctx.runner, ctx.env
    if case.setup:
        case.setup(ctx)
    args = [a(ctx) if callable(a) else a for a in case.args]
    command = cases.program_command(ctx, ctx.tray if case.tray else program, args, case.env)
    started = time.monotonic()
    proc = subprocess.run(runner + command, input=case.stdin.encode(),
                          capture_output=True, env=env, timeout=case.timeout)
    ctx.elapsed = time.monotonic() - started
    problems = []
    out = proc.stdout.decode("utf-8", "replace")
    err = proc.stderr.decode("utf-8", "replace")
    expect_out = case.stdout(ctx) if callable(case.stdout) else case.stdout
    expect_err = case.stderr(ctx) if callable(case.stderr) else case.stderr
    if proc.returncode != case.exit_code:
        problems.append(f"exit code {proc.returncode}, expected {case.exit_code}")
    if expect_out is not None and out != expect_out:
        problems.append(f"stdout:\n{out!r}\nexpected:\n{expect_out!r}")
    if expect_err is not None and err != expect_err:
        problems.append(f"stderr:\n{err!r}\nexpected:\n{expect_err!r}")
    if case.check:
        problems += case.check(ctx, out, err) or []
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--system", choices=["linux", "windows"], required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--launcher", help="sets the case's environment inside Wine")
    parser.add_argument("--simctl", help="vorn_simctl of the Linux build")
    parser.add_argument("--stand-in", help="tray_host_stand_in, the UI host's stand-in")
    parser.add_argument("--tray", help="vorn_tray of the build")
    parser.add_argument("--box-reader", help="reads and closes a real error box (Windows)")
    parser.add_argument("--artifacts", help="folder for files kept for review")
    parser.add_argument("runner", nargs="*")
    options = parser.parse_args()
    passed = failed = skipped = 0
    for case in cases.CASES:
        reason = case.skip.get(options.system)
        if reason:
            print(f"SKIP {case.name}: {reason}")
            skipped += 1
            continue
        problems = run_case(case, options.program, options.runner, options.system,
                            options.launcher, options.simctl, options.stand_in, options.tray,
                            options.box_reader, options.artifacts)
        if problems:
            failed += 1
            print(f"FAIL {case.name}")
            for p in problems:
                print("  " + p.replace("\n", "\n  "))
        else:
            passed += 1
            print(f"ok   {case.name}")
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
