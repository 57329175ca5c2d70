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
    usage_case("plan without a subcommand", ["plan"]),
    usage_case("plan with an unknown subcommand", ["plan", "check", "plan.json"]),
    Case("plan validate without a file", ["plan", "validate"],
         stderr='Error: "plan validate requires a JSON file"\n', exit_code=1),
    usage_case("plan validate with an extra argument", ["plan", "validate", "plan.json", "x"]),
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
