#!/usr/bin/env python3
"""Runs one whole-program case of cases.py against one build of vorn, or lists the cases.

Each case starts the program with a fresh LOCALAPPDATA and a fresh VORN_SIM_ROOT and compares the
exact standard output, standard error and exit code, and any files the case names.
"""
import argparse
import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_table  # noqa: E402
import cases  # noqa: E402


def run_case(case, program, runner, system, launcher, simctl, stand_in, tray, box_reader,
             artifacts, headless=None, mirror_reference=None):
    with tempfile.TemporaryDirectory(prefix="vorn-cli-") as root:
        appdata = os.path.join(root, "appdata")
        sim_root = os.path.join(root, "sim")
        os.makedirs(appdata)
        env = dict(os.environ)
        env["VORN_SIM_ROOT"] = sim_root
        env["LOCALAPPDATA"] = case_table.program_path(appdata, system)
        for key, value in case_table.case_env(case, system).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        ctx = case_table.Context(root=root, appdata=appdata, system=system, sim_root=sim_root,
                                 program=program, simctl=simctl, env=env, runner=runner,
                                 stand_in=stand_in, tray=tray, box_reader=box_reader,
                                 launcher=launcher, artifacts=artifacts, headless=headless,
                                 mirror_reference=mirror_reference)
        try:
            problems = run_in_context(case, ctx)
            if problems:
                problems += log_tail(appdata)
            return problems, ctx.wine_client_error
        finally:
            for cleanup in reversed(ctx.cleanups):
                cleanup()


LOG_TAIL_RECORDS = 40


def log_tail(appdata):
    """The last records of the case's logs, one short line each: the folder goes with the case,
    and a failure such as a first frame that came too late names its last stage only there."""
    lines = []
    for path in sorted(glob.glob(os.path.join(appdata, "**", "vorn.log"), recursive=True)):
        with open(path, encoding="utf-8", errors="replace") as f:
            records = f.read().splitlines()[-LOG_TAIL_RECORDS:]
        lines.append(f"the last {len(records)} records of {os.path.relpath(path, appdata)}:")
        for text in records:
            try:
                r = json.loads(text)
                text = (f"{r['local_time'][11:]} {r['module']}/{r['stage']}: "
                        f"{r['message'][:160]}")
            except (ValueError, KeyError, TypeError):
                text = text[:240]
            lines.append("  " + text)
    return lines


def run_in_context(case, ctx):
    program, runner, system, env = ctx.program, ctx.runner, ctx.system, ctx.env
    if case.setup:
        case.setup(ctx)
    args = [a(ctx) if callable(a) else a for a in case.args]
    command = case_table.program_command(ctx, ctx.tray if case.tray else program, args,
                                         case_table.case_env(case, system))
    if case.drive:
        return case.drive(ctx)
    started = time.monotonic()
    proc = subprocess.run(runner + command, input=case.stdin.encode(),
                          capture_output=True, env=env, timeout=case.timeout,
                          cwd=ctx.root if case.in_root else None)
    ctx.elapsed = time.monotonic() - started
    problems = []
    out = proc.stdout.decode("utf-8", "replace")
    if not case.frame_rates:
        out = case_table.without_frame_rates(out)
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
    ctx.wine_client_error = WINE_CLIENT_ERROR.search(err) if system == "windows" else None
    return problems


# Wine 8 now and then prints this as a short-lived program ends under parallel load: its client
# found the socket to the Wine server gone while passing a file descriptor. The program's own
# output is whole; the line is Wine's.
WINE_CLIENT_ERROR = re.compile(r"^wine client error:[0-9a-f]+: .*$", re.MULTILINE)


def run_once_more_on_wine_client_error(case, run, retry_log):
    """Runs the case; a failed run whose standard error holds Wine's client error (and only that
    symptom) runs once more, and the retry is written to the case's output and `retry_log`."""
    problems, wine_error = run()
    if not problems or wine_error is None:
        return problems
    note = f"RETRY {case.name}: {wine_error.group(0)}"
    print(note)
    if retry_log:
        with open(retry_log, "a", encoding="utf-8") as f:
            f.write(note + "\n")
    return run()[0]


SKIPPED = 77  # the case cannot run in this build; CTest reports it as skipped


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--system", choices=["linux", "windows"], required=True)
    parser.add_argument("--list", action="store_true",
                        help="print each case as NAME<tab>TIMEOUT<tab>qt|-<tab>speed|-, one a line, "
                             "and run none (qt: the case starts the Qt user interface; speed: "
                             "it measures the machine's speed)")
    parser.add_argument("--case", help="the name of the one case to run")
    parser.add_argument("--program")
    parser.add_argument("--launcher", help="sets the case's environment inside Wine")
    parser.add_argument("--simctl", help="vorn_simctl of the Linux build")
    parser.add_argument("--stand-in", help="tray_host_stand_in, the UI host's stand-in")
    parser.add_argument("--tray", help="vorn_tray of the build")
    parser.add_argument("--box-reader", help="reads and closes a real error box (Windows)")
    parser.add_argument("--artifacts", help="folder for files kept for review")
    parser.add_argument("--headless", help="vorn_headless_controller of the build")
    parser.add_argument("--mirror-reference",
                        help="mirror_reference of the Linux build: a mirror group's expected image")
    parser.add_argument("--retry-log", help="where a retry after Wine's client error is noted")
    parser.add_argument("runner", nargs="*")
    options = parser.parse_args()
    if options.list:
        for case in cases.CASES:
            print(f"{case.name}\t{case.timeout:g}\t{'qt' if case_table.hosts_qt(case) else '-'}"
                  f"\t{'speed' if case.measures_speed else '-'}")
        return 0
    if not options.case or not options.program:
        parser.error("--case and --program are needed to run a case")
    found = [case for case in cases.CASES if case.name == options.case]
    if not found:
        print(f"no case named {options.case!r}", file=sys.stderr)
        return 1
    case = found[0]
    reason = case.skip.get(options.system)
    if reason:
        print(f"SKIP {case.name}: {reason}")
        return SKIPPED
    problems = run_once_more_on_wine_client_error(
        case, lambda: run_case(case, options.program, options.runner, options.system,
                               options.launcher, options.simctl, options.stand_in,
                               options.tray, options.box_reader, options.artifacts,
                               options.headless, options.mirror_reference),
        options.retry_log)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
