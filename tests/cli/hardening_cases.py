"""Whole-program cases of what an attacker or a new user tries: links planted in the data
folder, files that never end, killed writers, huge hold times, broken standard input, odd plan
files and Ctrl-C."""
import json
import os
import signal
import subprocess
import time

from case_table import DESK_LINE, LAPTOP_LINE, NO_SIM, Case, log_records, plan_file, program_path
from config_cases import config_file, file_text_is, in_root
from mapping_session_cases import (DESK_ID, MIRROR_AND_STREAM_PLAN, STREAM_ONLY_PLAN,
                                   physical_rows_only, run_vorn)

LINUX_ONLY = {"windows": "Wine follows the Unix symbolic links of its drives"}
NO_DEVICES = {"windows": "Wine's drives have no Unix devices or FIFOs"}
UNIX_PIDS = {"windows": "the test's process ids are not the Windows ids Wine gives"}
KEPT = "kept\n"


def init_warning(text):
    return f"warning: diagnostics initialization failed: {text}\n"


def logs_path(ctx, *names):
    return os.path.join(ctx.appdata, "VORN", "logs", *names)


def plant_at_log(kind):
    """A file `target` holding KEPT, linked at logs/vorn.log."""
    def setup(ctx):
        os.makedirs(logs_path(ctx))
        target = os.path.join(ctx.root, "target")
        with open(target, "w") as f:
            f.write(KEPT)
        (os.symlink if kind == "symbolic" else os.link)(target, logs_path(ctx, "vorn.log"))
    return setup


def link_folder(*names):
    """Makes the folder appdata/<names> a symbolic link to an empty folder `elsewhere`."""
    def setup(ctx):
        os.makedirs(os.path.join(ctx.root, "elsewhere"))
        link = os.path.join(ctx.appdata, *names)
        os.makedirs(os.path.dirname(link), exist_ok=True)
        os.symlink(os.path.join(ctx.root, "elsewhere"), link)
    return setup


def target_kept(ctx, out, err):
    with open(os.path.join(ctx.root, "target")) as f:
        text = f.read()
    return [] if text == KEPT else [f"the link's target now holds {text!r}"]


def elsewhere_empty(ctx, out, err):
    names = os.listdir(os.path.join(ctx.root, "elsewhere"))
    return [] if not names else [f"written through the link: {names}"]


def refused_log(ctx):
    return init_warning(program_path(logs_path(ctx, "vorn.log"), ctx.system) +
                        " is not a regular file with one name (it is a link or a special file);"
                        " nothing is written to it")


def linked_folder_warning(*names):
    return lambda ctx: init_warning(
        os.path.join(ctx.appdata, *names) + " is a symbolic link or junction; log files there "
        "are not written, deleted or renamed")


def custom_error(kind, text):
    return f'Error: Custom {{ kind: {kind}, error: "{text}" }}\n'


NOT_REGULAR = custom_error("InvalidInput", "not a regular file")
TOO_LARGE = custom_error("FileTooLarge", "file is larger than 64 MiB")


def fifo_in_root(ctx):
    path = os.path.join(ctx.root, "fifo.json")
    os.mkfifo(path)
    return path


def oversized_in_root(ctx):
    path = os.path.join(ctx.root, "big.json")
    with open(path, "wb") as f:
        f.truncate(64 * 1024 * 1024 + 1)
    return program_path(path, ctx.system)


def store_links_to_dev_zero(ctx):
    os.makedirs(os.path.join(ctx.appdata, "VORN"))
    os.symlink("/dev/zero", os.path.join(ctx.appdata, "VORN", "config-profiles-v1.json"))


def plan_bytes(data):
    def write(ctx):
        path = os.path.join(ctx.root, "plan.json")
        with open(path, "wb") as f:
            f.write(data)
        return program_path(path, ctx.system)
    return write


def dead_pid():
    proc = subprocess.Popen(["true"])
    proc.wait()
    return proc.pid


def plant_temporaries(folder_of, name):
    """A dead writer's temporary and a live one's (this runner's) beside `name`."""
    def setup(ctx):
        folder = folder_of(ctx)
        os.makedirs(folder, exist_ok=True)
        ctx.dead_temp = os.path.join(folder, f".{name}.{dead_pid()}.0.tmp")
        ctx.live_temp = os.path.join(folder, f".{name}.{os.getpid()}.0.tmp")
        for path in (ctx.dead_temp, ctx.live_temp):
            with open(path, "w") as f:
                f.write("{}")
    return setup


def only_live_temporary_left(ctx, out, err):
    problems = []
    if os.path.exists(ctx.dead_temp):
        problems.append(f"a dead writer's temporary is left: {ctx.dead_temp}")
    if not os.path.exists(ctx.live_temp):
        problems.append(f"a live writer's temporary was removed: {ctx.live_temp}")
    return problems


def both_checks(*checks):
    return lambda ctx, out, err: [p for c in checks for p in c(ctx, out, err) or []]


def data_folder(ctx):
    return os.path.join(ctx.appdata, "VORN")


def start_huge_hold(ctx):
    ctx.background = subprocess.Popen(
        [ctx.program, "map", "--target", DESK_ID, "--hold-ms", "18446744073709551615"],
        env=ctx.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        start_new_session=True)
    ctx.background.stdout.readline()  # running=...
    ctx.started = time.monotonic()


def still_holding(ctx, out, err):
    time.sleep(max(0.0, 2.0 - (time.monotonic() - ctx.started)))
    problems = []
    if ctx.background.poll() is not None:
        problems.append(f"the session ended: {ctx.background.communicate()!r}")
    else:
        os.killpg(ctx.background.pid, signal.SIGTERM)
        ctx.background.wait(timeout=30)
    return problems + machine_usable(ctx)


def map_with_a_folder_as_input(ctx, out, err):
    fd = os.open("/", os.O_RDONLY)
    try:
        proc = subprocess.run([ctx.program, "map", "--target", DESK_ID], stdin=fd,
                              capture_output=True, env=ctx.env, timeout=60)
    finally:
        os.close(fd)
    got = (proc.returncode, proc.stdout.decode(), proc.stderr.decode())
    expected = (1, "running=vorn:connector:0\nPress Enter to stop.\n",
                'Error: Os { code: 21, kind: IsADirectory, message: "Is a directory" }\n')
    return [] if got == expected else [f"map with / as input: {got!r}"]


def machine_usable(ctx):
    """`vorn list` shows the physical displays again (the host removes its monitors within a
    moment), and a new session runs."""
    for _ in range(100):
        listed = run_vorn(ctx, "list")
        if listed == (0, DESK_LINE + LAPTOP_LINE, ""):
            break
        time.sleep(0.05)
    else:
        return [f"list afterwards: {listed!r}"]
    code, out, err = run_vorn(ctx, "plan", "run", plan_file(STREAM_ONLY_PLAN, "next.json")(ctx),
                              "--hold-ms", "0")
    return [] if code == 0 else [f"a new session afterwards: {(code, out, err)!r}"]


def ctrl_c_at_several_moments(ctx, out, err):
    """Ctrl-C in a terminal reaches the whole process group of `plan run`: before the session
    starts, while it starts, and while it runs."""
    problems = []
    plan = plan_file(MIRROR_AND_STREAM_PLAN, "interrupted.json")(ctx)
    for moment in (0.0, 0.05, 0.15, 0.4, "running"):
        proc = subprocess.Popen([ctx.program, "plan", "run", plan, "--hold-ms", "60000"],
                                env=ctx.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        if moment == "running":
            for line in proc.stdout:
                if line.startswith(b"running_groups="):
                    break
        else:
            time.sleep(moment)
        os.killpg(proc.pid, signal.SIGINT)
        proc.communicate(timeout=30)
        problems += [f"after Ctrl-C at {moment}: {p}" for p in machine_usable(ctx)]
    return problems


def log_in_xdg_data_home(ctx):
    ctx.env.pop("LOCALAPPDATA")
    ctx.env["XDG_DATA_HOME"] = os.path.join(ctx.root, "xdg")
    ctx.appdata = ctx.env["XDG_DATA_HOME"]  # where log_records looks


def startup_logged(ctx, out, err):
    records, _, problems = log_records(ctx)
    origins = [(r["module"], r["stage"]) for r in records]
    return problems + ([] if origins[-1:] == [("cli", "startup")] else [f"records {records}"])


DEEP = 129
CASES = [
    Case("a symbolic link at the log file is not written through", ["--version"],
         stdout="vorn 2.0.2\n", stderr=refused_log, setup=plant_at_log("symbolic"),
         check=target_kept, skip=LINUX_ONLY),
    Case("a hard link at the log file is not written through", ["--version"],
         stdout="vorn 2.0.2\n", stderr=refused_log, setup=plant_at_log("hard"),
         check=target_kept),
    Case("a linked logs folder gets no log", ["--version"], stdout="vorn 2.0.2\n",
         stderr=linked_folder_warning("VORN", "logs"), setup=link_folder("VORN", "logs"),
         check=elsewhere_empty, skip=LINUX_ONLY),
    Case("a linked data folder gets no log", ["--version"], stdout="vorn 2.0.2\n",
         stderr=linked_folder_warning("VORN"), setup=link_folder("VORN"),
         check=elsewhere_empty, skip=LINUX_ONLY),
    Case("plan validate refuses a device at once", ["plan", "validate", "/dev/zero"],
         stderr=NOT_REGULAR, exit_code=1, skip=NO_DEVICES, timeout=10),
    Case("plan run refuses a FIFO at once", ["plan", "run", fifo_in_root, "--hold-ms", "0"],
         stderr=NOT_REGULAR, exit_code=1, skip=NO_DEVICES, timeout=10),
    Case("plan validate refuses a file over 64 MiB", ["plan", "validate", oversized_in_root],
         stderr=TOO_LARGE, exit_code=1, timeout=10),
    Case("config import refuses a device at once", ["config", "import", "x", "/dev/zero"],
         stderr='Error: ConfigError("could not read /dev/zero: not a regular file")\n',
         exit_code=1, skip=NO_DEVICES, timeout=10),
    Case("a store that links to a device fails at once", ["config", "list"], stderr=None,
         exit_code=1, setup=store_links_to_dev_zero, skip=NO_DEVICES, timeout=10,
         check=lambda ctx, out, err: [] if "not a regular file" in err else [f"stderr {err!r}"]),
    Case("a plan with a byte that is not UTF-8 in an ignored value is an I/O error",
         ["plan", "validate", plan_bytes(b'{"groups": [], "note": "caf\xe9"}\n')],
         stderr=custom_error("InvalidData", "stream did not contain valid UTF-8"), exit_code=1),
    Case("a plan nesting past the limit in an ignored value is refused",
         ["plan", "validate",
          plan_bytes(b'{"groups": [], "note": ' + b"[" * DEEP + b"]" * DEEP + b"}\n")],
         stderr='Error: Error("recursion limit exceeded", line: 1, column: 150)\n', exit_code=1),
    Case("config save removes a killed writer's temporary of the store, not a live one's",
         ["config", "save", "work"], stdout=None, skip=UNIX_PIDS,
         setup=plant_temporaries(data_folder, "config-profiles-v1.json"),
         check=only_live_temporary_left),
    Case("config export removes a killed writer's temporary of its file, not a live one's",
         ["config", "export", "default", in_root("out.json"), "--force"], stdout=None,
         skip=UNIX_PIDS, setup=plant_temporaries(lambda ctx: ctx.root, "out.json"),
         check=only_live_temporary_left),
    Case("config export over a bare relative file name replaces it",
         ["config", "export", "default", "out.json", "--force"],
         stdout="exported=default path=out.json\n", in_root=True, setup=config_file("out.json"),
         check=file_text_is("out.json", json.dumps(
             {"version": 2, "groups": [{"id": 0, "route": {"kind": "mirror"}}],
              "selected_group_id": 0}, indent=2) + "\n")),
    Case("a hold time at the largest value still holds", ["list"], stdout=None, skip=NO_SIM,
         setup=start_huge_hold, check=still_holding, timeout=90),
    Case("map reports a failed read of standard input after the stop", ["list"], stdout=None,
         skip=NO_SIM, check=map_with_a_folder_as_input),
    Case("Ctrl-C at any moment of a session leaves a machine that works", ["list"],
         stdout=DESK_LINE + LAPTOP_LINE, skip=NO_SIM, timeout=240,
         check=lambda ctx, out, err: ctrl_c_at_several_moments(ctx, out, err)),
    Case("without LOCALAPPDATA the log goes to the XDG data home", ["--version"],
         stdout="vorn 2.0.2\n", setup=log_in_xdg_data_home, check=startup_logged,
         skip={"windows": "LOCALAPPDATA is the Windows build's only data folder"}),
]
