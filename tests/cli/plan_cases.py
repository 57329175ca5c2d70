"""`vorn plan validate` and the arguments of `vorn plan run`."""
import os

from case_table import Case, check_logged_error, plan_file, program_path, usage_case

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


CASES = [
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
]
