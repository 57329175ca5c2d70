"""The table of whole-program cases. One case serves both builds; `skip` says why a build
cannot run it."""
from dataclasses import dataclass, field
from typing import Callable, Optional, Union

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


def usage_case(name, args):
    return Case(name, args, stdout="", stderr=USAGE, exit_code=2)


CASES = [
    Case("version", ["--version"], stdout="vorn 2.0.2\n"),
    usage_case("no command word", []),
    usage_case("unknown command word", ["frobnicate"]),
    usage_case("command word in other letter case", ["MAP"]),
    usage_case("version with an extra argument", ["--version", "x"]),
    usage_case("list with an extra argument", ["list", "x"]),
    usage_case("shutdown with an extra argument", ["shutdown", "x"]),
    usage_case("ui with an extra argument", ["ui", "x"]),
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
