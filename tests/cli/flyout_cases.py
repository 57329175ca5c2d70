"""The quick-access window as the notification area's flyout in the simulated shell: where it
opens beside the taskbar meter, and which presses hide it."""
import os
import re
import subprocess
import time

from notification_area_cases import (SIMULATED_SHELL, meter_picture, shut_down, simctl_output,
                                     start_tray, wait_for)
from case_table import Case, simctl
from tray_cases import TRAY_UI

FLYOUT_CLASS = "VornQuickAccess"
LINE = re.compile(r"^(0x[0-9a-f]+) .*\bclass=(\S+) .*rect=\((-?\d+),(-?\d+)\)-\((-?\d+),(-?\d+)\)"
                  r"(.*)$")


def top_level(ctx):
    """Class -> (handle, rect, flags) of the frontmost window of each class."""
    found = {}
    for line in simctl_output(ctx, "windows").stdout.splitlines():
        match = LINE.match(line)
        if match and match.group(2) not in found:
            rect = tuple(int(v) for v in match.groups()[2:6])
            found[match.group(2)] = (match.group(1), rect, match.group(7))
    return found


def flyout(ctx):
    return top_level(ctx).get(FLYOUT_CLASS)


def flyout_shown(ctx):
    window = flyout(ctx)
    return window is not None and " visible" in window[2]


def centre(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


def press(ctx, point, button="left"):
    simctl(ctx, "press", str(point[0]), str(point[1]), button)


def toggle_open(ctx, problems, why):
    simctl(ctx, "tray", "click", "select")
    if not wait_for(lambda: flyout_shown(ctx)):
        problems.append(f"the window did not open {why}")
        return False
    return True


def placement_and_dismissal(ctx):
    tray = start_tray(ctx)
    problems = []
    wait_for(lambda: meter_picture(ctx, "meter_beside_flyout.png")[0] is not None)
    meter, _ = meter_picture(ctx, "meter_beside_flyout.png")
    taskbar = top_level(ctx).get("Shell_TrayWnd")
    if meter is None or taskbar is None:
        shut_down(ctx, tray, problems)
        return problems + [f"no meter {meter} or taskbar {taskbar}"]
    if not toggle_open(ctx, problems, "on the icon's click"):
        shut_down(ctx, tray, problems)
        return problems
    # The desk's work area ends at the taskbar's top; the window's 384 x 544 physical pixels
    # stand 8 pixels above it, centred on the meter.
    work_bottom = taskbar[1][1]
    meter_x = meter[0] + (meter[2] - meter[0]) // 2
    wanted = (meter_x - 192, work_bottom - 8 - 544, meter_x + 192, work_bottom - 8)
    if flyout(ctx)[1] != wanted:
        problems.append(f"the window opened at {flyout(ctx)[1]}, expected {wanted}")

    # Presses that leave it open: on the window, on the icon (the notification area's first
    # square) and with the right button on the meter, whose menu the shell dismisses.
    notify_left = taskbar[1][2] - (taskbar[1][2] - taskbar[1][0]) // 5
    keep = [("the window", centre(flyout(ctx)[1]), "left"),
            ("the icon", (notify_left + 2, taskbar[1][1] + 2), "left"),
            ("the meter", centre(meter), "right")]
    for name, point, button in keep:
        press(ctx, point, button)
        if wait_for(lambda: not flyout_shown(ctx), 0.5):
            problems.append(f"a press on {name} at {point} hid the window")
            toggle_open(ctx, problems, f"again after the press on {name}")

    # Presses that hide it: the desktop, the taskbar, then a maximised window over the desktop.
    hide = [("the desktop", (1200, 300)), ("the taskbar", (400, taskbar[1][1] + 10))]
    for name, point in hide:
        press(ctx, point)
        if not wait_for(lambda: not flyout_shown(ctx)):
            problems.append(f"a press on {name} at {point} left the window open")
        toggle_open(ctx, problems, f"after the press on {name}")
    simctl(ctx, "window", "open", "editor", "--rect", "100", "100", "900", "700",
           "--state", "maximized")
    press(ctx, (300, 300))
    if not wait_for(lambda: not flyout_shown(ctx)):
        problems.append("a press on a maximised window left the window open")
    shut_down(ctx, tray, problems)
    return problems


def own_screen(ctx, width, height):
    """An X server of the case's own whose screen is `width` x `height`: the X display in the
    case's environment from here on. None when Xvfb cannot start."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                               f"{width}x{height}x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write)
    ctx.cleanups.append(server.kill)
    with os.fdopen(read) as numbers:
        number = numbers.readline().strip()
    if not number:
        return None
    ctx.env["DISPLAY"] = f":{number}"
    ctx.env["QT_QPA_PLATFORM"] = "xcb"
    return server


def x_geometry(ctx):
    """The quick-access window's geometry on the X screen, (x, y, width, height), if mapped."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=ctx.env, capture_output=True,
                          text=True).stdout
    for line in tree.splitlines():
        if '"VORN Quick Access"' in line:
            match = re.search(r" (\d+)x(\d+)\+(-?\d+)\+(-?\d+) ", line)
            if match:
                w, h, x, y = (int(v) for v in match.groups())
                return x, y, w, h
    return None


def grab(ctx, path):
    """The case's X screen as a PNG at `path` (libX11 reads the display from this process)."""
    from screen_png import grab_screen_png
    previous = os.environ.get("DISPLAY")
    os.environ["DISPLAY"] = ctx.env["DISPLAY"]
    try:
        grab_screen_png(path)
    finally:
        if previous is None:
            os.environ.pop("DISPLAY")
        else:
            os.environ["DISPLAY"] = previous


def screenshots_of_the_intro_and_the_placed_window(ctx):
    """On a screen the size of the simulated desk, the first show plays the launch intro over
    the window placed above the taskbar; both are kept as screenshots for review."""
    problems = []
    if own_screen(ctx, 2560, 1440) is None:
        return ["no X server for the case"]
    tray = start_tray(ctx)
    wait_for(lambda: meter_picture(ctx, "meter_under_flyout.png")[0] is not None)
    meter, _ = meter_picture(ctx, "meter_under_flyout.png")
    simctl(ctx, "tray", "click", "select")
    shown = time.monotonic()
    if not wait_for(lambda: x_geometry(ctx) is not None):
        shut_down(ctx, tray, problems)
        return problems + ["the window did not appear on the X screen"]
    folder = ctx.artifacts or ctx.root
    os.makedirs(folder, exist_ok=True)
    # The intro's steps run from 420 ms to 2380 ms after the show, the overlay goes at 2660 ms.
    time.sleep(max(0.0, shown + 1.2 - time.monotonic()))
    intro = os.path.join(folder, "flyout_launch_intro.png")
    grab(ctx, intro)
    time.sleep(max(0.0, shown + 3.5 - time.monotonic()))
    placed = os.path.join(folder, "flyout_above_taskbar.png")
    grab(ctx, placed)
    if meter is not None:
        meter_x = meter[0] + (meter[2] - meter[0]) // 2
        wanted = (meter_x - 192, 1440 - 48 - 8 - 544, 384, 544)
        if x_geometry(ctx) != wanted:
            problems.append(f"the window is at {x_geometry(ctx)} on the X screen, "
                            f"expected {wanted}")
    else:
        problems.append("the taskbar has no meter")
    for path in (intro, placed):
        if not os.path.isfile(path) or not os.path.getsize(path):
            problems.append(f"no screenshot {path}")
    if not problems and open(intro, "rb").read() == open(placed, "rb").read():
        problems.append("the screen during the intro is the screen after it")
    shut_down(ctx, tray, problems)
    return problems


CASES = [
    Case("the flyout opens above the taskbar centred on the meter and hides on outside presses",
         ["--background"], tray=True, env=TRAY_UI, drive=placement_and_dismissal, timeout=120,
         skip=SIMULATED_SHELL),
    Case("the first show plays the launch intro over the placed flyout on an X screen",
         ["--background"], tray=True, env=TRAY_UI,
         drive=screenshots_of_the_intro_and_the_placed_window, timeout=120,
         skip=SIMULATED_SHELL),
]
