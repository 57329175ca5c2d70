"""`vorn shutdown` and `vorn ui`: signals to the UI host and the UI launch broker."""
import os
import shutil
import signal
import stat
import subprocess
import threading
import time

from case_table import Case, log_records
from stand_in import LOOP_ONLY, stand_in_then, with_stand_in

ELEVATED = {"VORN_SIM_ELEVATED": "1"}
NOT_ELEVATED = {"VORN_SIM_ELEVATED": None}
SIM_SHELL = {"windows": "Wine runs every process elevated; the task program is the simulated "
                        "shell's"}
NOT_READY = ('Error: LaunchError("The elevated VORN tray did not become ready. Repair or '
             'reinstall VORN, then try again.")\n')



def plant_task_program(script):
    """SystemRoot of the case with a System32\\schtasks.exe that runs `script`."""
    def setup(ctx):
        system32 = os.path.join(ctx.root, "windows", "System32")
        os.makedirs(system32)
        program = os.path.join(system32, "schtasks.exe")
        with open(program, "w") as f:
            f.write("#!/bin/sh\n" + script.format(stand_in=ctx.stand_in, root=ctx.root) + "\n")
        os.chmod(program, stat.S_IRWXU)
        ctx.env["SystemRoot"] = os.path.join(ctx.root, "windows")
        ctx.cleanups.append(lambda: end_started_tray(ctx))
    return setup


def end_started_tray(ctx):
    """Ends the tray a task program started, by the process id it left in tray.pid: once the
    case's folder is gone, nothing else could tell it to quit."""
    try:
        with open(os.path.join(ctx.root, "tray.pid")) as f:
            pid = int(f.read())
    except (FileNotFoundError, ValueError):
        return
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def took_about(seconds):
    def check(ctx, out, err):
        if not seconds - 0.5 <= ctx.elapsed <= seconds + 5:
            return [f"took {ctx.elapsed:.1f} s, expected about {seconds} s"]
        return []
    return check


def logged_stages(ctx):
    try:
        records, _, _ = log_records(ctx)
    except (OSError, ValueError):  # not written yet, or a line half written
        return []
    return [(r["level"], r["module"], r["stage"]) for r in records]


def shut_down_once_hosting(ctx, before_shutdown=None):
    """Runs `vorn shutdown` beside the case once the UI host's loop runs (within 30 s), after
    `before_shutdown(ctx)` when one is given."""
    def shut_down():
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if ("INFO", "tray", "event-loop-start") in logged_stages(ctx):
                break
            time.sleep(0.1)
        if before_shutdown:
            before_shutdown(ctx)
        ctx.shutdown_output = subprocess.run(ctx.runner + [ctx.program, "shutdown"], env=ctx.env,
                                             capture_output=True, timeout=30).stdout
    thread = threading.Thread(target=shut_down, daemon=True)
    thread.start()
    ctx.cleanups.append(lambda: thread.join(timeout=35))
    ctx.shutdown_thread = thread


def hosted_until_shutdown(ctx, out, err):
    ctx.shutdown_thread.join(timeout=35)
    problems = launch_record_logged(ctx, out, err)
    if getattr(ctx, "shutdown_output", b"").decode().strip() != "shutdown=signaled":
        problems.append(f"vorn shutdown said {getattr(ctx, 'shutdown_output', None)!r}")
    stages = logged_stages(ctx)
    for wanted in [("INFO", "tray", "event-loop-start"), ("INFO", "tray", "external-shutdown"),
                   ("INFO", "tray", "event-loop-stop")]:
        if wanted not in stages:
            problems.append(f"no {wanted} record in {stages}")
    return problems


def launch_record_logged(ctx, out, err):
    records, _, problems = log_records(ctx)
    wanted = ("DEBUG", "launch", "route", "elevated tray process claimed the UI host")
    if not any((r["level"], r["module"], r["stage"], r["message"]) == wanted for r in records):
        problems.append(f"no claim record in {records}")
    return problems


def handed_to_started_tray(ctx, out, err):
    path = os.path.join(ctx.root, "tray.out")
    deadline = time.monotonic() + 10
    text = ""
    while time.monotonic() < deadline:
        with open(path) as f:
            text = f.read()
        if "open\n" in text:
            break
        time.sleep(0.05)
    return [] if text == "ready\nopen\n" else [f"the started tray said {text!r}"]



def hosts_without_its_module(ctx):
    """A copy of vorn without the UI module beside it: hosting the UI fails with the loader's
    reason, and no other module is looked for."""
    app = os.path.join(ctx.root, "app")
    os.makedirs(app)
    program = os.path.join(app, "vorn")
    shutil.copy2(ctx.program, program)
    proc = subprocess.run(ctx.runner + [program, "ui"], env=ctx.env, capture_output=True,
                          timeout=60)
    module = os.path.join(app, "vorn_ui.so")
    wanted = ('Error: "cannot load the UI module: ' + module +
              ': cannot open shared object file: No such file or directory"\n')
    problems = [] if proc.returncode == 1 else [f"exit code {proc.returncode}, expected 1"]
    if proc.stderr.decode() != wanted:
        problems.append(f"stderr {proc.stderr.decode()!r}, expected {wanted!r}")
    return problems

CASES = [
    Case("shutdown with no UI host running", ["shutdown"], stdout="shutdown=not-running\n"),
    Case("shutdown signals the listening UI host, which quits", ["shutdown"],
         stdout="shutdown=signaled\n", setup=with_stand_in("--listen", "--class", LOOP_ONLY),
         check=stand_in_then("shutdown", exit_code=0)),
    Case("a second tray host mutex claim finds the first", ["shutdown"],
         stdout="shutdown=not-running\n", setup=with_stand_in("--claim", "--class", LOOP_ONLY),
         check=lambda ctx, out, err: [] if subprocess.run(
             ctx.runner + [ctx.stand_in, "--claim"], env=ctx.env, timeout=30).returncode == 3
         else ["the second claim did not find the mutex"]),
    Case("ui hands the request to an elevated host window once", ["ui"],
         env=ELEVATED, setup=with_stand_in(env=ELEVATED), check=stand_in_then("open")),
    Case("ui from a non-elevated process hands the request to an elevated host window", ["ui"],
         env=NOT_ELEVATED, setup=with_stand_in(env=ELEVATED), check=stand_in_then("open"),
         skip=SIM_SHELL),
    Case("ui refuses a non-elevated host window", ["ui"], env=ELEVATED,
         stderr='Error: LaunchError("A non-elevated VORN tray is already running. Exit it from '
                'the tray menu, then open VORN again.")\n', exit_code=1,
         setup=with_stand_in(env=NOT_ELEVATED), check=stand_in_then(), skip=SIM_SHELL),
    Case("ui elevated with no host hosts the UI here until vorn shutdown", ["ui"],
         env={**ELEVATED, "QT_QPA_PLATFORM": "offscreen"}, stderr=None,
         setup=shut_down_once_hosting, check=hosted_until_shutdown),
    Case("ui elevated without its UI module beside the program says why", ["ui"],
         env=ELEVATED, drive=hosts_without_its_module,
         skip={"windows": "the Windows program links its UI host"}),
    Case("ui elevated gives up on a host lock without a window after ten seconds", ["ui"],
         env=ELEVATED,
         stderr='Error: LaunchError("Another elevated VORN tray owns the host lock but did not '
                'become ready. Repair or reinstall VORN, then try again.")\n', exit_code=1,
         setup=with_stand_in("--claim", "--class", LOOP_ONLY, env=ELEVATED),
         check=took_about(10)),
    Case("ui not elevated without SystemRoot", ["ui"], env={**NOT_ELEVATED, "SystemRoot": ""},
         stderr='Error: LaunchError("Windows did not provide the SystemRoot path.")\n',
         exit_code=1, skip=SIM_SHELL),
    Case("ui not elevated with no task program under SystemRoot", ["ui"], env=NOT_ELEVATED,
         stderr=lambda ctx: 'Error: LaunchError("Could not start the registered VORN task at ' +
         os.path.join(ctx.root, "windows", "System32", "schtasks.exe") +
         ': No such file or directory (os error 2)")\n', exit_code=1,
         setup=lambda ctx: ctx.env.update(SystemRoot=os.path.join(ctx.root, "windows")),
         skip=SIM_SHELL),
    Case("ui not elevated with a failing task program", ["ui"], env=NOT_ELEVATED,
         stderr='Error: LaunchError("The registered VORN startup task failed with exit code 1. '
                'Repair or reinstall VORN.")\n', exit_code=1,
         setup=plant_task_program("exit 1"), skip=SIM_SHELL),
    Case("ui not elevated with a task that starts nothing waits ten seconds", ["ui"],
         env=NOT_ELEVATED, stderr=NOT_READY, exit_code=1,
         setup=plant_task_program('[ "$*" = "/Run /TN \\VORN\\Tray-7EB4D7A8-16A9-4B6F-82E3-'
                                  '31A77BC81B6A" ]'),
         check=took_about(10), skip=SIM_SHELL, timeout=40),
    Case("ui not elevated hands the request to the tray the task starts", ["ui"],
         env=NOT_ELEVATED,
         setup=plant_task_program("VORN_SIM_ELEVATED=1 {stand_in} --hold-ms 10000 "
                                  ">{root}/tray.out &\n"
                                  "echo $! >{root}/tray.pid"),
         check=handed_to_started_tray, skip=SIM_SHELL),
]
