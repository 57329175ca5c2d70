"""Whole-program cases of the controller through vorn_headless_controller: requests on its
standard input, one status a line on its standard output."""
import os
import queue
import re
import shutil
import subprocess
import threading
import time

from case_table import DESK_ID, NO_SIM, Case, log_records, plan_file, program_command, simctl
from mapping_session_cases import run_vorn

MIRROR_PLAN = (
    '{"groups": [{"id": 0, "mode": {"width": 1920, "height": 1080, "refresh_numerator": 60,'
    ' "refresh_denominator": 1}, "route": {"kind": "mirror", "target": '
    + '"' + DESK_ID.replace("\\", "\\\\") + '"}}]}\n')
MIXED_PLAN = (
    '{"groups": [{"id": 0, "mode": {"width": 1920, "height": 1080, "refresh_numerator": 60,'
    ' "refresh_denominator": 1}, "route": {"kind": "mirror", "target": '
    + '"' + DESK_ID.replace("\\", "\\\\") + '"}},'
    ' {"id": 1, "mode": {"width": 1280, "height": 720, "refresh_numerator": 60,'
    ' "refresh_denominator": 1}, "route": {"kind": "stream_only"}}]}\n')
STREAM_ONLY_PLAN = (
    '{"groups": [{"id": 0, "mode": {"width": 1280, "height": 720, "refresh_numerator": 60,'
    ' "refresh_denominator": 1}, "route": {"kind": "stream_only"}}]}\n')
STREAM_DISPLAY = "{c3a4c00e-8d7d-53af-b8b9-bcbb8def7950}"


def summary(title):
    return 'summary title="' + title + '"'


ACTIVE = summary("Mapping is active")
WAITING = summary("Waiting for desktop\u2026")
RESTORING = summary("Restoring capture\u2026")
STOPPING = summary("Restoring windows and display topology\u2026")
STOPPED = summary("Choose a display to start")
# Bounds for a loaded machine; the figures seen are printed with the case.
DESKTOP_BOUND = 5.0
RESTORE_BOUND = 10.0


class Problem(Exception):
    pass


class Headless:
    """A running vorn_headless_controller whose status lines are read as they come."""

    def __init__(self, ctx, program=None):
        command = ctx.runner + program_command(ctx, program or ctx.headless, [])
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=ctx.env)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()
        ctx.cleanups.append(self._end)

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        self.lines.put(None)

    def _end(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=30)

    def send(self, request):
        self.proc.stdin.write((request + "\n").encode())
        self.proc.stdin.flush()

    def wait_for(self, prefix, timeout=30.0):
        """The first new line that starts with `prefix`, and the seconds it took."""
        started = time.monotonic()
        while True:
            left = timeout - (time.monotonic() - started)
            try:
                line = self.lines.get(timeout=max(left, 0.01))
            except queue.Empty:
                raise Problem(f"no {prefix!r} within {timeout} s; seen {self.seen[-8:]!r}")
            if line is None:
                raise Problem(f"ended before {prefix!r}; seen {self.seen[-8:]!r}")
            self.seen.append(line)
            if line.startswith(prefix):
                return line, time.monotonic() - started

    def drain(self, seconds):
        """The lines that arrive within `seconds`."""
        got = []
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                break
            if line is None:
                break
            self.seen.append(line)
            got.append(line)
        return got

    def shut_down(self):
        """Sends shutdown; the exit code and standard error."""
        self.send("shutdown")
        self.proc.stdin.close()
        err = self.proc.stderr.read().decode("utf-8", "replace")
        return self.proc.wait(timeout=90), err


def numeric_rates(lines):
    return [line for line in lines if re.fullmatch(r"frame_rate group=0 fps=\d+", line)]


def animate_virtual_desktop(ctx):
    """A band of the virtual desktop changes every refresh, so the renderer has frames to draw
    (a still desktop gets only its static refreshes)."""
    simctl(ctx, "set", "desktop.vorn-virtual-0.animate_percent", "5")


def wait_for_frames(h, timeout=30.0):
    """The renderer draws: a frame-rate line above 0."""
    deadline = time.monotonic() + timeout
    while True:
        line, _ = h.wait_for("frame_rate group=0 fps=", max(0.1, deadline - time.monotonic()))
        if int(line.rsplit("=", 1)[1]) > 0:
            return
        if time.monotonic() > deadline:
            raise Problem(f"no frames drawn within {timeout} s; seen {h.seen[-8:]!r}")


def drives(body):
    """A case body run against a fresh headless controller; its Problem ends the case."""
    def drive(ctx):
        try:
            return body(ctx) or []
        except Problem as problem:
            return [str(problem)]
    return drive


def since(started):
    return f"{time.monotonic() - started:.3f} s"


def desktop_goes_and_comes_back(h, ctx, away, back):
    """The times printed count from the start of the vorn_simctl command."""
    started = time.monotonic()
    simctl(ctx, away)
    h.wait_for(WAITING, DESKTOP_BOUND)
    waited = since(started)
    # The renderer reports its rate every second while it holds the capture.
    held = h.drain(1.5)
    problems = [f"frames after {away}: {numeric_rates(held)!r}"] if numeric_rates(held) else []
    started = time.monotonic()
    simctl(ctx, back)
    h.wait_for(RESTORING, RESTORE_BOUND)
    restoring = since(started)
    h.wait_for(ACTIVE, RESTORE_BOUND)
    print(f"{away}: waiting after {waited}; {back}: restoring after {restoring}, "
          f"active after {since(started)}")
    return problems


def start_mirror(ctx):
    """A headless controller mapping the mirror plan with its renderer drawing, and the
    group's ready line."""
    animate_virtual_desktop(ctx)
    h = Headless(ctx)
    h.send("start " + plan_file(MIRROR_PLAN)(ctx))
    h.wait_for(summary("Creating virtual display\u2026"))
    h.wait_for(ACTIVE)
    ready, _ = h.wait_for("group_ready group=0 ")
    wait_for_frames(h)
    return h, ready


def stop_and_shut_down(h, ctx):
    h.send("stop")
    h.wait_for(STOPPING)
    h.wait_for(STOPPED)
    problems = []
    code, listing, _ = run_vorn(ctx, "list")
    if code != 0 or "virtual" in listing:
        problems.append(f"list after the stop: {listing!r}")
    code, err = h.shut_down()
    if code != 0 or err:
        problems.append(f"shutdown: exit {code}, stderr {err!r}")
    return problems


@drives
def mirror_run(ctx):
    h, ready = start_mirror(ctx)
    problems = []
    if ready != ("group_ready group=0 source=vorn:connector:0 device=\\\\.\\DISPLAY3 target="
                 + DESK_ID + " sunshine={6c10118c-a67d-5e83-857e-b82c6ec9cae6}"):
        problems.append(f"ready line {ready!r}")
    problems += desktop_goes_and_comes_back(h, ctx, "lock", "unlock")
    problems += desktop_goes_and_comes_back(h, ctx, "suspend", "resume")
    return problems + stop_and_shut_down(h, ctx)


def fail_calls(ctx, call, code, times=None):
    """`call` fails with `code`, `times` times or until cleared. The count goes in first, so
    that no call sees the code without it."""
    knob = "fail." + call
    if times is not None:
        simctl(ctx, "set", knob + ".times", str(times))
    simctl(ctx, "set", knob, code)


def lose_capture(ctx):
    fail_calls(ctx, "IDXGIOutputDuplication::AcquireNextFrame", "0x887A0026", times=1)


def warnings(ctx, stage):
    records, _, problems = log_records(ctx)
    return [r["message"] for r in records
            if (r["module"], r["stage"], r["level"]) == ("controller", stage, "WARN")], problems


@drives
def capture_loss_run(ctx):
    h, _ = start_mirror(ctx)
    started = time.monotonic()
    lose_capture(ctx)
    h.wait_for(RESTORING, RESTORE_BOUND)
    restoring = since(started)
    h.wait_for(ACTIVE, RESTORE_BOUND)
    print(f"capture lost: restoring after {restoring}, active after {since(started)}")
    wait_for_frames(h)
    problems = [f"a failed recovery: {line!r}" for line in h.seen
                if "needs attention" in line or "stopped unexpectedly" in line]
    retries, log_problems = warnings(ctx, "renderer-retry")
    if retries:
        problems.append(f"retries after a single loss: {retries!r}")
    return problems + log_problems + stop_and_shut_down(h, ctx)


DUPLICATION_DENIED = "IDXGIOutput1::DuplicateOutput failed: HRESULT(0x80070005)"
LIMIT_REACHED = (summary("Output 1 needs attention") + ' detail="Capture recovery limit reached'
                 ' (4 attempts in 30 seconds); stop and restart mapping to retry"')


@drives
def capture_denied_run(ctx):
    h, _ = start_mirror(ctx)
    started = time.monotonic()
    fail_calls(ctx, "IDXGIOutput1::DuplicateOutput", "0x80070005")
    lose_capture(ctx)
    # Attempts half a second, one and one and a half seconds apart; the pause two seconds on.
    h.wait_for(LIMIT_REACHED, 30)
    print(f"capture denied: paused after {since(started)}")
    later = h.drain(3.0)
    problems = [f"after the pause: {later!r}"] if later else []
    retries, log_problems = warnings(ctx, "renderer-retry")
    if retries != ["group 0: group 0 first-frame: " + DUPLICATION_DENIED] * 4:
        problems.append(f"retries {retries!r}")
    return problems + log_problems + stop_and_shut_down(h, ctx)


def plant_stand_in_script(ctx):
    """A copy of the headless controller with a stand-in management script beside it, and a
    SystemRoot whose powershell.exe runs that script with /bin/sh; each run appends its action
    to `calls`."""
    app = os.path.join(ctx.root, "app")
    os.makedirs(os.path.join(app, "installer"))
    program = os.path.join(app, "vorn_headless_controller")
    shutil.copy2(ctx.headless, program)
    calls = os.path.join(ctx.root, "calls")
    powershell = os.path.join(ctx.root, "windows", "System32", "WindowsPowerShell", "v1.0",
                              "powershell.exe")
    os.makedirs(os.path.dirname(powershell))
    with open(powershell, "w", encoding="utf-8") as f:
        f.write('#!/bin/sh\nwhile [ "$1" != -File ]; do shift; done\nshift\n'
                'script="$1"\nshift\nexec /bin/sh "$script" "$@"\n')
    script = os.path.join(app, "installer", "manage-sunshine-instance.ps1")
    with open(script, "w", encoding="utf-8") as f:
        f.write(f"#!/bin/sh\necho \"$2\" >> '{calls}'\n"
                'if [ "$2" = Start ]; then echo \'{"ok":true,"port":54348,"pid":4242}\'\n'
                'else echo \'{"ok":true}\'; fi\n')
    for path in (powershell, script):
        os.chmod(path, 0o700)
    ctx.env["SystemRoot"] = os.path.join(ctx.root, "windows")
    return program, calls


def read_calls(calls):
    with open(calls, encoding="utf-8") as f:
        return f.read().split()


@drives
def stream_only_run(ctx):
    program, calls = plant_stand_in_script(ctx)
    animate_virtual_desktop(ctx)
    h = Headless(ctx, program)
    h.send("start " + plan_file(MIXED_PLAN)(ctx))
    h.wait_for(ACTIVE)
    line, _ = h.wait_for("sunshine group=1 ")
    problems = []
    if line != f"sunshine group=1 display={STREAM_DISPLAY} port=54348 started=54348":
        problems.append(f"sunshine line {line!r}")
    wait_for_frames(h)
    problems += desktop_goes_and_comes_back(h, ctx, "lock", "unlock")
    later = h.drain(1.5)
    if any("needs attention" in line for line in h.seen):
        problems.append(f"a stream-only group needs attention: {h.seen!r}")
    if [line for line in later if line.startswith("summary ")]:
        problems.append(f"after the unlock: {later!r}")
    code, err = h.shut_down()
    if code != 0 or err:
        problems.append(f"shutdown: exit {code}, stderr {err!r}")
    # One stop-all at start-up, one as the run was handed to the stop, one as the worker ended.
    if read_calls(calls) != ["StopAll", "Start", "StopAll", "StopAll"]:
        problems.append(f"script calls {read_calls(calls)!r}")
    return problems


@drives
def wine_start_without_device(ctx):
    h = Headless(ctx)
    problems = []
    first = h.drain(2.0)
    monitor = [line for line in first if line.startswith(summary("Desktop monitor unavailable"))]
    print(f"desktop monitor: {monitor[0] if monitor else 'running'}")
    # Stream-only, so that neither a missing target nor a missing desktop monitor refuses it.
    h.send("start " + plan_file(STREAM_ONLY_PLAN)(ctx))
    line, _ = h.wait_for(summary("Couldn\u2019t start mapping"), 60)
    if 'detail="device: ' not in line:
        problems.append(f"start failure {line!r}")
    code, err = h.shut_down()
    if code != 0:
        problems.append(f"shutdown: exit {code}, stderr {err!r}")
    records, _, log_problems = log_records(ctx)
    problems += log_problems
    stop_all = [r for r in records
                if (r["module"], r["stage"], r["level"]) == ("sunshine", "stop-all", "WARN")]
    if not stop_all:
        problems.append("no Warn record of the start-up stop-all")
    else:
        print(f"stop-all: {stop_all[0]['message']}")
    return problems


WINE_ONLY = {"linux": "the simulated machine has a software device"}
CASES = [
    Case("headless controller maps a mirror plan across a lock and a suspend and stops it", [],
         skip=NO_SIM, drive=mirror_run, timeout=120),
    Case("headless controller recovers a lost capture", [], skip=NO_SIM, drive=capture_loss_run,
         timeout=120),
    Case("headless controller pauses a capture denied four times", [], skip=NO_SIM,
         drive=capture_denied_run, timeout=120),
    Case("headless controller starts the streaming host for a stream-only group", [],
         skip=NO_SIM, drive=stream_only_run, timeout=120),
    Case("headless controller under Wine reports the missing device and shuts down", [],
         skip=WINE_ONLY, drive=wine_start_without_device, timeout=120),
]
