"""The stand-in tray host (tests/tray_host) beside a case, for the UI host and config families."""
import queue
import subprocess
import threading

LOOP_ONLY = "VornStandInLoop"  # a class the broker does not look for: a host without a window


class StandIn:
    """tray_host_stand_in running beside the case (see tests/tray_host): started, and ready,
    before the program runs; ended when the case ends."""

    def __init__(self, ctx, args, env):
        full_env = dict(ctx.env)
        for key, value in env.items():
            if value is None:
                full_env.pop(key, None)
            else:
                full_env[key] = value
        self.proc = subprocess.Popen(ctx.runner + [ctx.stand_in, *args], env=full_env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        ctx.cleanups.append(self.end)

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.decode().rstrip("\r\n"))
        self.lines.put(None)

    def next_line(self, timeout=10):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return "(no line within %ss)" % timeout

    def end(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(timeout=30)


def with_stand_in(*args, env=None, expect="ready"):
    def setup(ctx):
        ctx.stand_in_process = StandIn(ctx, list(args), env or {})
        line = ctx.stand_in_process.next_line()
        if line != expect:
            raise RuntimeError(f"stand-in said {line!r}, expected {expect!r}")
    return setup


def stand_in_then(*lines, exit_code=None):
    """The stand-in's further lines are exactly `lines` (with no other within a short while),
    and it ends with `exit_code` when one is given."""
    def check(ctx, out, err):
        host = ctx.stand_in_process
        said = [host.next_line() for _ in lines]
        if said != list(lines):
            return [f"stand-in said {said}, expected {list(lines)}"]
        if exit_code is None:
            extra = host.next_line(timeout=0.5)
            return [] if extra.startswith("(no line") else [f"stand-in also said {extra!r}"]
        try:
            code = host.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            return ["stand-in did not end"]
        return [] if code == exit_code else [f"stand-in ended with {code}"]
    return check
