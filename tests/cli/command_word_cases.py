"""The version and the command words: an unknown or malformed command line prints the usage."""
from case_table import Case, usage_case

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
