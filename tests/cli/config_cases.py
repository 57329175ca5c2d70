"""`vorn config`: the profile store and the reload signal to a running UI."""
import json
import os

from case_table import (APPDATA_UNAVAILABLE, DESK_ID, MACHINES, MONITOR_INTERFACE, NO_APPDATA,
                        NO_SIM, Case, error, program_path, simctl, usage_case)
from stand_in import LOOP_ONLY, stand_in_then, with_stand_in

DEFAULT_CONFIG = {"version": 2, "groups": [{"id": 0, "route": {"kind": "mirror"}}],
                  "selected_group_id": 0}
DEFAULT_CONFIG_TEXT = json.dumps(DEFAULT_CONFIG, indent=2) + "\n"


def store_file(ctx):
    return os.path.join(ctx.appdata, "VORN", "config-profiles-v1.json")


def with_store(active, *profiles):
    """A profile store holding (id, revision) profiles with the default configuration."""
    def setup(ctx):
        os.makedirs(os.path.dirname(store_file(ctx)), exist_ok=True)
        with open(store_file(ctx), "w") as f:
            json.dump({"version": 1, "active_profile": active, "launch_intro_disabled": False,
                       "auto_map_on_login": False,
                       "profiles": [{"id": i, "revision": r, "config": DEFAULT_CONFIG}
                                    for i, r in profiles]}, f)
    return setup


def both(*setups):
    def setup(ctx):
        for s in setups:
            s(ctx)
    return setup


def stored_profiles(*expected):
    """The store afterwards: its (id, revision) profiles and active id."""
    *profiles, active = expected

    def check(ctx, out, err):
        with open(store_file(ctx)) as f:
            store = json.load(f)
        got = [(p["id"], p["revision"]) for p in store["profiles"]]
        if got != list(profiles) or store["active_profile"] != active:
            return [f"store holds {got} with {store['active_profile']} active"]
        return []
    return check


def config_file(name):
    def setup(ctx):
        with open(os.path.join(ctx.root, name), "w") as f:
            json.dump(DEFAULT_CONFIG, f)
    return setup


def in_root(name):
    return lambda ctx: program_path(os.path.join(ctx.root, name), ctx.system)


def store_in_other_forms(ctx):
    # The store through a detour, and (on Windows) in capitals: the same file either way.
    detour = os.path.join(ctx.appdata, "VORN", "..", "VORN", "config-profiles-v1.json")
    return program_path(detour, ctx.system).upper() if ctx.system == "windows" else detour


def file_text_is(name, text):
    def check(ctx, out, err):
        with open(os.path.join(ctx.root, name)) as f:
            got = f.read()
        return [] if got == text else [f"{name} holds {got!r}"]
    return check


def ambiguous_machine(ctx):
    with open(os.path.join(MACHINES, "varied.json")) as f:
        machine = json.load(f)
    machine["monitors"][1]["device_path"] = machine["monitors"][0]["device_path"].lower()
    path = os.path.join(ctx.root, "ambiguous.json")
    with open(path, "w") as f:
        json.dump(machine, f)
    simctl(ctx, "reset", path)



LISTENING = with_stand_in("--listen", "--class", LOOP_ONLY)
TWO = with_store("default", ("default", 1), ("Work", 1))
THREE = with_store("default", ("default", 1), ("Work", 1), ("home", 4))

CASES = [
    usage_case("config without a subcommand", ["config"]),
    usage_case("config subcommand in other letter case", ["config", "LIST"]),
    Case("config without a data folder fails before reading the subcommand", ["config", "LIST"],
         stderr=APPDATA_UNAVAILABLE + "VORN error [cli:command session=-]: LOCALAPPDATA is not "
         "available\n" + error('ConfigError("LOCALAPPDATA is not available")'), exit_code=1,
         env=NO_APPDATA),
    Case("config path", ["config", "path"],
         stdout=lambda ctx: program_path(store_file(ctx), ctx.system) + "\n"),
    Case("config list on a fresh store", ["config", "list"],
         stdout='[\n  {\n    "active": true,\n    "id": "default",\n    "revision": 1\n  }\n]\n'),
    Case("config list marks no row active when the active id differs in case", ["config", "list"],
         stdout='[\n  {\n    "active": false,\n    "id": "default",\n    "revision": 1\n  }\n]\n',
         setup=with_store("DEFAULT", ("default", 1))),
    Case("config show prints the active configuration", ["config", "show"],
         stdout=DEFAULT_CONFIG_TEXT),
    Case("config show prints a named profile", ["config", "show", "WORK"],
         stdout=DEFAULT_CONFIG_TEXT, setup=TWO),
    usage_case("config show with two profiles", ["config", "show", "a", "b"]),
    Case("config save needs a profile id", ["config", "save"],
         stderr=error('"config save requires a profile id"'), exit_code=1),
    Case("config save into an existing profile in other case keeps its id", ["config", "save", "work"],
         stdout="saved=Work revision=2\n", setup=TWO,
         check=stored_profiles(("default", 1), ("Work", 2), "default")),
    Case("config save beyond three profiles", ["config", "save", "fourth"],
         stderr=error('ConfigError("cannot create config profile fourth; the 3-profile limit is '
                      'reached")'), exit_code=1, setup=THREE,
         check=stored_profiles(("default", 1), ("Work", 1), ("home", 4), "default")),
    Case("config activate with no UI running", ["config", "activate", "WORK"],
         stdout="active=Work revision=1 reload=not-running\n", setup=TWO,
         check=stored_profiles(("default", 1), ("Work", 1), "Work")),
    Case("config activate signals the running UI to reload", ["config", "activate", "Work"],
         stdout="active=Work revision=1 reload=signaled\n", setup=both(TWO, LISTENING),
         check=stand_in_then("reload")),
    Case("config reload with no UI running", ["config", "reload"], stdout="reload=not-running\n"),
    Case("config reload signals the running UI", ["config", "reload"],
         stdout="reload=signaled\n", setup=LISTENING, check=stand_in_then("reload")),
    usage_case("config reload with an argument", ["config", "reload", "x"]),
    Case("config delete repeats the id as typed", ["config", "delete", "WORK"],
         stdout="deleted=WORK\n", setup=TWO, check=stored_profiles(("default", 1), "default")),
    Case("config delete refuses the active profile", ["config", "delete", "Default"],
         stderr=error('ConfigError("cannot delete active config profile default")'),
         exit_code=1, setup=TWO),
    Case("config import of a new inactive profile does not signal",
         ["config", "import", "extra", in_root("in.json")], stdout="imported=extra revision=1\n",
         setup=config_file("in.json"),
         check=stored_profiles(("default", 1), ("extra", 1), "default")),
    Case("config import over an existing profile needs --replace",
         ["config", "import", "work", in_root("in.json")],
         stderr=error('ConfigError("config profile Work already exists; use --replace to '
                      'overwrite it")'), exit_code=1, setup=both(TWO, config_file("in.json"))),
    Case("config import with --activate twice replaces and activates",
         ["config", "import", "work", in_root("in.json"), "--activate", "--replace", "--activate"],
         stdout="imported=Work revision=2 reload=not-running\n",
         setup=both(TWO, config_file("in.json")),
         check=stored_profiles(("default", 1), ("Work", 2), "Work")),
    Case("config import into the active profile signals the running UI",
         ["config", "import", "default", in_root("in.json"), "--replace"],
         stdout="imported=default revision=2 reload=signaled\n",
         setup=both(config_file("in.json"), LISTENING), check=stand_in_then("reload")),
    usage_case("config import with --force", ["config", "import", "a", "f.json", "--force"]),
    Case("config import needs a file", ["config", "import", "a"],
         stderr=error('"config import requires a JSON file path"'), exit_code=1),
    Case("config export writes a new file", ["config", "export", "default", in_root("out.json")],
         stdout=lambda ctx: f"exported=default path={in_root('out.json')(ctx)}\n",
         check=file_text_is("out.json", DEFAULT_CONFIG_TEXT)),
    Case("config export refuses an existing file without --force",
         ["config", "export", "default", in_root("in.json")],
         stderr=lambda ctx: error(json.dumps(f"refusing to overwrite {in_root('in.json')(ctx)}; "
                                             "pass --force to replace it")),
         exit_code=1, setup=config_file("in.json")),
    Case("config export with --force replaces the file",
         ["config", "export", "default", in_root("in.json"), "--force"],
         stdout=lambda ctx: f"exported=default path={in_root('in.json')(ctx)}\n",
         setup=config_file("in.json"), check=file_text_is("in.json", DEFAULT_CONFIG_TEXT)),
    Case("config export refuses the profile store in another form, even with --force",
         ["config", "export", "default", store_in_other_forms, "--force"],
         stderr=error('"refusing to export over the config profile store"'), exit_code=1,
         setup=with_store("default", ("default", 1))),
    usage_case("config export with another option", ["config", "export", "a", "f", "--replace"]),
    Case("config set-target keeps the id as typed", ["config", "set-target", DESK_ID.lower()],
         stdout="saved=default revision=2 reload=not-running\n", skip=NO_SIM,
         check=lambda ctx, out, err: [] if DESK_ID.lower() in open(store_file(ctx)).read()
         .replace("\\\\", "\\") else ["the id as typed is not stored"]),
    Case("config set-target of a display that is not there", ["config", "set-target", "nope"],
         stderr=error('"active physical display id not found: nope"'), exit_code=1),
    Case("config set-target of an id two displays share in other case",
         ["config", "set-target", "\\\\?\\display#sde2401#1&AAAA&0&uid1" + MONITOR_INTERFACE],
         stderr=error(json.dumps("display id is ambiguous: \\\\?\\display#sde2401#1&AAAA&0&uid1"
                                 + MONITOR_INTERFACE)), exit_code=1,
         setup=ambiguous_machine, skip=NO_SIM),
    Case("config clear-target", ["config", "clear-target"],
         stdout="saved=default revision=2 reload=not-running\n"),
    Case("config reset signals the running UI", ["config", "reset"],
         stdout="reset=default revision=2 reload=signaled\n", setup=LISTENING,
         check=stand_in_then("reload")),
]
