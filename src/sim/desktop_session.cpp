/*
 * Keeps one simulated desktop session per root in a small text file and builds the session, power
 * and desktop calls on top of it. Reads go through read_state(); changes go through with_state(),
 * which replaces the file only when its text differs. A change is stored first and announced
 * afterwards, so a window that reacts to a message can already read the new state. Open desktop
 * handles are separate: they live in a table of this process alone, under a mutex of its own.
 */
#include "sim/desktop_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/unique_fd_posix.h"
#include "sim/internal/window_table.h"
#include "sim/live_state.h"

namespace vorn::sim {

using platform::SystemError;

namespace {

// The state as the file holds it: one "key value..." line each.
struct State {
  bool locked = false;
  bool suspended = false;
  std::string input_desktop{kDefaultDesktop};
  std::vector<Hwnd> session_windows;
  std::map<PowerNotifyHandle, Hwnd> power_windows;
  // Kept in the file, so handles stay unique across the processes of a root and are not given out
  // again after an unregistration.
  PowerNotifyHandle next_power_handle = 0x7000;
  std::uint64_t changes = 0;
};

// Takes the keys in any order. A missing key keeps its default, so empty input yields the default
// state.
State parse(std::istream& in) {
  State state;
  std::string key;
  while (in >> key) {
    if (key == "locked")
      in >> state.locked;
    else if (key == "suspended")
      in >> state.suspended;
    else if (key == "input") {
      // Drops the one space after the key, which getline would otherwise put at the front of the
      // name. Reading by line lets a name hold spaces.
      in.get();  // the name is the rest of the line
      std::getline(in, state.input_desktop);
    } else if (key == "next_power")
      in >> state.next_power_handle;
    else if (key == "changes")
      in >> state.changes;
    else if (key == "session") {
      Hwnd window = 0;
      in >> window;
      state.session_windows.push_back(window);
    } else if (key == "power") {
      PowerNotifyHandle handle = 0;
      Hwnd window = 0;
      in >> handle >> window;
      state.power_windows[handle] = window;
    }
  }
  return state;
}

// The inverse of parse(). Equal states must give equal text, since with_state() compares texts to
// decide whether to write. A default state reads "locked 0", "suspended 0", "input Default",
// "next_power 28672" (0x7000), "changes 0".
std::string text(const State& state) {
  std::ostringstream out;
  out << "locked " << state.locked << "\nsuspended " << state.suspended << "\ninput "
      << state.input_desktop << "\nnext_power " << state.next_power_handle << "\nchanges "
      << state.changes << '\n';
  for (Hwnd window : state.session_windows) out << "session " << window << '\n';
  for (const auto& [handle, window] : state.power_windows)
    out << "power " << handle << ' ' << window << '\n';
  return out.str();
}

// Registrations of windows that are gone (their process ended) do not count.
State live(State state) {
  // `state` is a copy, so the kept state may still list dead windows; they leave the file with the
  // next change that is written.
  std::erase_if(state.session_windows, [](Hwnd w) { return !is_window(w); });
  std::erase_if(state.power_windows, [](const auto& entry) { return !is_window(entry.second); });
  return state;
}

// The state file is only ever replaced whole (renamed over) under an exclusive flock of
// desktop_session.lock, so a reader needs no lock: the file it holds open is current while it
// is still linked. This process keeps the file it last read and what it holds, which makes the
// duplications' look at every refresh one fstat.
struct KeptState {
  std::mutex mutex;
  // The root that `file` was opened under; when the root differs, the kept state belongs to
  // another session.
  std::string root;
  platform::UniqueFd file;
  State state;
};
KeptState& kept_state() {
  // Never deleted, so threads still running while the process exits can go on using it.
  static KeptState* const kept = new KeptState;
  return *kept;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    // Reads at an offset of its own, so the descriptor's position plays no part. End of file and a
    // failed read both end the loop with what was read so far.
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

// The state as the file now holds it (the default state while there is none); `kept.mutex`
// is held.
const State& current(KeptState& kept) {
  std::string storage;
  const std::string_view root_text = sim_root_text(storage);
  struct stat seen {};
  // Renaming a new file over this one takes its last link away, so st_nlink is 0 once it has been
  // replaced. While it is linked and the root is the same, the kept state is returned without
  // reading.
  if (kept.file && kept.root == root_text && ::fstat(kept.file.get(), &seen) == 0 &&
      seen.st_nlink > 0)
    return kept.state;
  std::string root(root_text);
  // Made empty (the default state) when there is none yet, so that there is a file to keep.
  kept.file.reset(
      ::open((root + "/desktop_session").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
  kept.root = std::move(root);
  // With no file open the text is empty and parse() gives the defaults; the next call tries to
  // open it again.
  std::istringstream in(kept.file ? read_all(kept.file.get()) : std::string());
  kept.state = parse(in);
  return kept.state;
}

State read_state() {
  KeptState& kept = kept_state();
  std::lock_guard guard(kept.mutex);
  return live(current(kept));
}

// Reads and, for a change, replaces the state under the root's lock.
template <class Change>
auto with_state(Change change) {
  // `change` edits the state in place and its result is handed back. It must not call read_state()
  // or with_state(), as the mutex is not recursive, and it must return a value, since a void
  // result could not be stored: hence the `return 0` in several callers.
  KeptState& kept = kept_state();
  std::lock_guard guard(kept.mutex);  // this process's threads; the flock is for processes
  const std::filesystem::path root = sim_root();
  const platform::UniqueFd lock(
      ::open((root / "desktop_session.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  // A signal can interrupt the wait for another process's lock, so EINTR alone is tried again.
  while (lock && ::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
  }
  // Read only after the lock is taken: another process could replace a state read earlier, and
  // this write would then undo its change.
  State state = live(current(kept));
  // Taken after the dead windows are dropped, so dropping them does not count as a change and
  // causes no write.
  const std::string before = text(state);
  auto result = change(state);
  const std::string after = text(state);
  if (after != before) {
    const std::string path = (root / "desktop_session").string();
    // Written in full under another name, then swapped in by the rename as one step. One fixed
    // name is enough because writers take turns on the flock.
    const std::string temporary = path + ".new";
    platform::UniqueFd out(::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (out &&
        ::write(out.get(), after.data(), after.size()) == static_cast<ssize_t>(after.size()) &&
        ::rename(temporary.c_str(), path.c_str()) == 0) {
      // `out` is the very file now in place, so the next current() finds it linked and reads
      // nothing.
      kept.file = std::move(out);
      kept.state = std::move(state);
    } else {
      (void)::unlink(temporary.c_str());
    }
  }
  return result;
}

// An error when call_failure() has a code for this call name, else success. Callers ask before
// they change state, so an injected failure leaves nothing behind.
std::expected<void, SystemError> injected(std::string_view call) {
  if (auto code = internal::call_failure(call)) return std::unexpected(SystemError::win32(*code));
  return {};
}

// The desktops this process has open: the thread desktop is one fixed handle, opened input
// desktops get their own and keep the name they had when opened.
constexpr DesktopHandle kThreadDesktop = 0x60;
struct OpenDesktops {
  std::mutex mutex;
  std::map<DesktopHandle, std::string> names{{kThreadDesktop, std::string(kDefaultDesktop)}};
  // Goes up by 4 with each open and never back, so a closed handle does not come to mean a later
  // desktop.
  DesktopHandle next = 0x64;
};
OpenDesktops& open_desktops() {
  static OpenDesktops* const desktops = new OpenDesktops;
  return *desktops;
}

// Returns a copy, since another thread may close the handle as soon as the mutex is free.
std::optional<std::string> name_of(DesktopHandle desktop) {
  OpenDesktops& open = open_desktops();
  std::lock_guard lock(open.mutex);
  const auto found = open.names.find(desktop);
  if (found == open.names.end()) return std::nullopt;
  return found->second;
}

// Power windows come in handle order, and a window with two registrations is listed twice, so it
// gets each broadcast twice. A session window is listed once.
std::vector<Hwnd> registered_windows(bool power) {
  const State state = read_state();
  if (!power) return state.session_windows;
  std::vector<Hwnd> windows;
  for (const auto& entry : state.power_windows) windows.push_back(entry.second);
  return windows;
}

void post_to_registered(bool power, std::uint32_t message, std::uint32_t code) {
  // lParam of a session change is the session id; the programs run in session 1.
  for (Hwnd window : registered_windows(power))
    (void)post_message(window, message, code, power ? 0 : 1);
}

}  // namespace

DesktopSession desktop_session() {
  const State state = read_state();
  return DesktopSession{state.locked,
                        state.suspended,
                        state.input_desktop,
                        state.session_windows.size(),
                        state.power_windows.size(),
                        state.changes};
}

std::expected<std::unique_ptr<Event>, SystemError> create_event(bool manual_reset,
                                                                bool initially_set) {
  if (auto failed = injected("CreateEventW"); !failed) return std::unexpected(failed.error());
  return std::make_unique<Event>(manual_reset, initially_set);
}

std::expected<void, SystemError> wts_register_session_notification(Hwnd window) {
  if (auto failed = injected("WTSRegisterSessionNotification"); !failed) return failed;
  if (!is_window(window))
    return std::unexpected(SystemError::win32(win32::kErrorInvalidWindowHandle));
  // Registering a window again succeeds without adding it.
  with_state([&](State& state) {
    if (std::find(state.session_windows.begin(), state.session_windows.end(), window) ==
        state.session_windows.end())
      state.session_windows.push_back(window);
    return 0;
  });
  return {};
}

std::expected<void, SystemError> wts_unregister_session_notification(Hwnd window) {
  // live() has dropped windows that are gone before the lambda runs, so such a window is reported
  // as not found.
  const bool found =
      with_state([&](State& state) { return std::erase(state.session_windows, window) > 0; });
  if (!found) return std::unexpected(SystemError::win32(win32::kErrorInvalidParameter));
  return {};
}

std::expected<PowerNotifyHandle, SystemError> register_suspend_resume_notification(Hwnd window) {
  if (auto failed = injected("RegisterSuspendResumeNotification"); !failed)
    return std::unexpected(failed.error());
  if (!is_window(window))
    return std::unexpected(SystemError::win32(win32::kErrorInvalidWindowHandle));
  return with_state([&](State& state) {
    // Each call takes a fresh handle, also for a window that already has one: first 0x7000, then
    // 0x7001.
    const PowerNotifyHandle handle = state.next_power_handle++;
    state.power_windows[handle] = window;
    return handle;
  });
}

std::expected<void, SystemError> unregister_suspend_resume_notification(PowerNotifyHandle handle) {
  const bool found =
      with_state([&](State& state) { return state.power_windows.erase(handle) > 0; });
  if (!found) return std::unexpected(SystemError::win32(win32::kErrorInvalidHandle));
  return {};
}

std::expected<DesktopHandle, SystemError> get_thread_desktop(std::uint32_t thread_id) {
  if (auto failed = injected("GetThreadDesktop"); !failed) return std::unexpected(failed.error());
  // Zero is refused; other ids get the same fixed handle with no check that the thread exists.
  if (thread_id == 0) return std::unexpected(SystemError::win32(win32::kErrorInvalidThreadId));
  return kThreadDesktop;
}

std::expected<DesktopHandle, SystemError> open_input_desktop() {
  // Read before open.mutex is taken, so no file work runs under it.
  const std::string name = desktop_session().input_desktop;
  OpenDesktops& open = open_desktops();
  std::lock_guard lock(open.mutex);
  const DesktopHandle handle = open.next;
  open.next += 4;
  open.names[handle] = name;
  return handle;
}

std::expected<void, SystemError> close_desktop(DesktopHandle desktop) {
  OpenDesktops& open = open_desktops();
  std::lock_guard lock(open.mutex);
  // The thread's desktop is never closed by its handle.
  if (desktop == kThreadDesktop || open.names.erase(desktop) == 0)
    return std::unexpected(SystemError::win32(win32::kErrorInvalidHandle));
  return {};
}

std::expected<bool, SystemError> desktop_receives_input(DesktopHandle desktop) {
  if (auto failed = injected("GetUserObjectInformationW"); !failed)
    return std::unexpected(failed.error());
  const auto name = name_of(desktop);
  if (!name) return std::unexpected(SystemError::win32(win32::kErrorInvalidHandle));
  // Compares the name from opening time with the input desktop of now, so one handle's answer
  // changes: opened on "Default" it gives true, false after lock_session() has switched to
  // "Winlogon", and true again after the unlock.
  return *name == desktop_session().input_desktop;
}

std::expected<std::string, SystemError> desktop_name(DesktopHandle desktop) {
  if (auto failed = injected("GetUserObjectInformationW"); !failed)
    return std::unexpected(failed.error());
  const auto name = name_of(desktop);
  if (!name) return std::unexpected(SystemError::win32(win32::kErrorInvalidHandle));
  return *name;
}

void switch_desktop(std::string_view name) {
  // Counts even when `name` already is the input desktop, so the file is written each time.
  with_state([&](State& state) {
    state.input_desktop = std::string(name);
    ++state.changes;
    return 0;
  });
  raise_win_event(win32::kEventSystemDesktopSwitch, get_desktop_window(), win32::kObjIdWindow, 0);
}

void session_change(std::uint32_t code) {
  post_to_registered(false, win32::kWmWtsSessionChange, code);
}

void power_broadcast(std::uint32_t code) {
  post_to_registered(true, win32::kWmPowerBroadcast, code);
}

void lock_session() {
  // The flag goes first and the notification last, so a window handling kWtsSessionLock finds
  // `locked` set and the secure desktop in place. The flag does not raise `changes`; the switch
  // does, once.
  with_state([](State& state) {
    state.locked = true;
    return 0;
  });
  switch_desktop(kSecureDesktop);
  session_change(win32::kWtsSessionLock);
}

void unlock_session() {
  with_state([](State& state) {
    state.locked = false;
    return 0;
  });
  const auto machine = read_machine();
  const std::int64_t delay_ms =
      machine ? knob(*machine, "session.unlock_desktop_delay_ms").value_or(0) : 0;
  // A missing knob or machine counts as 0 and takes this branch, as does a negative delay.
  if (delay_ms <= 0) {
    switch_desktop(kDefaultDesktop);
    session_change(win32::kWtsSessionUnlock);
    return;
  }
  session_change(win32::kWtsSessionUnlock);
  // Meanwhile the session reads as unlocked while the secure desktop still has the input. No mutex
  // or file lock is held during the sleep.
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  switch_desktop(kDefaultDesktop);
}

void suspend_machine() {
  // Raises `changes` itself, since no desktop switch goes with a suspend; resume_machine() leaves
  // the count alone.
  with_state([](State& state) {
    state.suspended = true;
    ++state.changes;
    return 0;
  });
  power_broadcast(win32::kPbtApmSuspend);
}

void resume_machine() {
  with_state([](State& state) {
    state.suspended = false;
    return 0;
  });
  power_broadcast(win32::kPbtApmResumeSuspend);
  power_broadcast(win32::kPbtApmResumeAutomatic);
}

}  // namespace vorn::sim
