"""`vorn_tray`: hosting the UI until `vorn shutdown`, its arguments and its start-up error
box."""
import json
import os
import re
import subprocess
import time

from case_table import (DESK_ID, LAPTOP_ID, Case, log_records, program_command, set_knobs,
                        simctl)
from ui_host_cases import ELEVATED, hosted_until_shutdown, logged_stages, shut_down_once_hosting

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
    start, loop = ("INFO", "tray", "process-start"), ("INFO", "tray", "event-loop-start")
    if start not in stages or loop not in stages or stages.index(start) > stages.index(loop):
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


def ask_running_tray_to_open(ctx):
    """`vorn ui` beside the running tray; waits (within 30 s) for the tray to log the request."""
    ctx.ui_result = subprocess.run(ctx.runner + [ctx.program, "ui"], env=ctx.env,
                                   capture_output=True, timeout=60)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and not open_request_logged(ctx):
        time.sleep(0.1)


def open_request_logged(ctx):
    try:
        records, _, _ = log_records(ctx)
    except (OSError, ValueError):
        return False
    return any((r["level"], r["module"], r["stage"], r["message"]) ==
               ("DEBUG", "tray", "action", "external open request") for r in records)


def open_request_answered(ctx, out, err):
    problems = hosted_until_shutdown(ctx, out, err)
    result = getattr(ctx, "ui_result", None)
    if result is None or result.returncode != 0:
        problems.append(f"vorn ui ended with {result and result.returncode}: "
                        f"{result and result.stderr!r}")
    if not open_request_logged(ctx):
        problems.append("the tray logged no external open request")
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
        problems.append(f"the window may be decorated: {getattr(ctx, 'window_hints', None)!r}")
    screenshot = getattr(ctx, "screenshot", "")
    if not os.path.isfile(screenshot) or not os.path.getsize(screenshot):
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


def run_vorn(ctx, *args):
    return subprocess.run(ctx.runner + [ctx.program, *args], env=ctx.env, capture_output=True,
                          timeout=60)


def profile_revisions(ctx):
    listed = run_vorn(ctx, "config", "list")
    return {p["id"]: p["revision"] for p in json.loads(listed.stdout)}


def logged(ctx, level, module, stage, message):
    try:
        records, _, _ = log_records(ctx)
    except (OSError, ValueError):  # not written yet, or a line half written
        return False
    return any((r["level"], r["module"], r["stage"], r["message"]) ==
               (level, module, stage, message) for r in records)


def lan_lookup_warned(ctx, out, err):
    """The window's show looked the LAN address up: one Warn record with the sizing error."""
    problems = hosted_until_shutdown(ctx, out, err)
    records, _, more = log_records(ctx)
    problems += more
    warnings = [(r["level"], r["message"]) for r in records
                if (r["module"], r["stage"]) == ("ui", "lan-ip")]
    wanted = ("WARN", "Couldn’t size the network adapter list: Access is denied. (0x80070005)")
    if warnings != [wanted]:
        problems.append(f"lan-ip records {warnings}, expected [{wanted}]")
    return problems


def with_second_profile(ctx):
    """A store with the profile "work" beside "default", then `vorn shutdown` once the tray has
    reloaded "work" after `vorn config activate work` (within 30 s)."""
    run_vorn(ctx, "config", "save", "work")

    def activate_and_wait(ctx):
        ctx.activate_output = run_vorn(ctx, "config", "activate", "work").stdout
        deadline = time.monotonic() + 30
        while (time.monotonic() < deadline and
               not logged(ctx, "INFO", "config", "reload", "loaded profile=work revision=1")):
            time.sleep(0.1)
    shut_down_once_hosting(ctx, activate_and_wait)


def reloaded_the_activated_profile(ctx, out, err):
    problems = hosted_until_shutdown(ctx, out, err)
    if getattr(ctx, "activate_output", b"") != b"active=work revision=1 reload=signaled\n":
        problems.append(f"vorn config activate said {getattr(ctx, 'activate_output', None)!r}")
    if not logged(ctx, "INFO", "config", "reload", "loaded profile=work revision=1"):
        problems.append("the tray did not reload profile work")
    return problems


def saved_at_exit(ctx, out, err):
    """The start's reload loaded revision 1 of "default"; the exit saved it as revision 2."""
    problems = hosted_until_shutdown(ctx, out, err)
    if not logged(ctx, "INFO", "config", "reload", "loaded profile=default revision=1"):
        problems.append("the start did not load the active profile")
    revisions = profile_revisions(ctx)
    if revisions != {"default": 2}:
        problems.append(f"revisions after the exit: {revisions}")
    return problems


def map_desk_on_login(ctx):
    """The active profile mirrors the desk monitor, sized against the laptop's panel, and the
    store maps on login."""
    profile = {"version": 2, "selected_group_id": 0,
               "groups": [{"id": 0, "route": {"kind": "mirror", "target_id": DESK_ID},
                           "reference_source": {"display": LAPTOP_ID}}]}
    path = os.path.join(ctx.root, "profile.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(profile, f)
    run_vorn(ctx, "config", "import", "default", path, "--replace", "--activate")
    store_path = os.path.join(ctx.appdata, "VORN", "config-profiles-v1.json")
    with open(store_path, encoding="utf-8") as f:
        store = json.load(f)
    store["auto_map_on_login"] = True
    with open(store_path, "w", encoding="utf-8") as f:
        json.dump(store, f)


def wait_logged(ctx, level, module, stage, message, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not logged(ctx, level, module, stage, message):
        time.sleep(0.1)


def mapping_on_login(ctx):
    """Maps the desk on login; `vorn shutdown` follows once mapping has been active for a
    second."""
    map_desk_on_login(ctx)

    def wait_for_mapping(ctx):
        wait_logged(ctx, "INFO", "controller", "running", "mapping is active")
        # Later display lists (the virtual display's own among them) must not start it again.
        time.sleep(1)
    shut_down_once_hosting(ctx, wait_for_mapping)


DEFERRED = "config reload deferred until the active mapping stops"
RELOADED_WORK = "loaded profile=work revision=1"


def activation_while_mapping(ctx):
    """Maps the desk on login, activates "work" once mapping is active, then ends the mapping
    from outside the window: the virtual desktop changes and its present fails, so the renderer
    fails and the controller stops the run. `vorn shutdown` follows the reload of "work" (within 30 s)."""
    map_desk_on_login(ctx)
    run_vorn(ctx, "config", "save", "work")

    def activate_then_fail_presents(ctx):
        wait_logged(ctx, "INFO", "controller", "running", "mapping is active")
        ctx.activate_output = run_vorn(ctx, "config", "activate", "work").stdout
        wait_logged(ctx, "INFO", "config", "reload-deferred", DEFERRED)
        simctl(ctx, "set", "fail.IDXGISwapChain::Present", "0x80004005")
        simctl(ctx, "set", "desktop.vorn-virtual-0.animate_percent", "5")
        wait_logged(ctx, "INFO", "config", "reload", RELOADED_WORK)
    shut_down_once_hosting(ctx, activate_then_fail_presents)


def reloaded_after_the_mapping_stopped(ctx, out, err):
    problems = hosted_until_shutdown(ctx, out, err)
    if getattr(ctx, "activate_output", b"") != b"active=work revision=1 reload=signaled\n":
        problems.append(f"vorn config activate said {getattr(ctx, 'activate_output', None)!r}")
    try:
        records, _, _ = log_records(ctx)
    except (OSError, ValueError) as error:
        return problems + [f"no log: {error}"]

    def first(module, stage, message=None):
        return next((i for i, r in enumerate(records) if (r["module"], r["stage"]) ==
                     (module, stage) and message in (None, r["message"])), None)
    active = first("controller", "running", "mapping is active")
    deferred = first("config", "reload-deferred", DEFERRED)
    stopped = first("controller", "renderer")  # "Output 1 stopped unexpectedly: …"
    reloaded = first("config", "reload", RELOADED_WORK)
    order = [active, deferred, stopped, reloaded]
    if None in order or order != sorted(order):
        problems.append(f"active, deferred, stopped, reloaded at records {order}")
    starts = [r["message"] for r in records if (r["module"], r["stage"]) == ("controller", "start")]
    if starts != ["mapping plan requested with 1 group(s)"]:
        problems.append(f"mapping starts: {starts}")
    return problems


def mapped_once_on_login(ctx, out, err):
    problems = hosted_until_shutdown(ctx, out, err)
    try:
        records, _, _ = log_records(ctx)
    except (OSError, ValueError) as error:
        return problems + [f"no log: {error}"]
    starts = [r["message"] for r in records if (r["module"], r["stage"]) == ("controller", "start")]
    if starts != ["mapping plan requested with 1 group(s)"]:
        problems.append(f"mapping starts: {starts}")
    if not logged(ctx, "INFO", "controller", "running", "mapping is active"):
        problems.append("mapping did not become active")
    return problems


def unreadable_overrides(ctx):
    os.makedirs(os.path.join(ctx.appdata, "VORN", "display-overrides-v1.json"))


def overrides_unreadable_message(ctx):
    path = os.path.join(ctx.appdata, "VORN", "display-overrides-v1.json")
    return f"could not read {path}: Is a directory (os error 21)"


CASES = [
    Case("tray --background hosts the UI until vorn shutdown and frees the host", ["--background"],
         tray=True, env=TRAY_UI, stderr=None, setup=shut_down_once_hosting,
         check=tray_start_logged_then_claimed_again, timeout=90),
    Case("tray saves the groups into the active profile as it ends", ["--background"],
         tray=True, env=TRAY_UI, stderr=None,
         setup=lambda ctx: (run_vorn(ctx, "config", "list"), shut_down_once_hosting(ctx)),
         check=saved_at_exit, timeout=90,
         skip={"windows": "the windowless build has no groups to save"}),
    Case("tray reloads the profile vorn config activate makes active", ["--background"],
         tray=True, env=TRAY_UI, stderr=None, setup=with_second_profile,
         check=reloaded_the_activated_profile, timeout=90,
         skip={"windows": "the windowless build has no groups to reload"}),
    Case("tray --background maps on login once after its first display list", ["--background"],
         tray=True, env=TRAY_UI, stderr=None, setup=mapping_on_login, check=mapped_once_on_login,
         timeout=90, skip={"windows": "the windowless build has no groups to map"}),
    Case("tray defers the reload vorn config activate asks for until the mapping stops",
         ["--background"], tray=True, env=TRAY_UI, stderr=None, setup=activation_while_mapping,
         check=reloaded_after_the_mapping_stopped, timeout=120,
         skip={"windows": "the windowless build has no groups to map"}),
    Case("tray --background answers vorn ui through its notification-area window",
         ["--background"], tray=True, env=TRAY_UI, stderr=None,
         setup=lambda ctx: shut_down_once_hosting(ctx, ask_running_tray_to_open),
         check=open_request_answered, timeout=120),
    tray_argument_case(["--Open"], "--Open"),
    tray_argument_case(["-open"], "-open"),
    tray_argument_case(["background"], "background"),
    tray_argument_case(["--open", "--background"], "--background"),
    tray_argument_case(["--background", "--background"], "--background"),
    Case("tray --open shows the window without decoration on X", ["--open"], tray=True,
         env={**ELEVATED, "QT_QPA_PLATFORM": "xcb"}, stderr=None,
         setup=lambda ctx: shut_down_once_hosting(ctx, capture_shown_window),
         check=shown_undecorated, skip={"windows": "the windowless build has no window"}),
    Case("tray --open logs a failed LAN address lookup and shows the window", ["--open"],
         tray=True, env=TRAY_UI, stderr=None,
         setup=lambda ctx: (set_knobs(fail__GetAdaptersAddresses=5)(ctx),
                            shut_down_once_hosting(ctx)),
         check=lan_lookup_warned, timeout=90,
         skip={"windows": "the windowless build has no window to show"}),
    Case("tray with an unsupported argument shows the real box", ["--Open"], tray=True,
         env=TRAY_UI, stderr=None, exit_code=1, setup=read_real_box,
         check=real_box_showed("VORN could not start.\\n\\nunsupported VORN tray argument: "
                               "--Open"), skip=SIMULATED_BOX, timeout=60),
    Case("tray start with an override file that cannot be read shows the error", ["--background"],
         tray=True, env=TRAY_UI, stderr=None, exit_code=1, setup=unreadable_overrides,
         check=lambda ctx, out, err: startup_error_shown(overrides_unreadable_message(ctx))(
             ctx, out, err), skip=REAL_BOX),
]
