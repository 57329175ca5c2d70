"""`vorn list`, mostly on the simulated machine."""
import re
import subprocess

from case_table import (DESK_LINE, DESK_SUNSHINE, DESK_SUNSHINE_WITHOUT_EDID, LAPTOP_LINE,
                        MONITOR_INTERFACE, NO_SIM, Case, set_knobs, simctl, use_machine)

# without EDID or friendly name at 60000/1001 Hz.
VARIED_LINES = (
    "id=\\\\?\\DISPLAY#SDE2401#1&aaaa&0&UID1" + MONITOR_INTERFACE +
    "\tname=Side 24\tdevice=\\\\.\\DISPLAY2\tconnector=2"
    "\tsunshine={93d89287-145d-593e-b463-81fad51c9acb}\trect=-1440,0,1440,2560"
    "\tnative=2560x1440\trefresh=241500000/4028320\tphysical\n"
    "id=\\\\?\\DISPLAY#TVX0001#1&bbbb&0&UID2" + MONITOR_INTERFACE +
    "\tname=\\\\.\\DISPLAY1\tdevice=\\\\.\\DISPLAY1\tconnector=0"
    "\tsunshine={7f017463-ecd8-54f3-9461-b3e69bdf7d75}\trect=0,0,1920,1080"
    "\tnative=1920x1080\trefresh=60000/1001\tprimary physical\n")
LIST_LINE = re.compile(
    r"id=[^\t\n]+\tname=[^\t\n]+\tdevice=\\\\\.\\DISPLAY\d+\tconnector=\d+"
    r"\tsunshine=(-|\{[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\})"
    r"\trect=-?\d+,-?\d+,\d+,\d+\tnative=\d+x\d+\trefresh=\d+/\d+\t(primary )?(physical|virtual)")



def well_formed_lines(ctx, out, err):
    lines = out.splitlines()
    problems = [] if lines else ["no display listed"]
    problems += [f"malformed line: {line!r}" for line in lines if not LIST_LINE.fullmatch(line)]
    if sum("\tprimary " in line for line in lines) > 1:
        problems.append("more than one primary display")
    return problems


def readers_never_see_a_torn_machine(ctx, out, err):
    """Two `vorn list` loops run while vorn_simctl unplugs and plugs a monitor: every listing
    is the whole of one state, and no reader ever meets a half-written machine. The monitor
    details are a call of their own, as on Windows: an unplug between the path query and that
    call gives the desk row without its details, which is a consistent answer of each call."""
    both, laptop_only = DESK_LINE + LAPTOP_LINE, LAPTOP_LINE
    details_missed = DESK_LINE.replace(DESK_SUNSHINE, DESK_SUNSHINE_WITHOUT_EDID) + LAPTOP_LINE
    readers = [subprocess.Popen(
        ["sh", "-c", f'for i in $(seq 40); do "{ctx.program}" list; echo ---; done'],
        env=ctx.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE) for _ in range(2)]
    for i in range(40):
        simctl(ctx, "unplug" if i % 2 == 0 else "plug", "desk")
    problems = []
    for reader in readers:
        listing, errors = reader.communicate(timeout=60)
        if errors:
            problems.append(f"reader error output: {errors.decode()!r}")
        for block in listing.decode().split("---\n")[:-1]:
            if block not in (both, laptop_only, details_missed):
                problems.append(f"torn listing: {block!r}")
    return problems


CASES = [
    Case("list on a fresh root shows the default machine", ["list"],
         stdout=DESK_LINE + LAPTOP_LINE, skip=NO_SIM),
    Case("list prints every display of the machine file", ["list"], stdout=VARIED_LINES,
         setup=use_machine("varied.json"), skip=NO_SIM),
    Case("list leaves out an unplugged monitor", ["list"], stdout=LAPTOP_LINE,
         setup=lambda ctx: simctl(ctx, "unplug", "desk"), skip=NO_SIM),
    Case("list prints well-formed lines for the active displays", ["list"], stdout=None,
         check=well_formed_lines),
    Case("list fails with the last of five transient failures", ["list"],
         stderr='Error: Failure("QueryDisplayConfig failed with Win32 error 1168")\n',
         exit_code=1, setup=set_knobs(fail__QueryDisplayConfig=1168), skip=NO_SIM),
    Case("list readers never see a torn machine", ["list"], stdout=DESK_LINE + LAPTOP_LINE,
         check=readers_never_see_a_torn_machine, skip=NO_SIM, timeout=120),
]
