"""The table of whole-program cases. One case serves both builds; `skip` says why a build
cannot run it."""
import os
import re
import subprocess
from dataclasses import dataclass, field
from typing import Callable, Optional, Union

MACHINES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "machines")

USAGE = (
    "usage:\n"
    "  vorn --version\n"
    "  vorn list\n"
    "  vorn map [--target <monitor-device-path>] [--hold-ms <milliseconds>]\n"
    "  vorn plan validate <plan.json>\n"
    "  vorn plan run <plan.json> [--hold-ms <milliseconds>]\n"
    "  vorn config path|list|show [<profile>]\n"
    "  vorn config save <profile>\n"
    "  vorn config import <profile> <file.json> [--replace] [--activate]\n"
    "  vorn config export <profile> <file.json> [--force]\n"
    "  vorn config activate|delete <profile>\n"
    "  vorn config reload\n"
    "  vorn config set-target <monitor-device-path>|clear-target|reset\n"
    "  vorn shutdown\n"
    "  vorn ui\n"
)


@dataclass
class Context:
    root: str      # a fresh folder for the case's own files
    appdata: str   # LOCALAPPDATA as the host sees it
    system: str    # "linux" or "windows"
    sim_root: str  # VORN_SIM_ROOT of the case
    program: str   # the vorn under test
    simctl: Optional[str]  # vorn_simctl of the Linux build
    env: dict      # the environment the program runs with
    runner: list = field(default_factory=list)  # what runs a program of the build (Wine)
    stand_in: Optional[str] = None  # tray_host_stand_in of the build
    tray: Optional[str] = None  # vorn_tray of the build
    box_reader: Optional[str] = None  # vorn_error_box_reader of the Windows build
    launcher: Optional[str] = None  # sets the case's environment inside Wine
    artifacts: Optional[str] = None  # where cases keep files for people to review
    cleanups: list = field(default_factory=list)  # run when the case ends, newest first
    elapsed: float = 0.0  # seconds the program ran


Text = Union[None, str, Callable[[Context], str]]


@dataclass
class Case:
    name: str
    args: list
    stdout: Text = ""
    stderr: Text = ""
    exit_code: int = 0
    stdin: str = ""
    env: dict = field(default_factory=dict)
    setup: Optional[Callable[[Context], None]] = None
    check: Optional[Callable[[Context, str, str], list]] = None
    skip: dict = field(default_factory=dict)
    timeout: float = 60
    tray: bool = False  # runs vorn_tray instead of vorn


def program_command(ctx, program, args, case_env=None):
    """The command that runs `program` with the case's environment, without the runner."""
    if not ctx.launcher:
        return [program] + args
    # Inside Wine the variables only arrive when set by a Windows process.
    wanted = {"LOCALAPPDATA": program_path(ctx.appdata, ctx.system), **(case_env or {})}
    settings = [f"{k}={v or ''}" for k, v in wanted.items()]
    return [ctx.launcher] + settings + ["--", program_path(program, ctx.system)] + args


def program_path(path, system):
    """A host path as the program under test sees it: Wine maps the Unix root to drive Z:."""
    if system == "windows":
        return "Z:" + path.replace("/", "\\")
    return path


def plan_file(text, name="plan.json"):
    """Writes `text` as `name` in the case's folder and returns its path for the program."""
    def write(ctx):
        path = os.path.join(ctx.root, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return program_path(path, ctx.system)
    return write


GOOD_PLAN = r"""{"groups": [
  {"id": 0, "mode": {"width": 3840, "height": 2160, "refresh_numerator": 60,
                     "refresh_denominator": 1},
   "route": {"kind": "mirror", "target": "\\\\?\\DISPLAY#A"}},
  {"id": 1, "rotation": "deg90", "rendering": {"static_refresh": true},
   "mode": {"width": 1920, "height": 1080, "refresh_numerator": 2997, "refresh_denominator": 50},
   "route": {"kind": "stream_only"}}
]}
"""

DUPLICATE_TARGET_PLAN = GOOD_PLAN.replace('"kind": "stream_only"',
                                          r'"kind": "mirror", "target": "\\\\?\\display#a"')

# The system's text for a missing file; the Windows build runs under Wine.
MISSING_FILE_TEXT = {
    "linux": "No such file or directory",
    "windows": "File not found.",
}


def usage_case(name, args):
    return Case(name, args, stdout="", stderr=USAGE, exit_code=2)


NO_SIM = {"windows": "the simulated machine exists only in the Linux build"}
MONITOR_INTERFACE = "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}"
DESK_SUNSHINE = "{9c2775b7-8f1f-5d81-a00f-0c232fbf5e01}"
# The desk monitor's streaming-host id when its monitor details (EDID, instance id) are not found.
DESK_SUNSHINE_WITHOUT_EDID = "{64937d9f-6081-53c5-afe1-27939162384a}"
DESK_LINE = (
    "id=\\\\?\\DISPLAY#ADN2701#5&2f0a3c71&0&UID4352" + MONITOR_INTERFACE +
    "\tname=Arden Q27\tdevice=\\\\.\\DISPLAY1\tconnector=1"
    "\tsunshine={9c2775b7-8f1f-5d81-a00f-0c232fbf5e01}\trect=0,0,2560,1440\tnative=2560x1440"
    "\trefresh=241500000/4028320\tprimary physical\n")
LAPTOP_LINE = (
    "id=\\\\?\\DISPLAY#LPX1403#4&1b9e6d2a&0&UID8388688" + MONITOR_INTERFACE +
    "\tname=14.0-inch display\tdevice=\\\\.\\DISPLAY2\tconnector=0"
    "\tsunshine={a23eaa8e-db8c-58e3-8935-5666d8d1fe4d}\trect=2560,0,2880,1800"
    "\tnative=2880x1800\trefresh=655200000/5460000\tphysical\n")
# machines/varied.json: a display turned by 90 degrees left of the primary, and a primary
# without EDID or friendly name at 60000/1001 Hz.
VARIED_LINES = (
    "id=\\\\?\\DISPLAY#SDE2401#1&aaaa&0&UID1" + MONITOR_INTERFACE +
    "\tname=Side 24\tdevice=\\\\.\\DISPLAY2\tconnector=2"
    "\tsunshine={93d89287-145d-593e-b463-81fad51c9acb}\trect=-1440,0,1440,2560"
    "\tnative=2560x1440\trefresh=241500000/4028320\tphysical\n"
    "id=\\\\?\\DISPLAY#TVX0001#1&bbbb&0&UID2" + MONITOR_INTERFACE +
    "\tname=\\\\.\\DISPLAY1\tdevice=\\\\.\\DISPLAY1\tconnector=0"
    "\tsunshine={7f017463-ecd8-54f3-9461-b3e69bdf7d75}\trect=0,0,1920,1080"
    "\tnative=1920x1080\trefresh=60000/1001\tprimary physical\n")
LIST_LINE = re.compile(
    r"id=[^\t\n]+\tname=[^\t\n]+\tdevice=\\\\\.\\DISPLAY\d+\tconnector=\d+"
    r"\tsunshine=(-|\{[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\})"
    r"\trect=-?\d+,-?\d+,\d+,\d+\tnative=\d+x\d+\trefresh=\d+/\d+\t(primary )?(physical|virtual)")


def use_machine(name):
    return lambda ctx: simctl(ctx, "reset", os.path.join(MACHINES, name))


def simctl(ctx, *args):
    subprocess.run([ctx.simctl, *args], env=ctx.env, check=True, capture_output=True)


def set_knobs(**knobs):
    def setup(ctx):
        for name, value in knobs.items():
            simctl(ctx, "set", name.replace("__", "."), str(value))
    return setup


def well_formed_lines(ctx, out, err):
    lines = out.splitlines()
    problems = [] if lines else ["no display listed"]
    problems += [f"malformed line: {line!r}" for line in lines if not LIST_LINE.fullmatch(line)]
    if sum("\tprimary " in line for line in lines) > 1:
        problems.append("more than one primary display")
    return problems


def readers_never_see_a_torn_machine(ctx, out, err):
    """Two `vorn list` loops run while vorn_simctl unplugs and plugs a monitor: every listing
    is the whole of one state, and no reader ever meets a half-written machine. The monitor
    details are a call of their own, as on Windows: an unplug between the path query and that
    call gives the desk row without its details, which is a consistent answer of each call."""
    both, laptop_only = DESK_LINE + LAPTOP_LINE, LAPTOP_LINE
    details_missed = DESK_LINE.replace(DESK_SUNSHINE, DESK_SUNSHINE_WITHOUT_EDID) + LAPTOP_LINE
    readers = [subprocess.Popen(
        ["sh", "-c", f'for i in $(seq 40); do "{ctx.program}" list; echo ---; done'],
        env=ctx.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE) for _ in range(2)]
    for i in range(40):
        simctl(ctx, "unplug" if i % 2 == 0 else "plug", "desk")
    problems = []
    for reader in readers:
        listing, errors = reader.communicate(timeout=60)
        if errors:
            problems.append(f"reader error output: {errors.decode()!r}")
        for block in listing.decode().split("---\n")[:-1]:
            if block not in (both, laptop_only, details_missed):
                problems.append(f"torn listing: {block!r}")
    return problems


CASES = [
    Case("version", ["--version"], stdout="vorn 2.0.2\n"),
    usage_case("no command word", []),
    usage_case("unknown command word", ["frobnicate"]),
    usage_case("command word in other letter case", ["MAP"]),
    usage_case("version with an extra argument", ["--version", "x"]),
    usage_case("list with an extra argument", ["list", "x"]),
    usage_case("shutdown with an extra argument", ["shutdown", "x"]),
    usage_case("ui with an extra argument", ["ui", "x"]),
    usage_case("plan without a subcommand", ["plan"]),
    usage_case("plan with an unknown subcommand", ["plan", "check", "plan.json"]),
    Case("plan validate without a file", ["plan", "validate"],
         stderr='Error: "plan validate requires a JSON file"\n', exit_code=1),
    usage_case("plan validate with an extra argument", ["plan", "validate", "plan.json", "x"]),
    Case("plan validate on a good plan", ["plan", "validate", plan_file(GOOD_PLAN)],
         stdout="valid_groups=2\n"),
    Case("plan validate on a plan file with a non-ASCII name",
         ["plan", "validate", plan_file(GOOD_PLAN, "pl\u00e4n-\u6f22.json")],
         stdout="valid_groups=2\n"),
    Case("plan validate on a plan that fails validation",
         ["plan", "validate", plan_file(DUPLICATE_TARGET_PLAN)],
         stderr='Error: MappingError { stage: "plan", group_id: Some(1), message: "a physical '
                'target may only belong to one mapping group", cleanup_incomplete: false, '
                'retryable: false }\n',
         exit_code=1),
    # The log gets the reader's display form, standard error its debug form.
    Case("plan validate on a plan the reader refuses",
         ["plan", "validate", plan_file('{"groups": [\n  {"id": 1}\n]}\n')],
         stderr='Error: Error("missing field `mode`", line: 2, column: 11)\n', exit_code=1,
         check=lambda ctx, out, err: check_logged_error(
             ctx, "missing field `mode` at line 2 column 11")),
    Case("plan validate on a missing file",
         ["plan", "validate", lambda ctx: program_path(os.path.join(ctx.root, "none.json"),
                                                       ctx.system)],
         stderr=lambda ctx: 'Error: Os { code: 2, kind: NotFound, message: "%s" }\n'
                            % MISSING_FILE_TEXT[ctx.system],
         exit_code=1),
    Case("plan run without a file", ["plan", "run"],
         stderr='Error: "plan run requires a JSON file"\n', exit_code=1),
    usage_case("plan run with an option it does not take", ["plan", "run", "plan.json", "--target", "x"]),
    usage_case("plan run with a repeated hold time",
               ["plan", "run", "plan.json", "--hold-ms", "1", "--hold-ms", "2"]),
    Case("plan run with a hold option but no value", ["plan", "run", "plan.json", "--hold-ms"],
         stderr='Error: "--hold-ms requires a value"\n', exit_code=1),
    Case("plan run with a negative hold time", ["plan", "run", "plan.json", "--hold-ms", "-1"],
         stderr="Error: ParseIntError { kind: InvalidDigit }\n", exit_code=1),
    Case("list on a fresh root shows the default machine", ["list"],
         stdout=DESK_LINE + LAPTOP_LINE, skip=NO_SIM),
    Case("list prints every display of the machine file", ["list"], stdout=VARIED_LINES,
         setup=use_machine("varied.json"), skip=NO_SIM),
    Case("list leaves out an unplugged monitor", ["list"], stdout=LAPTOP_LINE,
         setup=lambda ctx: simctl(ctx, "unplug", "desk"), skip=NO_SIM),
    Case("list prints well-formed lines for the active displays", ["list"], stdout=None,
         check=well_formed_lines),
    Case("list fails with the last of five transient failures", ["list"],
         stderr='Error: Failure("QueryDisplayConfig failed with Win32 error 1168")\n',
         exit_code=1, setup=set_knobs(fail__QueryDisplayConfig=1168), skip=NO_SIM),
    Case("list readers never see a torn machine", ["list"], stdout=DESK_LINE + LAPTOP_LINE,
         check=readers_never_see_a_torn_machine, skip=NO_SIM, timeout=120),
]


# --- The diagnostics log left by a run -------------------------------------------------------

import datetime  # noqa: E402
import json  # noqa: E402
import os  # noqa: E402
import re  # noqa: E402

KEYS = ["time", "local_time", "level", "module", "stage", "mapping_session_id", "message"]
APPDATA_UNAVAILABLE = ("warning: diagnostics initialization failed: LOCALAPPDATA is unavailable; "
                       "cannot locate the VORN log directory\n")
# Three hours east of UTC, with no summer time; Wine takes the zone from TZ as well.
TZ_EAST_3 = "XYZ-3"


def log_records(ctx):
    path = os.path.join(ctx.appdata, "VORN", "logs", "vorn.log")
    with open(path, "rb") as f:
        data = f.read()
    problems = []
    if not data.endswith(b"\n") or b"\r" in data:
        problems.append(f"log lines must end in a bare line feed: {data!r}")
    records = []
    for line in data.decode("utf-8").splitlines():
        if line != json.dumps(json.loads(line), ensure_ascii=False, separators=(",", ":")):
            problems.append(f"not compact JSON: {line}")
        records.append(json.loads(line, object_pairs_hook=lambda pairs: pairs))
    return [dict(r) for r in records], [[k for k, _ in r] for r in records], problems


def expected_local_time(ms):
    moment = datetime.datetime.fromtimestamp(ms // 1000, datetime.timezone.utc)
    moment += datetime.timedelta(hours=3)
    return moment.strftime("%Y-%m-%d %H:%M:%S.") + f"{ms % 1000:03d}"


def check_startup_records(ctx, out, err):
    records, keys, problems = log_records(ctx)
    if len(records) != 2:
        return problems + [f"expected the build and start-up records, got {records}"]
    build, started = records
    for r, k in zip(records, keys):
        if k != KEYS:
            problems.append(f"keys {k}")
        if r["local_time"] != expected_local_time(r["time"]):
            problems.append(f"local_time {r['local_time']} for time {r['time']}")
    pattern = r"pid=\d+ version=2\.0\.2 build=1794246427 executable=.*vorn(\.exe)?"
    if (build["level"], build["module"], build["stage"], build["mapping_session_id"]) != \
            ("INFO", "process", "build", "-") or not re.fullmatch(pattern, build["message"]):
        problems.append(f"build record {build}")
    if [started[k] for k in KEYS[2:]] != ["INFO", "cli", "startup", "-", "VORN CLI started"]:
        problems.append(f"start-up record {started}")
    return problems


def check_failure_logged_once(ctx, out, err):
    # Whatever the command's message, the log holds it once as cli/command, and standard error
    # ends with its debug text.
    records, _, problems = log_records(ctx)
    errors = [r for r in records if r["level"] == "ERROR"]
    if len(errors) != 1 or (errors[0]["module"], errors[0]["stage"]) != ("cli", "command"):
        return problems + [f"error records {errors}"]
    quoted = json.dumps(errors[0]["message"], ensure_ascii=False)
    if err != f"Error: {quoted}\n":
        problems.append(f"stderr {err!r} does not end with the logged message")
    return problems


CASES += [
    Case("version leaves the build and start-up records", ["--version"],
         stdout="vorn 2.0.2\n", env={"TZ": TZ_EAST_3}, check=check_startup_records),
    Case("without LOCALAPPDATA the warning comes first and the version still prints",
         ["--version"], stdout="vorn 2.0.2\n", stderr=APPDATA_UNAVAILABLE,
         env={"LOCALAPPDATA": None}),
    Case("with an empty LOCALAPPDATA the warning comes first", ["--version"],
         stdout="vorn 2.0.2\n", stderr=APPDATA_UNAVAILABLE, env={"LOCALAPPDATA": ""}),
    Case("a failed command is logged once as cli/command", ["map", "--hold-ms"], stderr=None,
         exit_code=1, check=check_failure_logged_once),
    Case("without a log a failed command's error also goes to standard error",
         ["map", "--hold-ms"], stderr=None, exit_code=1, env={"LOCALAPPDATA": None},
         check=lambda ctx, out, err: check_unlogged_failure(err)),
    Case("usage adds no record to the log", ["frobnicate"], stderr=USAGE, exit_code=2,
         check=lambda ctx, out, err: check_only_startup_logged(ctx)),
]


def check_logged_error(ctx, message):
    records, _, problems = log_records(ctx)
    errors = [(r["module"], r["stage"], r["message"]) for r in records if r["level"] == "ERROR"]
    if errors != [("cli", "command", message)]:
        problems.append(f"error records {errors}")
    return problems


def check_only_startup_logged(ctx):
    records, _, problems = log_records(ctx)
    origins = [(r["module"], r["stage"]) for r in records]
    if origins != [("process", "build"), ("cli", "startup")]:
        problems.append(f"records {records}")
    return problems


def check_unlogged_failure(err):
    lines = err.splitlines(keepends=True)
    if len(lines) != 3 or lines[0] != APPDATA_UNAVAILABLE:
        return [f"stderr {err!r}"]
    match = re.fullmatch(r"VORN error \[cli:command session=-\]: (.*)\n", lines[1])
    if not match or lines[2] != f"Error: {json.dumps(match.group(1), ensure_ascii=False)}\n":
        return [f"stderr {err!r}"]
    return []


# --- Signals to the UI host and the UI launch broker ----------------------------------------

import queue  # noqa: E402
import stat  # noqa: E402
import threading  # noqa: E402
import time  # noqa: E402

ELEVATED = {"VORN_SIM_ELEVATED": "1"}
NOT_ELEVATED = {"VORN_SIM_ELEVATED": None}
SIM_SHELL = {"windows": "Wine runs every process elevated; the task program is the simulated "
                        "shell's"}
NOT_READY = ('Error: LaunchError("The elevated VORN tray did not become ready. Repair or '
             'reinstall VORN, then try again.")\n')


class StandIn:
    """tray_host_stand_in running beside the case (see tests/tray_host): started, and ready,
    before the program runs; ended when the case ends."""

    def __init__(self, ctx, args, env):
        full_env = dict(ctx.env)
        for key, value in env.items():
            if value is None:
                full_env.pop(key, None)
            else:
                full_env[key] = value
        self.proc = subprocess.Popen(ctx.runner + [ctx.stand_in, *args], env=full_env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        ctx.cleanups.append(self.end)

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.decode().rstrip("\r\n"))
        self.lines.put(None)

    def next_line(self, timeout=10):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return "(no line within %ss)" % timeout

    def end(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(timeout=30)


def with_stand_in(*args, env=None, expect="ready"):
    def setup(ctx):
        ctx.stand_in_process = StandIn(ctx, list(args), env or {})
        line = ctx.stand_in_process.next_line()
        if line != expect:
            raise RuntimeError(f"stand-in said {line!r}, expected {expect!r}")
    return setup


def stand_in_then(*lines, exit_code=None):
    """The stand-in's further lines are exactly `lines` (with no other within a short while),
    and it ends with `exit_code` when one is given."""
    def check(ctx, out, err):
        host = ctx.stand_in_process
        said = [host.next_line() for _ in lines]
        if said != list(lines):
            return [f"stand-in said {said}, expected {list(lines)}"]
        if exit_code is None:
            extra = host.next_line(timeout=0.5)
            return [] if extra.startswith("(no line") else [f"stand-in also said {extra!r}"]
        try:
            code = host.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            return ["stand-in did not end"]
        return [] if code == exit_code else [f"stand-in ended with {code}"]
    return check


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
    return setup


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


LOOP_ONLY = "VornStandInLoop"  # a class the broker does not look for: a host without a window

CASES += [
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
                                  ">{root}/tray.out &"),
         check=handed_to_started_tray, skip=SIM_SHELL),
]


# --- vorn config ----------------------------------------------------------------------------

DEFAULT_CONFIG = {"version": 2, "groups": [{"id": 0, "route": {"kind": "mirror"}}],
                  "selected_group_id": 0}
DEFAULT_CONFIG_TEXT = json.dumps(DEFAULT_CONFIG, indent=2) + "\n"
DESK_ID = ("\\\\?\\DISPLAY#ADN2701#5&2f0a3c71&0&UID4352" + MONITOR_INTERFACE)


def store_file(ctx):
    return os.path.join(ctx.appdata, "VORN", "config-profiles-v1.json")


def with_store(active, *profiles):
    """A profile store holding (id, revision) profiles with the default configuration."""
    def setup(ctx):
        os.makedirs(os.path.dirname(store_file(ctx)), exist_ok=True)
        with open(store_file(ctx), "w") as f:
            json.dump({"version": 1, "active_profile": active, "launch_intro_disabled": False,
                       "auto_map_on_login": False,
                       "profiles": [{"id": i, "revision": r, "config": DEFAULT_CONFIG}
                                    for i, r in profiles]}, f)
    return setup


def both(*setups):
    def setup(ctx):
        for s in setups:
            s(ctx)
    return setup


def stored_profiles(*expected):
    """The store afterwards: its (id, revision) profiles and active id."""
    *profiles, active = expected

    def check(ctx, out, err):
        with open(store_file(ctx)) as f:
            store = json.load(f)
        got = [(p["id"], p["revision"]) for p in store["profiles"]]
        if got != list(profiles) or store["active_profile"] != active:
            return [f"store holds {got} with {store['active_profile']} active"]
        return []
    return check


def config_file(name):
    def setup(ctx):
        with open(os.path.join(ctx.root, name), "w") as f:
            json.dump(DEFAULT_CONFIG, f)
    return setup


def in_root(name):
    return lambda ctx: program_path(os.path.join(ctx.root, name), ctx.system)


def store_in_other_forms(ctx):
    # The store through a detour, and (on Windows) in capitals: the same file either way.
    detour = os.path.join(ctx.appdata, "VORN", "..", "VORN", "config-profiles-v1.json")
    return program_path(detour, ctx.system).upper() if ctx.system == "windows" else detour


def file_text_is(name, text):
    def check(ctx, out, err):
        with open(os.path.join(ctx.root, name)) as f:
            got = f.read()
        return [] if got == text else [f"{name} holds {got!r}"]
    return check


def ambiguous_machine(ctx):
    with open(os.path.join(MACHINES, "varied.json")) as f:
        machine = json.load(f)
    machine["monitors"][1]["device_path"] = machine["monitors"][0]["device_path"].lower()
    path = os.path.join(ctx.root, "ambiguous.json")
    with open(path, "w") as f:
        json.dump(machine, f)
    simctl(ctx, "reset", path)


def error(text):
    return f"Error: {text}\n"


LISTENING = with_stand_in("--listen", "--class", LOOP_ONLY)
TWO = with_store("default", ("default", 1), ("Work", 1))
THREE = with_store("default", ("default", 1), ("Work", 1), ("home", 4))

CASES += [
    usage_case("config without a subcommand", ["config"]),
    usage_case("config subcommand in other letter case", ["config", "LIST"]),
    Case("config without a data folder fails before reading the subcommand", ["config", "LIST"],
         stderr=APPDATA_UNAVAILABLE + "VORN error [cli:command session=-]: LOCALAPPDATA is not "
         "available\n" + error('ConfigError("LOCALAPPDATA is not available")'), exit_code=1,
         env={"LOCALAPPDATA": None}),
    Case("config path", ["config", "path"],
         stdout=lambda ctx: program_path(store_file(ctx), ctx.system) + "\n"),
    Case("config list on a fresh store", ["config", "list"],
         stdout='[\n  {\n    "active": true,\n    "id": "default",\n    "revision": 1\n  }\n]\n'),
    Case("config list marks no row active when the active id differs in case", ["config", "list"],
         stdout='[\n  {\n    "active": false,\n    "id": "default",\n    "revision": 1\n  }\n]\n',
         setup=with_store("DEFAULT", ("default", 1))),
    Case("config show prints the active configuration", ["config", "show"],
         stdout=DEFAULT_CONFIG_TEXT),
    Case("config show prints a named profile", ["config", "show", "WORK"],
         stdout=DEFAULT_CONFIG_TEXT, setup=TWO),
    usage_case("config show with two profiles", ["config", "show", "a", "b"]),
    Case("config save needs a profile id", ["config", "save"],
         stderr=error('"config save requires a profile id"'), exit_code=1),
    Case("config save into an existing profile in other case keeps its id", ["config", "save", "work"],
         stdout="saved=Work revision=2\n", setup=TWO,
         check=stored_profiles(("default", 1), ("Work", 2), "default")),
    Case("config save beyond three profiles", ["config", "save", "fourth"],
         stderr=error('ConfigError("cannot create config profile fourth; the 3-profile limit is '
                      'reached")'), exit_code=1, setup=THREE,
         check=stored_profiles(("default", 1), ("Work", 1), ("home", 4), "default")),
    Case("config activate with no UI running", ["config", "activate", "WORK"],
         stdout="active=Work revision=1 reload=not-running\n", setup=TWO,
         check=stored_profiles(("default", 1), ("Work", 1), "Work")),
    Case("config activate signals the running UI to reload", ["config", "activate", "Work"],
         stdout="active=Work revision=1 reload=signaled\n", setup=both(TWO, LISTENING),
         check=stand_in_then("reload")),
    Case("config reload with no UI running", ["config", "reload"], stdout="reload=not-running\n"),
    Case("config reload signals the running UI", ["config", "reload"],
         stdout="reload=signaled\n", setup=LISTENING, check=stand_in_then("reload")),
    usage_case("config reload with an argument", ["config", "reload", "x"]),
    Case("config delete repeats the id as typed", ["config", "delete", "WORK"],
         stdout="deleted=WORK\n", setup=TWO, check=stored_profiles(("default", 1), "default")),
    Case("config delete refuses the active profile", ["config", "delete", "Default"],
         stderr=error('ConfigError("cannot delete active config profile default")'),
         exit_code=1, setup=TWO),
    Case("config import of a new inactive profile does not signal",
         ["config", "import", "extra", in_root("in.json")], stdout="imported=extra revision=1\n",
         setup=config_file("in.json"),
         check=stored_profiles(("default", 1), ("extra", 1), "default")),
    Case("config import over an existing profile needs --replace",
         ["config", "import", "work", in_root("in.json")],
         stderr=error('ConfigError("config profile Work already exists; use --replace to '
                      'overwrite it")'), exit_code=1, setup=both(TWO, config_file("in.json"))),
    Case("config import with --activate twice replaces and activates",
         ["config", "import", "work", in_root("in.json"), "--activate", "--replace", "--activate"],
         stdout="imported=Work revision=2 reload=not-running\n",
         setup=both(TWO, config_file("in.json")),
         check=stored_profiles(("default", 1), ("Work", 2), "Work")),
    Case("config import into the active profile signals the running UI",
         ["config", "import", "default", in_root("in.json"), "--replace"],
         stdout="imported=default revision=2 reload=signaled\n",
         setup=both(config_file("in.json"), LISTENING), check=stand_in_then("reload")),
    usage_case("config import with --force", ["config", "import", "a", "f.json", "--force"]),
    Case("config import needs a file", ["config", "import", "a"],
         stderr=error('"config import requires a JSON file path"'), exit_code=1),
    Case("config export writes a new file", ["config", "export", "default", in_root("out.json")],
         stdout=lambda ctx: f"exported=default path={in_root('out.json')(ctx)}\n",
         check=file_text_is("out.json", DEFAULT_CONFIG_TEXT)),
    Case("config export refuses an existing file without --force",
         ["config", "export", "default", in_root("in.json")],
         stderr=lambda ctx: error(json.dumps(f"refusing to overwrite {in_root('in.json')(ctx)}; "
                                             "pass --force to replace it")),
         exit_code=1, setup=config_file("in.json")),
    Case("config export with --force replaces the file",
         ["config", "export", "default", in_root("in.json"), "--force"],
         stdout=lambda ctx: f"exported=default path={in_root('in.json')(ctx)}\n",
         setup=config_file("in.json"), check=file_text_is("in.json", DEFAULT_CONFIG_TEXT)),
    Case("config export refuses the profile store in another form, even with --force",
         ["config", "export", "default", store_in_other_forms, "--force"],
         stderr=error('"refusing to export over the config profile store"'), exit_code=1,
         setup=with_store("default", ("default", 1))),
    usage_case("config export with another option", ["config", "export", "a", "f", "--replace"]),
    Case("config set-target keeps the id as typed", ["config", "set-target", DESK_ID.lower()],
         stdout="saved=default revision=2 reload=not-running\n", skip=NO_SIM,
         check=lambda ctx, out, err: [] if DESK_ID.lower() in open(store_file(ctx)).read()
         .replace("\\\\", "\\") else ["the id as typed is not stored"]),
    Case("config set-target of a display that is not there", ["config", "set-target", "nope"],
         stderr=error('"active physical display id not found: nope"'), exit_code=1),
    Case("config set-target of an id two displays share in other case",
         ["config", "set-target", "\\\\?\\display#sde2401#1&AAAA&0&uid1" + MONITOR_INTERFACE],
         stderr=error(json.dumps("display id is ambiguous: \\\\?\\display#sde2401#1&AAAA&0&uid1"
                                 + MONITOR_INTERFACE)), exit_code=1,
         setup=ambiguous_machine, skip=NO_SIM),
    Case("config clear-target", ["config", "clear-target"],
         stdout="saved=default revision=2 reload=not-running\n"),
    Case("config reset signals the running UI", ["config", "reset"],
         stdout="reset=default revision=2 reload=signaled\n", setup=LISTENING,
         check=stand_in_then("reload")),
]
# --- The tray program ----------------------------------------------------------------------

TRAY_UI = {**ELEVATED, "QT_QPA_PLATFORM": "offscreen"}
REAL_BOX = {"windows": "the box is real under Wine and waits for a click"}
SIMULATED_BOX = {"linux": "the simulated shell records the box; its case runs above"}


def read_real_box(ctx):
    """Starts the box reader beside the case; it prints the box's text and closes it."""
    ctx.box_reader_process = subprocess.Popen(ctx.runner + [ctx.box_reader], env=ctx.env,
                                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    ctx.cleanups.append(ctx.box_reader_process.kill)


def real_box_showed(text):
    def check(ctx, out, err):
        try:
            shown, _ = ctx.box_reader_process.communicate(timeout=40)
        except subprocess.TimeoutExpired:
            return ["the box reader did not end"]
        if ctx.box_reader_process.returncode != 0:
            return ["no box with the caption VORN appeared"]
        shown = shown.decode("utf-8", "replace").strip()
        return [] if shown == text else [f"the box said {shown!r}, expected {text!r}"]
    return check


def tray_start_logged_then_claimed_again(ctx, out, err):
    """The start and stop records in order; then a second tray can claim the host again."""
    problems = hosted_until_shutdown(ctx, out, err)
    stages = logged_stages(ctx)
    start = ("INFO", "tray", "process-start")
    if start not in stages or stages.index(start) > stages.index(("INFO", "tray",
                                                                   "event-loop-start")):
        problems.append(f"no process-start record before event-loop-start in {stages}")
    again = subprocess.Popen(ctx.runner + program_command(ctx, ctx.tray, ["--background"]),
                             env=ctx.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    while (logged_stages(ctx).count(("INFO", "tray", "event-loop-start")) < 2 and
           time.monotonic() < deadline and again.poll() is None):
        time.sleep(0.1)
    subprocess.run(ctx.runner + [ctx.program, "shutdown"], env=ctx.env, capture_output=True,
                   timeout=30)
    try:
        if again.wait(timeout=30) != 0:
            problems.append(f"the second tray ended with {again.returncode}")
    except subprocess.TimeoutExpired:
        again.kill()
        problems.append("the second tray did not end after vorn shutdown")
    if logged_stages(ctx).count(("INFO", "tray", "event-loop-stop")) != 2:
        problems.append("the second tray did not host the UI")
    return problems


QUICK_ACCESS_TITLE = "VORN Quick Access"


def capture_shown_window(ctx):
    """Waits (10 s at most) for the quick-access window on the X display, keeps its geometry
    and window-manager hints, and the screen as artifacts/vorn_tray_open.png."""
    from screen_png import grab_screen_png
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not getattr(ctx, "window_line", None):
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=ctx.env, capture_output=True,
                              text=True).stdout
        lines = [line for line in tree.splitlines() if f'"{QUICK_ACCESS_TITLE}"' in line]
        ctx.window_line = lines[0] if lines else None
        time.sleep(0.1)
    ctx.window_hints = subprocess.run(["xprop", "-name", QUICK_ACCESS_TITLE, "_MOTIF_WM_HINTS"],
                                      env=ctx.env, capture_output=True, text=True).stdout
    time.sleep(0.5)  # the first frame
    os.makedirs(ctx.artifacts, exist_ok=True)
    ctx.screenshot = os.path.join(ctx.artifacts, "vorn_tray_open.png")
    grab_screen_png(ctx.screenshot)


def shown_undecorated(ctx, out, err):
    problems = hosted_until_shutdown(ctx, out, err)
    line = getattr(ctx, "window_line", None)
    if not line or " 384x544+" not in line:
        problems.append(f"no 384 x 544 window named {QUICK_ACCESS_TITLE!r}: {line!r}")
    # Motif hints: flags, functions, decorations; the decorations flag (2) with none given.
    hints = re.findall(r"0x[0-9a-f]+", getattr(ctx, "window_hints", ""))
    if len(hints) < 3 or int(hints[0], 16) & 2 == 0 or int(hints[2], 16) != 0:
        problems.append(f"the window may be decorated: {ctx.window_hints!r}")
    if not os.path.getsize(ctx.screenshot):
        problems.append("no screenshot")
    return problems


def startup_error_shown(message):
    """One Error tray/startup record and one recorded box, both with the message."""
    text = "VORN could not start.\n\n" + message

    def check(ctx, out, err):
        records, _, problems = log_records(ctx)
        errors = [r for r in records if r["level"] == "ERROR"]
        wanted = [("tray", "startup", message)]
        if [(r["module"], r["stage"], r["message"]) for r in errors] != wanted:
            problems.append(f"error records {errors}, expected {wanted}")
        with open(os.path.join(ctx.sim_root, "shell-requests.log"), encoding="utf-8") as f:
            boxes = f.read()
        escaped = text.replace("\\", "\\\\").replace("\n", "\\n")
        if boxes != f"message-box\tVORN\t{escaped}\tMB_ICONERROR\n":
            problems.append(f"shell requests {boxes!r}")
        return problems
    return check


def tray_argument_case(args, offending):
    message = "unsupported VORN tray argument: " + offending
    return Case(f"tray {' '.join(args)} is refused naming {offending}", args, tray=True,
                env=TRAY_UI, stderr=f"VORN could not start.\n\n{message}\n", exit_code=1,
                check=startup_error_shown(message), skip=REAL_BOX)


def unreadable_overrides(ctx):
    os.makedirs(os.path.join(ctx.appdata, "VORN", "display-overrides-v1.json"))


def overrides_unreadable_message(ctx):
    path = os.path.join(ctx.appdata, "VORN", "display-overrides-v1.json")
    return f"could not read {path}: Is a directory (os error 21)"


CASES += [
    Case("tray --background hosts the UI until vorn shutdown and frees the host", ["--background"],
         tray=True, env=TRAY_UI, stderr=None, setup=shut_down_once_hosting,
         check=tray_start_logged_then_claimed_again, timeout=90),
    tray_argument_case(["--Open"], "--Open"),
    tray_argument_case(["-open"], "-open"),
    tray_argument_case(["background"], "background"),
    tray_argument_case(["--open", "--background"], "--background"),
    tray_argument_case(["--background", "--background"], "--background"),
    Case("tray --open shows the window without decoration on X", ["--open"], tray=True,
         env={**ELEVATED, "QT_QPA_PLATFORM": "xcb"}, stderr=None,
         setup=lambda ctx: shut_down_once_hosting(ctx, capture_shown_window),
         check=shown_undecorated, skip={"windows": "the windowless build has no window"}),
    Case("tray with an unsupported argument shows the real box", ["--Open"], tray=True,
         env=TRAY_UI, stderr=None, exit_code=1, setup=read_real_box,
         check=real_box_showed("VORN could not start.\\n\\nunsupported VORN tray argument: "
                               "--Open"), skip=SIMULATED_BOX, timeout=60),
    Case("tray start with an override file that cannot be read shows the error", ["--background"],
         tray=True, env=TRAY_UI, stderr=None, exit_code=1, setup=unreadable_overrides,
         check=lambda ctx, out, err: startup_error_shown(overrides_unreadable_message(ctx))(
             ctx, out, err), skip=REAL_BOX),
]

from mapping_session_cases import MAPPING_CASES  # noqa: E402

CASES += MAPPING_CASES
