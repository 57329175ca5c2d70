"""Whole-program cases of mapping sessions on the simulated machine, with the mirror renderer
drawing the simulated virtual desktop onto the desk display."""
import json
import os
import re
import shutil
import subprocess
import time

from case_table import (DESK_ID, DESK_LINE, LAPTOP_LINE, NO_SIM, Case, log_records, plan_file,
                        simctl, without_frame_rates)

MIRROR_AND_STREAM_PLAN = (
    '{"groups": [\n'
    '  {"id": 0, "mode": {"width": 1920, "height": 1080, "refresh_numerator": 60,\n'
    '                     "refresh_denominator": 1},\n'
    '   "route": {"kind": "mirror", "target": ' + json.dumps(DESK_ID) + '}},\n'
    '  {"id": 1, "mode": {"width": 1280, "height": 720, "refresh_numerator": 60,\n'
    '                     "refresh_denominator": 1},\n'
    '   "route": {"kind": "stream_only"}}\n'
    ']}\n')
STREAM_ONLY_PLAN = ('{"groups": [{"id": 0, "mode": {"width": 1280, "height": 720, '
                    '"refresh_numerator": 60, "refresh_denominator": 1}, '
                    '"route": {"kind": "stream_only"}}]}\n')
PLAN_RUN_LINES = (
    "group_ready=0 route=mirror device=\\\\.\\DISPLAY3 sunshine={6c10118c-a67d-5e83-857e-b82c6ec9cae6}"
    " source=vorn:connector:0\n"
    "group_ready=1 route=stream_only device=\\\\.\\DISPLAY4"
    " sunshine={c3a4c00e-8d7d-53af-b8b9-bcbb8def7950} source=vorn:connector:1\n"
    "running_groups=2\n")
GATE_TAKEN = ('Error: MappingError { stage: "session-gate", group_id: None, message: "another VORN '
              'mapping session is already running", cleanup_incomplete: false, retryable: false }\n')
STREAM_ONLY_CONFIG = ('{"version": 2, "groups": [{"id": 0, "route": {"kind": "stream_only", '
                      '"screen": {"width": 1920, "height": 1080, "refresh_millihz": 60000}}}]}\n')
STREAM_ONLY_MESSAGE = "Output 1 is stream-only; use `vorn plan run` or provide --target"


DEVICE_MISSING = ('Error: MappingError { stage: "device", group_id: None, message: "Procedure '
                  'not found. (0x8007007F)", cleanup_incomplete: false, retryable: false }\n')


def second_run_fails_at_device(ctx, out, err):
    """The failed run released the gate: a second run fails the same way, not at the gate."""
    plan = plan_file(STREAM_ONLY_PLAN)(ctx)
    proc = subprocess.run(ctx.runner + [ctx.program, "plan", "run", plan, "--hold-ms", "0"],
                          capture_output=True, env=ctx.env, timeout=60)
    second = proc.stderr.decode("utf-8", "replace")
    if proc.returncode != 1 or not second.endswith(DEVICE_MISSING):
        return [f"second run: exit {proc.returncode}, stderr {second!r}"]
    return []


def run_vorn(ctx, *args, stdin=""):
    proc = subprocess.run([ctx.program, *args], input=stdin.encode(), capture_output=True,
                          env=ctx.env, timeout=60)
    return proc.returncode, proc.stdout.decode(), proc.stderr.decode()


def start_session_in_background(ctx, *args):
    """Starts `vorn plan run` with the mirror-and-stream plan and waits until it runs."""
    path = plan_file(MIRROR_AND_STREAM_PLAN, "background.json")(ctx)
    proc = subprocess.Popen([ctx.program, "plan", "run", path, *args], env=ctx.env,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    ctx.cleanups.append(lambda: end_background(proc))
    for line in proc.stdout:
        if line.startswith(b"running_groups="):
            break
    ctx.background = proc


def end_background(proc):
    """A session a failed check left running ends with its case."""
    if proc.poll() is None:
        proc.kill()
        proc.communicate(timeout=30)


def physical_rows_only(ctx):
    code, out, err = run_vorn(ctx, "list")
    if (code, out, err) != (0, DESK_LINE + LAPTOP_LINE, ""):
        return [f"list after the session: {(code, out, err)!r}"]
    return []


def check_second_session_and_listing(ctx, out, err):
    """While the background session holds: `vorn list` shows its virtual rows. After it ends:
    they are gone, the physical layout is back, and the gate is free again."""
    code, listing, _ = run_vorn(ctx, "list")
    problems = []
    rows = listing.splitlines()
    if code != 0 or len(rows) != 4 or not rows[2].startswith("id=vorn:connector:0\t") or \
            not rows[3].startswith("id=vorn:connector:1\t") or \
            not all(r.endswith("\tvirtual") for r in rows[2:]):
        problems.append(f"list during the session: {listing!r}")
    rest, errors = ctx.background.communicate(timeout=60)
    rest = without_frame_rates(rest.decode())
    if rest != "stopped\n" or errors or ctx.background.returncode != 0:
        problems.append(f"background session ended with {(rest, errors)!r}")
    problems += physical_rows_only(ctx)
    code, again, _ = run_vorn(ctx, "plan", "run", plan_file(STREAM_ONLY_PLAN, "again.json")(ctx),
                              "--hold-ms", "0")
    if code != 0:
        problems.append(f"the gate stayed taken: {again!r}")
    return problems


def kill_running_session(ctx):
    start_session_in_background(ctx)
    ctx.background.kill()
    ctx.background.wait(timeout=30)
    # The simulated driver host lets go of the device once its creator is gone.
    for _ in range(100):
        if "virtual" not in run_vorn(ctx, "list")[1]:
            return
        time.sleep(0.05)


def write_stream_only_config(ctx):
    folder = os.path.join(ctx.appdata, "VORN")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config-v2.json"), "w", encoding="utf-8") as f:
        f.write(STREAM_ONLY_CONFIG)


def check_preflight_logged_once(ctx, out, err):
    records, _, problems = log_records(ctx)
    errors = [(r["module"], r["stage"], r["message"]) for r in records if r["level"] == "ERROR"]
    if errors != [("mapping", "config", "config: " + STREAM_ONLY_MESSAGE)]:
        problems.append(f"error records {errors}")
    return problems


MIRROR_PLAN = ('{"groups": [{"id": 0, "mode": {"width": 1920, "height": 1080, '
               '"refresh_numerator": 60, "refresh_denominator": 1}, '
               '"route": {"kind": "mirror", "target": ' + json.dumps(DESK_ID) + '}}]}\n')
HUNG_TEXT = ("window responsiveness check failed before the next placement "
             "(pid {pid}, class SimulatedWindow)")
RECT = re.compile(r" rect=\((-?\d+),(-?\d+)\)-\((-?\d+),(-?\d+)\) ")
# A window placement takes well under a second; this bound only keeps a broken run from hanging.
WINDOW_WAIT_SECONDS = 30


def simctl_output(ctx, *args):
    return subprocess.run([ctx.simctl, *args], env=ctx.env, check=True, capture_output=True,
                          timeout=60).stdout.decode()


def open_window(ctx, name, *args):
    """Opens a simulated application's window and returns its handle text."""
    return simctl_output(ctx, "window", "open", name, *args).strip()


def window_lines(ctx):
    """`vorn_simctl windows` by handle: the rest of each line."""
    lines = {}
    for line in simctl_output(ctx, "windows").splitlines():
        handle, _, rest = line.partition(" ")
        lines[handle] = rest
    return lines


def window_rect(ctx, handle):
    match = RECT.search(" " + window_lines(ctx).get(handle, "") + " ")
    return tuple(int(v) for v in match.groups()) if match else None


def listed_monitors(ctx):
    """`vorn list` as (id, (left, top, right, bottom), virtual) per row."""
    monitors = []
    for row in run_vorn(ctx, "list")[1].splitlines():
        x, y, w, h = (int(v) for v in re.search(r"\trect=([^\t]+)", row).group(1).split(","))
        monitors.append((row.split("\t", 1)[0].removeprefix("id="), (x, y, x + w, y + h),
                         row.endswith("\tvirtual")))
    return monitors


def virtual_rect(ctx):
    """The session's virtual monitor as `vorn list` shows it (left, top, right, bottom)."""
    return next((rect for _, rect, virtual in listed_monitors(ctx) if virtual), None)


def inside(rect, area):
    return rect is not None and area is not None and area[0] <= rect[0] and \
        area[1] <= rect[1] and rect[2] <= area[2] and rect[3] <= area[3]


def wait_until(done):
    deadline = time.monotonic() + WINDOW_WAIT_SECONDS
    while not done():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def window_records(ctx, stage, handle):
    records, _, _ = log_records(ctx)
    return [r for r in records if r["module"] == "windows" and r["stage"] == stage and
            f"hwnd=HWND({handle})" in r["message"]]


def start_held_session(ctx, plan):
    """Starts `vorn plan run` that holds until Enter and waits until it runs."""
    path = plan_file(plan, "held.json")(ctx)
    proc = subprocess.Popen([ctx.program, "plan", "run", path], env=ctx.env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    ctx.cleanups.append(lambda: end_background(proc))
    for line in proc.stdout:
        if line.startswith(b"running_groups="):
            break
    return proc


def end_held_session(proc):
    """Presses Enter: the exit code, standard output without the frame-rate lines and the prompt
    (which the start's read may already have buffered), errors."""
    out, err = proc.communicate(b"\n", timeout=120)
    out = "".join(line for line in out.decode().splitlines(keepends=True)
                  if not re.fullmatch(r"group=0 fps=\d+\n|Press Enter to stop\.\n", line))
    return proc.returncode, out, err.decode()


def windows_follow_the_session(ctx):
    ctx.editor = open_window(ctx, "editor", "--rect", "100", "100", "900", "700")
    ctx.big = open_window(ctx, "big", "--monitor", "laptop", "--state", "maximized",
                          "--normal", "2860", "200", "4460", "1400")
    ctx.before = window_lines(ctx)
    proc = start_held_session(ctx, MIRROR_PLAN)
    ctx.problems = []
    area = virtual_rect(ctx)
    if not inside(window_rect(ctx, ctx.editor), area):
        ctx.problems.append(f"editor during the session: {window_lines(ctx)[ctx.editor]}, "
                            f"virtual monitor {area}")
    ctx.late = open_window(ctx, "late", "--rect", "300", "300", "1000", "900")
    if not wait_until(lambda: inside(window_rect(ctx, ctx.late), area)):
        ctx.problems.append(f"late window during the session: {window_lines(ctx)[ctx.late]}")
    code, out, err = end_held_session(proc)
    if (code, out, err) != (0, "stopped\n", ""):
        ctx.problems.append(f"the session ended with {(code, out, err)!r}")


def check_windows_came_back(ctx, out, err):
    problems = list(ctx.problems)
    after = window_lines(ctx)
    for name, handle in (("editor", ctx.editor), ("maximized laptop window", ctx.big)):
        if after.get(handle) != ctx.before[handle]:
            problems.append(f"{name}: {after.get(handle)!r}, before {ctx.before[handle]!r}")
    if window_rect(ctx, ctx.late) != (300, 300, 1000, 900):
        problems.append(f"late window after the session: {after.get(ctx.late)!r}")
    if not window_records(ctx, "snapshot", ctx.late):
        problems.append("no snapshot record of the late window")
    return problems


def window_pid(ctx, handle):
    return re.search(r"pid=(\d+)", window_lines(ctx)[handle]).group(1)


def hung_window_during_the_session(ctx):
    proc = start_held_session(ctx, MIRROR_PLAN)
    ctx.problems = []
    stuck = open_window(ctx, "stuck", "--rect", "100", "100", "900", "700", "--hung")
    if not wait_until(lambda: window_records(ctx, "snapshot", stuck)):
        ctx.problems.append("the scanner never saw the hung window")
    code, out, err = end_held_session(proc)
    expected = ('Error: MappingError { stage: "stop", group_id: None, message: "group 0 scanner: ' +
                HUNG_TEXT.format(pid=window_pid(ctx, stuck)) +
                '", cleanup_incomplete: false, retryable: false }\n')
    if (code, out, err) != (1, "", expected):
        ctx.problems.append(f"the session ended with {(code, out, err)!r}, expected {expected!r}")


def hung_window_before_the_session(ctx):
    stuck = open_window(ctx, "stuck", "--rect", "100", "100", "900", "700", "--hung")
    code, out, err = run_vorn(ctx, "plan", "run", plan_file(MIRROR_PLAN)(ctx), "--hold-ms", "0")
    expected = ('Error: MappingError { stage: "windows", group_id: Some(0), message: "' +
                HUNG_TEXT.format(pid=window_pid(ctx, stuck)) +
                '", cleanup_incomplete: false, retryable: false }\n')
    out = "".join(line for line in out.splitlines(keepends=True)
                  if not re.fullmatch(r"group=0 fps=\d+\n", line))
    ctx.problems = []
    if (code, out, err) != (1, "", expected):
        ctx.problems.append(f"the run ended with {(code, out, err)!r}, expected {expected!r}")
    code, _, again = run_vorn(ctx, "plan", "run", plan_file(STREAM_ONLY_PLAN, "again.json")(ctx),
                              "--hold-ms", "0")
    if code != 0:
        ctx.problems.append(f"the rollback left the gate taken: {again!r}")


def handle_of(ctx, class_prefix):
    """The handle of the frontmost window whose class starts with `class_prefix`."""
    for handle, rest in window_lines(ctx).items():
        if re.search(r"\bclass=" + re.escape(class_prefix), rest):
            return handle
    return None


def front_handle(ctx):
    return simctl_output(ctx, "windows").split(" ", 1)[0]


def cursor_position(ctx):
    x, y = re.match(r"position=\((-?\d+),(-?\d+)\)", simctl_output(ctx, "cursor")).groups()
    return int(x), int(y)


def mirror_window_during_the_session(ctx):
    """The mirror window covers the desk at the top of the z-order, a raised taskbar goes back
    below it, and the cursor does not cross onto the desk."""
    proc = start_held_session(ctx, MIRROR_PLAN)
    ctx.problems = []
    mirror = handle_of(ctx, "VORNMirrorWindow-")
    line = window_lines(ctx).get(mirror, "")
    expected = (f" class=VORNMirrorWindow-{proc.pid}-1 "
                'title="VORN" rect=(0,0)-(2560,1440) topmost visible tool noactivate ')
    if front_handle(ctx) != mirror or not line.startswith(f"pid={proc.pid} ") or \
            expected not in line:
        ctx.problems.append(f"mirror window {mirror} {line!r}, expected {expected!r} in front")
    simctl_output(ctx, "window", "raise", handle_of(ctx, "Shell_TrayWnd"))
    if not wait_until(lambda: front_handle(ctx) == mirror):
        ctx.problems.append(f"the taskbar stayed above the mirror: {front_handle(ctx)}")
    simctl_output(ctx, "cursor", "3000", "500")
    simctl_output(ctx, "mouse", "move", "-1000", "0")
    if cursor_position(ctx)[0] < 2560:
        ctx.problems.append(f"the cursor went onto the desk: {cursor_position(ctx)}")
    code, out, err = end_held_session(proc)
    if (code, out, err) != (0, "stopped\n", ""):
        ctx.problems.append(f"the session ended with {(code, out, err)!r}")


CURSOR = re.compile(r"position=\((-?\d+),(-?\d+)\) clip=\((-?\d+),(-?\d+)\)-\((-?\d+),(-?\d+)\)")
SNIP_IMAGE = "C:\\Program Files\\WindowsApps\\SnippingTool.exe"
DESK = (0, 0, 2560, 1440)


def cursor_and_clip(ctx):
    values = [int(v) for v in CURSOR.match(simctl_output(ctx, "cursor")).groups()]
    return tuple(values[:2]), tuple(values[2:])


def near(point, expected):
    """Within the rounding of a point mapped across a mirror and back."""
    return abs(point[0] - expected[0]) <= 2 and abs(point[1] - expected[1]) <= 2


def screenshot_during_the_session(ctx):
    """Print Screen puts the cursor on the desk display, where the snipping overlay shows; once
    the overlay has closed the cursor is back on the virtual monitor within the allowed
    monitors' clip."""
    proc = start_held_session(ctx, MIRROR_PLAN)
    ctx.problems = []
    monitors = listed_monitors(ctx)
    area = next((rect for _, rect, virtual in monitors if virtual), None)
    allowed = [rect for id_, rect, _ in monitors if id_ != DESK_ID]
    bounds = (min(r[0] for r in allowed), min(r[1] for r in allowed),
              max(r[2] for r in allowed), max(r[3] for r in allowed))
    start = ((area[0] + area[2]) // 2, (area[1] + area[3]) // 2)
    simctl_output(ctx, "cursor", str(start[0]), str(start[1]))
    if cursor_and_clip(ctx) != (start, bounds):
        ctx.problems.append(f"before the shortcut: {cursor_and_clip(ctx)}, expected "
                            f"{(start, bounds)} (virtual monitor {area})")
    simctl_output(ctx, "key", "press", "print-screen")
    # The virtual monitor's centre, as the desk display shows it.
    on_desk = ((DESK[0] + DESK[2]) // 2, (DESK[1] + DESK[3]) // 2)
    if not wait_until(lambda: near(cursor_and_clip(ctx)[0], on_desk) and
                      cursor_and_clip(ctx)[1] == DESK):
        ctx.problems.append(f"after Print Screen: {cursor_and_clip(ctx)}, expected the cursor "
                            f"near {on_desk} within {DESK}")
    open_window(ctx, "snip", "--rect", *(str(v) for v in DESK), "--class",
                "SnipOverlayRootWindow", "--image", SNIP_IMAGE)
    # The session looks for the overlay every 50 ms: it has to have seen it open.
    time.sleep(0.5)
    simctl_output(ctx, "window", "close", "snip")
    if not wait_until(lambda: near(cursor_and_clip(ctx)[0], start) and
                      cursor_and_clip(ctx)[1] == bounds):
        ctx.problems.append(f"after the overlay closed: {cursor_and_clip(ctx)}, expected the "
                            f"cursor near {start} within {bounds}")
    code, out, err = end_held_session(proc)
    if (code, out, err) != (0, "stopped\n", ""):
        ctx.problems.append(f"the session ended with {(code, out, err)!r}")


def closed_mirror_window(ctx):
    proc = start_held_session(ctx, MIRROR_PLAN)
    ctx.problems = []
    mirror = handle_of(ctx, "VORNMirrorWindow-")
    simctl_output(ctx, "window", "post", mirror, "WM_CLOSE")
    if not wait_until(lambda: mirror not in window_lines(ctx)):
        ctx.problems.append("the mirror window stayed after WM_CLOSE")
    code, out, err = end_held_session(proc)
    expected = ("group=0 renderer_error=mirror window was closed\n"
                'Error: MappingError { stage: "stop", group_id: None, message: "group 0 '
                'renderer-stop: mirror window was closed", cleanup_incomplete: false, '
                "retryable: false }\n")
    if (code, out, err) != (1, "", expected):
        ctx.problems.append(f"the session ended with {(code, out, err)!r}, expected {expected!r}")


def animated_frame_rates(ctx):
    simctl(ctx, "set", "desktop.vorn-virtual-0.animate_percent", "100")
    path = plan_file(MIRROR_PLAN)(ctx)
    code, out, err = run_vorn(ctx, "plan", "run", path, "--hold-ms", "3500")
    rates = [int(v) for v in re.findall(r"^group=0 fps=(\d+)$", out, re.M)]
    problems = []
    if code != 0 or err or not rates or not all(55 <= r <= 61 for r in rates):
        problems.append(f"exit {code}, frame rates {rates}, stderr {err!r}")
    return problems


def png_pixels(ctx, path):
    """The PNG's pixels as 8-bit RGB bytes, decoded by mirror_reference."""
    raw = path + ".rgb"
    subprocess.run([ctx.mirror_reference, "pixels", path, raw], env=ctx.env, check=True,
                   timeout=60)
    with open(raw, "rb") as file:
        return file.read()


def png_width(path):
    with open(path, "rb") as file:
        return int.from_bytes(file.read(24)[16:20], "big")  # IHDR's first field


def pixel_difference(actual, expected, width):
    """None when the RGB pixels are equal, else how they differ."""
    if actual == expected:
        return None
    if len(actual) != len(expected):
        return f"{len(actual)} bytes, expected {len(expected)}"
    differing = [i for i in range(0, len(actual), 3) if actual[i:i + 3] != expected[i:i + 3]]
    first = differing[0] // 3
    return (f"{len(differing)} pixels differ, the first at ({first % width},{first // width}): "
            f"{actual[differing[0]:differing[0] + 3].hex()}, expected "
            f"{expected[differing[0]:differing[0] + 3].hex()}")


def keep_for_review(ctx, *paths):
    if ctx.artifacts:
        os.makedirs(ctx.artifacts, exist_ok=True)
        for path in paths:
            shutil.copy(path, os.path.join(ctx.artifacts, "still_desktop_" +
                                           os.path.basename(path)))


def mirrored_still_desktop(ctx):
    """The desk shows what the CPU pipeline makes of the virtual monitor's screenshot."""
    proc = start_held_session(ctx, MIRROR_PLAN)
    ctx.problems = []
    expected = os.path.join(ctx.root, "expected.png")
    desk = os.path.join(ctx.root, "desk.png")
    subprocess.run([ctx.mirror_reference, "render", "vorn-virtual-0", DESK_ID, expected],
                   env=ctx.env, check=True, timeout=60)
    simctl(ctx, "screenshot", "desk", desk)
    difference = pixel_difference(png_pixels(ctx, desk), png_pixels(ctx, expected),
                                  png_width(expected))
    if difference:
        keep_for_review(ctx, desk, expected)
        ctx.problems.append(f"screenshot desk: {difference}")
    code, out, err = end_held_session(proc)
    if (code, out, err) != (0, "stopped\n", ""):
        ctx.problems.append(f"the session ended with {(code, out, err)!r}")


def configured_delays_ms(ctx):
    """The simulated hardware's own delays: every knob of the machine that sets one."""
    knobs = json.loads(simctl_output(ctx, "show"))["knobs"]
    return sum(value for name, value in knobs.items() if name.endswith("_delay_ms"))


def plan_run_start_time(ctx):
    delays = configured_delays_ms(ctx) / 1000
    path = plan_file(MIRROR_AND_STREAM_PLAN)(ctx)
    started = time.monotonic()
    proc = subprocess.Popen([ctx.program, "plan", "run", path, "--hold-ms", "0"], env=ctx.env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    ctx.cleanups.append(lambda: end_background(proc))
    running = None
    for line in proc.stdout:
        if line.startswith(b"running_groups="):
            running = time.monotonic() - started
            break
    out, err = proc.communicate(timeout=60)
    print(f"running_groups= after {running} s; configured delays {delays} s")
    if running is None or running - delays > 1.0:
        return [f"running_groups= after {running} s, configured delays {delays} s, exit "
                f"{proc.returncode}, stderr {err.decode()!r}"]
    if proc.returncode != 0:
        return [f"exit {proc.returncode}, stderr {err.decode()!r}"]
    return []


WINE_ONLY = {"linux": "the simulated machine has a software device"}

CASES = [
    Case("plan run maps a mirror and a stream-only group and puts the desktop back",
         ["plan", "run", plan_file(MIRROR_AND_STREAM_PLAN), "--hold-ms", "500"],
         stdout=PLAN_RUN_LINES + "stopped\n", skip=NO_SIM,
         check=lambda ctx, out, err: physical_rows_only(ctx)),
    Case("a second plan run during a session fails at the gate",
         ["plan", "run", plan_file(MIRROR_AND_STREAM_PLAN), "--hold-ms", "0"],
         stderr=GATE_TAKEN, exit_code=1, skip=NO_SIM, timeout=90,
         setup=lambda ctx: start_session_in_background(ctx, "--hold-ms", "2000"),
         check=check_second_session_and_listing),
    Case("map with a target and no hold stops right after it runs",
         ["map", "--target", DESK_ID, "--hold-ms", "0"],
         stdout="running=vorn:connector:0\nstopped\n", skip=NO_SIM),
    Case("map with standard input at its end stops after the prompt",
         ["map", "--target", DESK_ID], stdout="running=vorn:connector:0\nPress Enter to stop.\n"
         "stopped\n", skip=NO_SIM),
    Case("map whose first saved group is stream-only logs the preflight error once", ["map"],
         stderr='Error: MapPreflightError { stage: "config", message: "' + STREAM_ONLY_MESSAGE +
         '" }\n', exit_code=1, setup=write_stream_only_config, check=check_preflight_logged_once),
    Case("a killed session leaves no virtual monitors and a free gate",
         ["plan", "run", plan_file(STREAM_ONLY_PLAN), "--hold-ms", "0"],
         stdout="group_ready=0 route=stream_only device=\\\\.\\DISPLAY3"
         " sunshine={6c10118c-a67d-5e83-857e-b82c6ec9cae6} source=vorn:connector:0\n"
         "running_groups=1\nstopped\n",
         setup=kill_running_session, skip=NO_SIM, timeout=90,
         check=lambda ctx, out, err: physical_rows_only(ctx)),
    Case("plan run takes the desk display's windows to the virtual monitor and puts every "
         "window back", ["list"], stdout=DESK_LINE + LAPTOP_LINE, skip=NO_SIM, timeout=120,
         setup=windows_follow_the_session, check=check_windows_came_back),
    Case("a hung window that appears during a session is reported once by the stop", ["list"],
         stdout=DESK_LINE + LAPTOP_LINE, skip=NO_SIM, timeout=120,
         setup=hung_window_during_the_session, check=lambda ctx, out, err: ctx.problems),
    Case("a hung window on the target fails the start at the windows stage and rolls back",
         ["list"], stdout=DESK_LINE + LAPTOP_LINE, skip=NO_SIM, timeout=120,
         setup=hung_window_before_the_session, check=lambda ctx, out, err: ctx.problems),
    Case("plan run shows the mirror window over the desk, above a raised taskbar, with the "
         "cursor kept off it", ["list"], stdout=DESK_LINE + LAPTOP_LINE, skip=NO_SIM,
         timeout=120, setup=mirror_window_during_the_session,
         check=lambda ctx, out, err: ctx.problems),
    Case("Print Screen during a mirror session puts the cursor on the desk display until the "
         "snipping overlay has closed", ["list"], stdout=DESK_LINE + LAPTOP_LINE, skip=NO_SIM,
         timeout=120, setup=screenshot_during_the_session,
         check=lambda ctx, out, err: ctx.problems),
    Case("a mirror window closed from outside is the group's renderer error", ["list"],
         stdout=DESK_LINE + LAPTOP_LINE, skip=NO_SIM, timeout=120, setup=closed_mirror_window,
         check=lambda ctx, out, err: ctx.problems),
    Case("plan run shows on the desk what the CPU pipeline makes of the still virtual desktop",
         ["list"], stdout=DESK_LINE + LAPTOP_LINE, skip=NO_SIM, timeout=120,
         setup=mirrored_still_desktop, check=lambda ctx, out, err: ctx.problems),
    Case("plan run reaches running_groups within a second beyond the machine's own delays", [],
         skip=NO_SIM, timeout=120, drive=plan_run_start_time, measures_speed=True),
    Case("plan run mirrors an animated virtual desktop at the target's frame rate", [],
         skip=NO_SIM, timeout=120, drive=animated_frame_rates, measures_speed=True),
    # Wine has no software devices (SwDeviceCreate is missing).
    Case("plan run without a virtual display device fails at the device",
         ["plan", "run", plan_file(STREAM_ONLY_PLAN), "--hold-ms", "0"],
         stderr=DEVICE_MISSING, exit_code=1, skip=WINE_ONLY, check=second_run_fails_at_device),
]
