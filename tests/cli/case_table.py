"""What every family of whole-program cases shares: the case and its context, paths as the
program sees them, the simulated machine's displays and the diagnostics log."""
import json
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
    headless: Optional[str] = None  # vorn_headless_controller of the build
    mirror_reference: Optional[str] = None  # mirror_reference of the Linux build
    cleanups: list = field(default_factory=list)  # run when the case ends, newest first
    elapsed: float = 0.0  # seconds the program ran
    wine_client_error: Optional[re.Match] = None  # Wine's own error line, on Windows


Text = Union[None, str, Callable[[Context], str]]


@dataclass
class Case:
    name: str
    args: list
    stdout: Text = ""
    stderr: Text = ""
    exit_code: int = 0
    stdin: str = ""
    env: dict = field(default_factory=dict)  # None removes; a callable gets the system
    setup: Optional[Callable[[Context], None]] = None
    check: Optional[Callable[[Context, str, str], list]] = None
    skip: dict = field(default_factory=dict)
    timeout: float = 60
    in_root: bool = False  # run in the case's folder, for relative file names
    tray: bool = False  # runs vorn_tray instead of vorn
    frame_rates: bool = False  # keep the renderer's "fps=" lines in stdout
    # The case measures how fast the machine draws: it runs alone, and not in the sanitizer
    # builds, which are several times slower by design.
    measures_speed: bool = False
    # Runs the case itself and returns its problems; the comparisons above are then not made.
    drive: Optional[Callable[[Context], list]] = None


# While a session holds, the renderer reports its frame rate once a second of real time:
# how many such lines a run prints depends on the machine's speed, not on the program.
FRAME_RATE_LINE = re.compile(r"(group=\d+ )?fps=\d+\n")


def without_frame_rates(text):
    return "".join(line for line in text.splitlines(keepends=True)
                   if not FRAME_RATE_LINE.fullmatch(line))


def hosts_qt(case):
    """Whether the case starts the Qt user interface: those cases choose its platform."""
    return "QT_QPA_PLATFORM" in case.env


def case_env(case, system):
    """The case's environment for one build: a callable value is asked with the system."""
    return {k: v(system) if callable(v) else v for k, v in case.env.items()}


def program_command(ctx, program, args, env=None):
    """The command that runs `program` with `env` (the case's, for its build), without the
    runner."""
    if not ctx.launcher:
        return [program] + args
    # Inside Wine the variables only arrive when set by a Windows process.
    wanted = {"LOCALAPPDATA": program_path(ctx.appdata, ctx.system), **(env or {})}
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
DESK_ID = "\\\\?\\DISPLAY#ADN2701#5&2f0a3c71&0&UID4352" + MONITOR_INTERFACE
LAPTOP_ID = "\\\\?\\DISPLAY#LPX1403#4&1b9e6d2a&0&UID8388688" + MONITOR_INTERFACE


def use_machine(name):
    return lambda ctx: simctl(ctx, "reset", os.path.join(MACHINES, name))


def simctl(ctx, *args):
    subprocess.run([ctx.simctl, *args], env=ctx.env, check=True, capture_output=True)


def set_knobs(**knobs):
    def setup(ctx):
        for name, value in knobs.items():
            simctl(ctx, "set", name.replace("__", "."), str(value))
    return setup


APPDATA_UNAVAILABLE = ("warning: diagnostics initialization failed: LOCALAPPDATA is unavailable; "
                       "cannot locate the VORN log directory\n")
# No local application-data folder: on Linux its XDG counterpart is gone too (Wine keeps HOME).
NO_APPDATA = {"LOCALAPPDATA": None, "XDG_DATA_HOME": None,
              "HOME": lambda system: None if system == "linux" else os.environ.get("HOME")}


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


def check_logged_error(ctx, message):
    records, _, problems = log_records(ctx)
    errors = [(r["module"], r["stage"], r["message"]) for r in records if r["level"] == "ERROR"]
    if errors != [("cli", "command", message)]:
        problems.append(f"error records {errors}")
    return problems


def error(text):
    return f"Error: {text}\n"
