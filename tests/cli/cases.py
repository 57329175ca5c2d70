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


from mapping_session_cases import MAPPING_CASES  # noqa: E402

CASES += MAPPING_CASES
