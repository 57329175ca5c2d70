"""The diagnostics log a run leaves, and where a failed command's error goes."""
import datetime
import json
import re

from case_table import APPDATA_UNAVAILABLE, NO_APPDATA, USAGE, Case, log_records

KEYS = ["time", "local_time", "level", "module", "stage", "mapping_session_id", "message"]
# Three hours east of UTC, with no summer time; Wine takes the zone from TZ as well.
TZ_EAST_3 = "XYZ-3"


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


CASES = [
    Case("version leaves the build and start-up records", ["--version"],
         stdout="vorn 2.0.2\n", env={"TZ": TZ_EAST_3}, check=check_startup_records),
    Case("without LOCALAPPDATA the warning comes first and the version still prints",
         ["--version"], stdout="vorn 2.0.2\n", stderr=APPDATA_UNAVAILABLE,
         env=NO_APPDATA),
    Case("with an empty LOCALAPPDATA the warning comes first", ["--version"],
         stdout="vorn 2.0.2\n", stderr=APPDATA_UNAVAILABLE,
         env={**NO_APPDATA, "LOCALAPPDATA": ""}),
    Case("a failed command is logged once as cli/command", ["map", "--hold-ms"], stderr=None,
         exit_code=1, check=check_failure_logged_once),
    Case("without a log a failed command's error also goes to standard error",
         ["map", "--hold-ms"], stderr=None, exit_code=1, env=NO_APPDATA,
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
