"""The table of whole-program cases. One case serves both builds; `skip` says why a build
cannot run it."""
import os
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


def program_path(path, system):
    """A host path as the program under test sees it: Wine maps the Unix root to drive Z:."""
    if system == "windows":
        return "Z:" + path.replace("/", "\\")
    return path


def plan_file(text):
    """Writes `text` as plan.json in the case's folder and returns its path for the program."""
    def write(ctx):
        path = os.path.join(ctx.root, "plan.json")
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
    Case("plan validate on a plan that fails validation",
         ["plan", "validate", plan_file(DUPLICATE_TARGET_PLAN)],
         stderr='Error: MappingError { stage: "plan", group_id: Some(1), message: "a physical '
                'target may only belong to one mapping group", cleanup_incomplete: false, '
                'retryable: false }\n',
         exit_code=1),
    Case("plan validate on a plan the reader refuses",
         ["plan", "validate", plan_file('{"groups": [\n  {"id": 1}\n]}\n')],
         stderr='Error: Error("missing field `mode`", line: 2, column: 11)\n', exit_code=1),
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
]
