"""`vorn_tray` in the simulated shell's notification area and taskbar: its icon and tooltip, the
clicks and menu, Explorer stopping and restarting, and the taskbar meter."""
import os
import re
import struct
import subprocess
import time
import zlib

from case_table import Case, log_records, program_command, simctl
from tray_cases import TRAY_UI

SIMULATED_SHELL = {"windows": "the simulated shell exists only in the Linux build"}
STOPPED_TIP = "VORN · Stopped · ---"


def simctl_output(ctx, *args):
    return subprocess.run([ctx.simctl, *args], env=ctx.env, capture_output=True, text=True,
                          timeout=30)


def icons(ctx):
    return simctl_output(ctx, "tray", "icons").stdout.splitlines()


def messages(ctx):
    try:
        records, _, _ = log_records(ctx)
    except (OSError, ValueError):  # not written yet, or a line half written
        return []
    return [(r["module"], r["stage"], r["message"]) for r in records]


def wait_for(condition, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def start_tray(ctx):
    command = program_command(ctx, ctx.tray, ["--background"])
    tray = subprocess.Popen(ctx.runner + command, env=ctx.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    ctx.cleanups.append(tray.kill)
    if not wait_for(lambda: ("tray", "event-loop-start", "UI event loop started") in messages(ctx),
                    30):
        tray.kill()
    return tray


def shut_down(ctx, tray, problems):
    subprocess.run([ctx.program, "shutdown"], env=ctx.env, capture_output=True, timeout=30)
    try:
        if tray.wait(timeout=30) != 0:
            problems.append(f"the tray ended with {tray.returncode}")
    except subprocess.TimeoutExpired:
        problems.append("the tray did not end after vorn shutdown")


def in_order(found, wanted):
    """Whether `wanted` occur in `found` in that order."""
    rest = iter(found)
    return all(any(entry == w for entry in rest) for w in wanted)


def one_stopped_icon(ctx):
    lines = icons(ctx)
    return len(lines) == 1 and lines[0].endswith(f'version=4 tip="{STOPPED_TIP}"')


def icon_with_tooltip(ctx):
    tray = start_tray(ctx)
    problems = []
    # The tip reads "nAn" (stream-only) until the controller's first display list comes in.
    if not wait_for(lambda: one_stopped_icon(ctx)):
        problems.append(f"the notification area holds {icons(ctx)}")
    shut_down(ctx, tray, problems)
    if icons(ctx):
        problems.append(f"icons left behind: {icons(ctx)}")
    return problems


def click_then_exit_from_menu(ctx):
    tray = start_tray(ctx)
    problems = []
    simctl(ctx, "tray", "click", "select")
    if not wait_for(lambda: ("tray", "action", "toggle event=0x0400") in messages(ctx)):
        problems.append("no toggle record after the left click")
    simctl(ctx, "set", "shell.menu_command", "2")
    simctl(ctx, "tray", "click", "context", "--at", "100", "-20")
    try:
        if tray.wait(timeout=30) != 0:
            problems.append(f"the tray ended with {tray.returncode}")
    except subprocess.TimeoutExpired:
        return problems + ["the tray did not end after Exit"]
    wanted = [("tray", "action", "context-menu event=0x007B"), ("tray", "menu", "exit"),
              ("tray", "action", "quit")]
    if not in_order(messages(ctx), wanted):
        problems.append(f"no {wanted} in order in {messages(ctx)}")
    if icons(ctx):
        problems.append(f"icons left behind: {icons(ctx)}")
    return problems


def registered_for(reason):
    pattern = re.compile(rf"native tray icon registered reason={reason} attempt=1$")
    return lambda ctx: [m for m in messages(ctx) if m[1] == "ready" and pattern.search(m[2])]


def meter_picture(ctx, name):
    """The meter's rectangle and pixels (rows of (r, g, b, a)), saved as an artifact; none when
    the taskbar has no meter."""
    folder = ctx.artifacts or ctx.root
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    saved = simctl_output(ctx, "meter", "png", path)
    if saved.returncode != 0:
        return None, None
    rect = tuple(int(v) for v in re.findall(r"-?\d+", saved.stdout))
    with open(path, "rb") as f:
        png = f.read()
    width, height = struct.unpack(">II", png[16:24])
    at = png.index(b"IDAT")
    size = struct.unpack(">I", png[at - 4:at])[0]
    raw = zlib.decompress(png[at + 4:at + 4 + size])
    stride = 1 + 4 * width
    rows = [[tuple(raw[y * stride + 1 + 4 * x:y * stride + 5 + 4 * x]) for x in range(width)]
            for y in range(height)]
    return rect, rows


def drawn_colours(rows):
    return {p[:3] for row in rows for p in row if p[3] > 1}


def shows_three_dashes(rows):
    """Only middle segments: one band of rows around the centre, three runs of columns."""
    lit_rows = [y for y, row in enumerate(rows) if any(p[3] > 1 for p in row)]
    if not lit_rows or lit_rows != list(range(lit_rows[0], lit_rows[-1] + 1)):
        return False
    middle = len(rows) / 2
    if not lit_rows[0] <= middle <= lit_rows[-1] + 1 or len(lit_rows) > len(rows) / 4:
        return False
    lit = [any(row[x][3] > 1 for row in rows) for x in range(len(rows[0]))]
    runs = sum(1 for x, on in enumerate(lit) if on and (x == 0 or not lit[x - 1]))
    return runs == 3


def explorer_cycle(ctx):
    simctl(ctx, "explorer", "stop")
    tray = start_tray(ctx)
    problems = []
    # Once the first registration has failed, an icon would already be there.
    if not wait_for(lambda: ("tray", "registration-failed", "reason=startup attempt=1")
                    in messages(ctx)):
        problems.append(f"no failed registration while Explorer is stopped: {messages(ctx)}")
    if icons(ctx):
        problems.append(f"an icon while Explorer is stopped: {icons(ctx)}")
    simctl(ctx, "explorer", "start")
    if not wait_for(lambda: registered_for("taskbar-created")(ctx)):
        problems.append(f"not registered at attempt 1 for taskbar-created: {messages(ctx)}")
    if not one_stopped_icon(ctx):
        problems.append(f"after the start the notification area holds {icons(ctx)}")
    if not wait_for(lambda: meter_picture(ctx, "meter_before_restart.png")[0] is not None):
        problems.append("no meter in the started taskbar")
    before = len(registered_for("taskbar-created")(ctx))
    simctl(ctx, "explorer", "restart")
    if not wait_for(lambda: len(registered_for("taskbar-created")(ctx)) > before):
        problems.append("the icon was not registered again after the restart")
    if not wait_for(lambda: one_stopped_icon(ctx)):
        problems.append(f"after the restart the notification area holds {icons(ctx)}")
    if not wait_for(lambda: meter_picture(ctx, "meter_after_restart.png")[0] is not None):
        problems.append("the meter did not move into the new taskbar")
    shut_down(ctx, tray, problems)
    return problems


def meter_theme_and_menu(ctx):
    tray = start_tray(ctx)
    problems = []
    wait_for(lambda: meter_picture(ctx, "meter_dashes_dark.png")[0] is not None)
    rect, dark = meter_picture(ctx, "meter_dashes_dark.png")
    if rect is None:
        shut_down(ctx, tray, problems)
        return problems + ["the taskbar has no meter"]
    if not shows_three_dashes(dark):
        problems.append("the dark meter does not show three dashes")
    simctl(ctx, "set", "ui.system_uses_light_theme", "1")
    changed = time.monotonic()
    light = dark
    # The layout timer's 500 ms, and the time the commands take to read the picture.
    while drawn_colours(light) == drawn_colours(dark) and time.monotonic() - changed < 0.75:
        light = meter_picture(ctx, "meter_dashes_light.png")[1]
    if drawn_colours(light) == drawn_colours(dark):
        problems.append(f"the meter kept its colours {drawn_colours(dark)} after the theme change")
    elif not shows_three_dashes(light):
        problems.append("the light meter does not show three dashes")
    simctl(ctx, "meter", "click", "right")
    menu = os.path.join(ctx.sim_root, "shell-requests.log")
    wanted = f"popup-menu\t{rect[0]},{rect[1]}\t1=Open VORN\t-\t2=Exit"

    def recorded():
        return os.path.exists(menu) and open(menu, encoding="utf-8").read().splitlines()

    wait_for(recorded)
    if (recorded() or []) != [wanted]:
        problems.append(f"the menu requests {recorded()!r}, expected [{wanted!r}]")
    shut_down(ctx, tray, problems)
    return problems


CASES = [
    Case("tray --background puts one icon with the stopped tooltip into the notification area",
         ["--background"], tray=True, env=TRAY_UI, drive=icon_with_tooltip, timeout=120,
         skip=SIMULATED_SHELL),
    Case("a left click on the tray icon toggles and Exit from its menu ends the tray",
         ["--background"], tray=True, env=TRAY_UI, drive=click_then_exit_from_menu, timeout=120,
         skip=SIMULATED_SHELL),
    Case("the tray icon appears once Explorer starts and comes back after a restart",
         ["--background"], tray=True, env=TRAY_UI, drive=explorer_cycle, timeout=120,
         skip=SIMULATED_SHELL),
    Case("the taskbar meter shows dashes, follows the theme and opens the menu at its corner",
         ["--background"], tray=True, env=TRAY_UI, drive=meter_theme_and_menu, timeout=120,
         skip=SIMULATED_SHELL),
]
