/*
 * Runs the message side of the window system for one process, with a queue for each thread and all
 * shared state under one mutex. A message for a window of this process goes straight into its
 * thread's queue; for another process the owner is looked up in the table and a Delivery datagram
 * is sent, which the receiving thread there hands to deliver. Threads take messages with
 * peek_message or get_message and pass them to dispatch_message, which calls the window procedure.
 * Procedures, hooks and queued calls run with the mutex released, because they may call back into
 * these functions.
 */
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <thread>

#include "platform/process_info.h"
#include "platform/unique_fd_posix.h"
#include "sim/internal/window_table.h"
#include "sim/live_state.h"
#include "sim/windows.h"

namespace vorn::sim {

// Lets the wait on several objects reach an Event's private flags. set returns a reference because
// a satisfied wait clears an auto-reset event through it. Both are used with the state's mutex
// held.
struct EventAccess {
  static bool& set(Event& event) { return event.set_; }
  static bool manual_reset(const Event& event) { return event.manual_reset_; }
};

namespace {

using platform::SystemError;
using namespace std::chrono_literals;

constexpr std::uint32_t kMinimumTimerMs = 10;  // USER_TIMER_MINIMUM

// due is the next expiry, and pending says that an earlier one has yet to be taken as WM_TIMER. A
// timer with window 0 belongs to the thread alone.
struct Timer {
  Hwnd window;
  std::uint64_t id;
  core::Duration period;
  core::TimePoint due;
  bool pending;
};

// Holds everything a hook procedure is called with, copied when the event is queued, so that
// run_hook_calls can run it later without looking the hook up again.
struct HookCall {
  HookHandle hook;
  WinEventProc procedure;
  std::uint32_t event;
  Hwnd window;
  std::int32_t object_id;
  std::int32_t child_id;
  std::uint32_t thread_id;
  std::uint32_t time;
};

// What one thread has waiting. It is created by the first lookup of the thread's id in
// State::queues, and since map entries do not move, a reference to it stays valid while the mutex
// is released.
struct Queue {
  std::deque<Msg> posted;
  std::deque<HookCall> hook_calls;
  std::deque<std::function<void()>> thread_calls;  // internal::call_on_thread
  std::vector<Timer> timers;
  // Kept apart from posted so that WM_QUIT is returned only once no posted message matches.
  std::optional<int> quit;
  bool new_input = false;  // input arrived since the thread last looked at its queue
  std::uint32_t last_message_time = 0;
  // Wakes what waits on this queue: its thread, its input signal's watcher, and its thread's
  // calls to other threads waiting to be done. Nothing else wakes them but events they wait on.
  std::condition_variable changed;
};

// thread_id names the queue that gets the window's messages; class_name lets unregister_class see
// that the class is still in use.
struct OwnWindow {
  WindowProc procedure;
  std::uint32_t thread_id;
  std::string class_name;
};

// Both ends of the event range are inclusive, and a filter of 0 accepts every process or thread.
// thread_id is the thread that set the hook, whose queue receives the calls.
struct Hook {
  HookHandle handle;
  std::uint32_t event_min;
  std::uint32_t event_max;
  WinEventProc procedure;
  std::uint32_t thread_id;
  std::uint32_t process_filter;
  std::uint32_t thread_filter;
  std::uint32_t flags;
};

struct ClassEntry {
  WindowProc procedure;
  std::uint16_t atom;
};

// A thread waiting on an event, registered for as long as it waits.
struct EventWaiter {
  const Event* event;
  std::condition_variable* wake;
};

// This process's side of the window system. Its mutex is never held while taking the table's
// lock. Never destroyed: the receiving threads may run
// until the process ends.
struct State {
  std::mutex mutex;
  std::condition_variable window_added;  // for a wait on a window not yet known
  core::Clock* clock = &core::steady_clock();
  std::map<std::uint32_t, Queue> queues;  // by thread id
  std::map<Hwnd, OwnWindow> windows;
  // The transparent comparison allows a lookup by string_view without building a string.
  std::map<std::string, ClassEntry, std::less<>> classes;
  std::vector<Hook> hooks;
  HookHandle next_hook = 1;
  std::uint16_t next_atom = 0xC000;
  std::uint64_t next_thread_timer = 1;
  std::set<std::string> receiving_roots;
  void (*input_handler)(const internal::Delivery&) = nullptr;
  std::vector<EventWaiter> event_waiters;
};

State& state() {
  static State* const instance = new State;
  return *instance;
}

// The cast keeps the low 32 bits, so the value wraps to 0 after 4294967296 ms, about 49.7 days.
std::uint32_t milliseconds(core::TimePoint t) {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

SystemError win32_error(std::uint32_t code) { return SystemError::win32(code); }

// Two zeros mean no filter. Otherwise both bounds are inclusive, so 5 and 5 accept message 5
// alone.
bool in_range(std::uint32_t message, std::uint32_t min, std::uint32_t max) {
  return (min == 0 && max == 0) || (message >= min && message <= max);
}

// Filter 0 accepts messages of any window and those without one, while kThreadMessagesOnly accepts
// just those whose hwnd is 0.
bool matches(const Msg& message, Hwnd filter, std::uint32_t min, std::uint32_t max) {
  const bool window_matches =
      filter == 0 || message.hwnd == filter || (filter == kThreadMessagesOnly && message.hwnd == 0);
  return window_matches && in_range(message.message, min, max);
}

// Marks the timers that have come due; missed periods fold into the one pending WM_TIMER.
void update_timers(Queue& queue, core::TimePoint now) {
  for (Timer& timer : queue.timers) {
    if (now < timer.due) continue;
    // Only the change to pending counts as new input, so a timer whose message is still waiting
    // does not mark the queue again at each period.
    if (!timer.pending) queue.new_input = true;
    timer.pending = true;
    // The next expiry keeps the timer's own rhythm instead of starting from now. With a period of
    // 10 ms, due at 100 and now at 135, 35 / 10 + 1 makes 4 periods, so due moves to 140.
    timer.due += timer.period * ((now - timer.due) / timer.period + 1);
  }
}

// Pending timers are left out, because their message can be taken already. The result is empty
// when there is no expiry to wait for.
std::optional<core::TimePoint> next_timer_due(const Queue& queue) {
  std::optional<core::TimePoint> next;
  for (const Timer& timer : queue.timers)
    if (!timer.pending && (!next || timer.due < *next)) next = timer.due;
  return next;
}

// Worked out from the queue's contents at each call, so it tells what is waiting whether or not
// new_input is set. Hook calls and thread calls both count as sent messages, and a quit code
// counts as a posted one.
std::uint32_t input_kinds(const Queue& queue) {
  std::uint32_t kinds = 0;
  if (!queue.posted.empty() || queue.quit) kinds |= win32::kQsPostMessage;
  if (!queue.hook_calls.empty() || !queue.thread_calls.empty()) kinds |= win32::kQsSendMessage;
  for (const Timer& timer : queue.timers)
    if (timer.pending) kinds |= win32::kQsTimer;
  return kinds;
}

// Wakes all waiters rather than one, since several threads can wait on the same queue for
// different things and a single wake could reach one that the change does not concern.
void notify(Queue& queue) { queue.changed.notify_all(); }

// Registers the calling thread's `wake` with each of `events` while it waits on them, under the
// state's mutex.
class EventWaits {
 public:
  EventWaits(State& s, std::span<Event* const> events, std::condition_variable& wake)
      : s_(s), wake_(&wake) {
    for (const Event* event : events) s_.event_waiters.push_back({event, wake_});
  }
  ~EventWaits() {
    // Entries are matched by the condition variable, which belongs to the calling thread's queue,
    // so the registrations of other threads stay.
    std::erase_if(s_.event_waiters, [&](const EventWaiter& w) { return w.wake == wake_; });
  }
  EventWaits(const EventWaits&) = delete;
  EventWaits& operator=(const EventWaits&) = delete;

 private:
  State& s_;
  std::condition_variable* wake_;
};

// Needs the state's mutex held by the caller. One event becomes one HookCall for each hook that
// accepts it, so a thread with two matching hooks gets two calls. The time is taken once, so they
// all carry the same one.
void queue_hook_calls(State& s, const internal::Delivery& event) {
  const std::uint32_t own_process = platform::current_process_id();
  const std::uint32_t time = milliseconds(s.clock->now());
  for (const Hook& hook : s.hooks) {
    if (event.message < hook.event_min || event.message > hook.event_max) continue;
    if (hook.process_filter != 0 && hook.process_filter != event.process_id) continue;
    if (hook.thread_filter != 0 && hook.thread_filter != event.thread_id) continue;
    const bool own = event.process_id == own_process;
    if (own && (hook.flags & win32::kWinEventSkipOwnProcess)) continue;
    // The comparison is with the thread that set the hook: events from other threads of this
    // process still pass this flag.
    if (own && event.thread_id == hook.thread_id && (hook.flags & win32::kWinEventSkipOwnThread))
      continue;
    Queue& queue = s.queues[hook.thread_id];
    queue.hook_calls.push_back({hook.handle, hook.procedure, event.message, event.hwnd,
                                event.object_id, event.child_id, event.thread_id, time});
    queue.new_input = true;
    notify(queue);
  }
}

// Runs on the receiving thread. Input goes to the registered handler, a window event to the hooks
// that accept it, and a posted message to the queue of the window's thread.
void deliver(const internal::Delivery& delivery) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  if (delivery.kind == internal::Delivery::kInput ||
      delivery.kind == internal::Delivery::kInputAnswer) {
    const auto handler = s.input_handler;
    // Released before the handler runs, so that the handler can call functions that lock this
    // mutex, which one thread cannot lock twice.
    lock.unlock();
    if (handler != nullptr) handler(delivery);
    return;
  }
  if (delivery.kind == internal::Delivery::kWinEvent) {
    queue_hook_calls(s, delivery);
    return;
  }
  const auto window = s.windows.find(delivery.hwnd);
  if (window == s.windows.end()) return;  // destroyed while the message travelled
  Queue& queue = s.queues[window->second.thread_id];
  // The time stays 0 here, because peek_message stamps the message when it returns it.
  queue.posted.push_back({delivery.hwnd, delivery.message, delivery.wparam, delivery.lparam, 0});
  queue.new_input = true;
  notify(queue);
}

bool fill_address(sockaddr_un& address, const std::string& path) {
  address = {};
  address.sun_family = AF_UNIX;
  // The path has to fit with its terminating zero. On Linux sun_path has 108 bytes, so 107
  // characters fit and 108 do not; a longer path is refused rather than cut short into a different
  // address.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Makes sure other processes of the current root can reach this one: a datagram socket at
// its delivery address, read by a thread of its own.
void ensure_receiver() {
  State& s = state();
  const std::string root = sim_root().string();
  {
    std::lock_guard lock(s.mutex);
    // The root is claimed before the socket is made, so two threads arriving together start one
    // receiver between them.
    if (!s.receiving_roots.insert(root).second) return;
  }
  // Gives the claim back when the socket cannot be made or bound, so that a later call tries
  // again.
  auto forget = [&] {
    std::lock_guard lock(s.mutex);
    s.receiving_roots.erase(root);
  };
  std::error_code ignored;
  std::filesystem::create_directories(root + "/window-queues", ignored);
  const std::string path = internal::delivery_address(platform::current_process_id());
  sockaddr_un address;
  platform::UniqueFd receiver(
      fill_address(address, path) ? ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0) : -1);
  if (!receiver) return forget();
  ::unlink(path.c_str());  // left by an earlier process that had this id
  if (::bind(receiver.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return forget();
  // The receiving thread keeps the socket for the rest of the process.
  std::thread([fd = receiver.release()] {
    internal::Delivery delivery{};
    for (;;) {
      const ssize_t n = ::recv(fd, &delivery, sizeof delivery, 0);
      // Datagrams keep their boundaries, so one recv yields one whole Delivery, and a shorter one
      // is dropped. An interrupted call is repeated; any other error ends the thread.
      if (n == static_cast<ssize_t>(sizeof delivery)) deliver(delivery);
      if (n < 0 && errno != EINTR) return;
    }
  }).detach();
}

// The result is empty when this process has no such window. The procedure is copied under the
// mutex and called after its release, since it may create, post to or destroy windows itself. A
// class registered without a procedure falls back to def_window_proc.
std::optional<std::int64_t> call_procedure(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                                           std::int64_t lparam) {
  WindowProc procedure = nullptr;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const auto it = s.windows.find(window);
    if (it == s.windows.end()) return std::nullopt;
    procedure = it->second.procedure;
  }
  if (procedure == nullptr) return def_window_proc(window, message, wparam, lparam);
  return procedure(window, message, wparam, lparam);
}

// Calls run in the order they were queued. One that arrives while the batch runs goes into the
// emptied queue and waits for the next round.
void run_thread_calls() {
  State& s = state();
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard lock(s.mutex);
    calls.swap(s.queues[platform::current_thread_id()].thread_calls);
  }
  for (const auto& call : calls) call();
}

// Runs what is queued for the calling thread, hook calls before thread calls. Swapping the batch
// out first means that a procedure which raises another event adds to the queue without disturbing
// this loop.
void run_hook_calls() {
  State& s = state();
  std::deque<HookCall> calls;
  {
    std::lock_guard lock(s.mutex);
    calls.swap(s.queues[platform::current_thread_id()].hook_calls);
  }
  for (const HookCall& call : calls)
    call.procedure(call.hook, call.event, call.window, call.object_id, call.child_id,
                   call.thread_id, call.time);
  run_thread_calls();
}

// Needs the state's mutex held. Posted messages and timers go with their window, so nothing is
// returned later for a handle that is gone. Handles not in this process's map are passed over.
void forget_windows(State& s, const std::vector<Hwnd>& windows) {
  for (Hwnd window : windows) {
    const auto it = s.windows.find(window);
    if (it == s.windows.end()) continue;
    Queue& queue = s.queues[it->second.thread_id];
    std::erase_if(queue.posted, [&](const Msg& m) { return m.hwnd == window; });
    std::erase_if(queue.timers, [&](const Timer& t) { return t.window == window; });
    s.windows.erase(it);
    notify(queue);
  }
}

// WM_DESTROY to the window and then its descendants, while their handles still work; then
// they leave the table.
void destroy_tree(Hwnd window) {
  std::vector<Hwnd> windows{window};
  // The list is taken once, before any procedure runs. A window that one of the procedures has
  // meanwhile destroyed is skipped, as call_procedure no longer finds it.
  const std::vector<Hwnd> children = enum_child_windows(window);
  windows.insert(windows.end(), children.begin(), children.end());
  for (Hwnd each : windows) (void)call_procedure(each, win32::kWmDestroy, 0, 0);
  // WM_NCDESTROY last of all, the descendants before the window.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    (void)call_procedure(*it, win32::kWmNcDestroy, 0, 0);
  (void)internal::with_table(
      [&](internal::Table& table) { internal::remove_window_tree(table, window); });
  State& s = state();
  std::lock_guard lock(s.mutex);
  forget_windows(s, windows);
}

}  // namespace

namespace internal {

// Sends one datagram through a socket of its own and never blocks. A receiver whose queue is full
// gives the quota error; one that is missing or has died counts as an invalid window handle.
std::expected<void, SystemError> send_delivery(std::uint32_t process_id, const Delivery& delivery) {
  sockaddr_un address;
  if (!fill_address(address, delivery_address(process_id)))
    return std::unexpected(win32_error(win32::kErrorInvalidWindowHandle));
  const platform::UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(SystemError::last_os());
  const ssize_t sent = ::sendto(fd.get(), &delivery, sizeof delivery, MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = errno;
  if (sent == static_cast<ssize_t>(sizeof delivery)) return {};
  if (error == EAGAIN) return std::unexpected(win32_error(win32::kErrorNotEnoughQuota));
  return std::unexpected(win32_error(win32::kErrorInvalidWindowHandle));
}

void receive_input(void (*handler)(const Delivery&)) {
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Stored before the receiver is started, so that the first input datagram it reads finds the
    // handler. Without a handler, deliver drops input.
    s.input_handler = handler;
  }
  ensure_receiver();
}

// The kept machine answers: the file is parsed again only once it has changed.
std::optional<std::uint32_t> call_failure(std::string_view call) {
  const auto machine = read_machine_snapshot();
  // When the machine cannot be read no failure is injected, and the calling function goes on.
  if (!machine) return std::nullopt;
  return take_call_failure(**machine, call);
}

// Waits without a time limit for a message to this one window and takes it from the queue of the
// window's thread, whichever thread is calling. Messages for other windows stay in place. The
// window is looked up again after each wake, since it may have been added or destroyed meanwhile.
Msg wait_posted_message(Hwnd window) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  for (;;) {
    const auto it = s.windows.find(window);
    if (it != s.windows.end()) {
      Queue& queue = s.queues[it->second.thread_id];
      const auto message = std::find_if(queue.posted.begin(), queue.posted.end(),
                                        [&](const Msg& m) { return m.hwnd == window; });
      if (message != queue.posted.end()) {
        const Msg taken = *message;
        queue.posted.erase(message);
        return taken;
      }
      queue.changed.wait(lock);
    } else {
      // create_window gives this notice for each window it adds, so the loop has to check whether
      // it was the one wanted.
      s.window_added.wait(lock);
    }
  }
}

// Unlike destroy_window, this does not ask for the window's own thread; the procedures then run on
// the caller's thread.
void destroy_window_of_process(Hwnd window) { destroy_tree(window); }

// Runs the call on another thread and waits for it, at most for bound; a call to the own thread
// runs at once. The target gets to it when it next peeks, or while it waits in this function
// itself. False means that the bound passed first: the call stays queued and may still run later,
// so whatever it refers to has to live that long.
bool call_on_thread(std::uint32_t thread_id, std::function<void()> call,
                    std::chrono::milliseconds bound) {
  const std::uint32_t own = platform::current_thread_id();
  if (thread_id == own) {
    call();
    return true;
  }
  State& s = state();
  // Shared between caller and call, so a call that runs after the caller has given up still has a
  // flag to set.
  auto done = std::make_shared<bool>(false);  // under s.mutex
  std::unique_lock lock(s.mutex);
  Queue& caller = s.queues[own];
  Queue& target = s.queues[thread_id];
  // Queues are never removed, so the caller's stays for the call.
  target.thread_calls.push_back([call = std::move(call), done, &caller] {
    call();
    State& st = state();
    std::lock_guard done_lock(st.mutex);
    *done = true;
    notify(caller);
  });
  target.new_input = true;
  notify(target);
  // Measured on the steady clock and not on the state's clock, so a window clock that stands still
  // does not hold the caller past the bound.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!*done) {
    if (!caller.thread_calls.empty()) {
      // The other thread may be waiting for this one in turn, as sent messages do.
      lock.unlock();
      run_thread_calls();
      lock.lock();
      // The mutex was released while the batch ran, so the flag may have been set: it is tested
      // again before any wait.
      continue;
    }
    if (caller.changed.wait_until(lock, deadline) == std::cv_status::timeout) return *done;
  }
  return true;
}

}  // namespace internal

core::Clock& window_clock() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return *s.clock;
}

// Only the address is kept, so the clock has to outlive its use by the window functions.
void set_window_clock(core::Clock& clock) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.clock = &clock;
}

std::expected<std::uint64_t, SystemError> get_module_handle() {
  if (auto failure = internal::call_failure("GetModuleHandleW"))
    return std::unexpected(win32_error(*failure));
  return 0x400000;  // the image base Windows gives an executable
}

// Classes are kept for this process alone and do not go into the table. Atoms count up from
// 0xC000, so the first class gets 0xC000 and the second 0xC001.
std::expected<std::uint16_t, SystemError> register_class(std::string_view name,
                                                         WindowProc procedure) {
  if (auto failure = internal::call_failure("RegisterClassW"))
    return std::unexpected(win32_error(*failure));
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.classes.contains(name))
    return std::unexpected(win32_error(win32::kErrorClassAlreadyExists));
  const std::uint16_t atom = s.next_atom++;
  s.classes.emplace(std::string(name), ClassEntry{procedure, atom});
  return atom;
}

std::expected<void, SystemError> unregister_class(std::string_view name) {
  if (auto failure = internal::call_failure("UnregisterClassW"))
    return std::unexpected(win32_error(*failure));
  State& s = state();
  std::lock_guard lock(s.mutex);
  const auto it = s.classes.find(name);
  if (it == s.classes.end()) return std::unexpected(win32_error(win32::kErrorClassDoesNotExist));
  // The class has to stay as long as a window of this process uses it.
  for (const auto& [handle, window] : s.windows)
    if (window.class_name == name)
      return std::unexpected(win32_error(win32::kErrorClassHasWindows));
  s.classes.erase(it);
  return {};
}

// The class's procedure is found first, then the handle is taken from the table, then the window
// is recorded in State, and at the end the two creation messages run. The calling thread becomes
// the window's thread. Each step needs the one before it, and a failure up to the table step
// leaves State's windows unchanged.
std::expected<Hwnd, SystemError> create_window(const CreateWindowParams& params) {
  if (auto failure = internal::call_failure("CreateWindowExW"))
    return std::unexpected(win32_error(*failure));
  State& s = state();
  WindowProc procedure = nullptr;
  {
    std::lock_guard lock(s.mutex);
    const auto it = s.classes.find(params.class_name);
    // "STATIC" is a system class: every process has it, with the default procedure.
    if (it != s.classes.end())
      procedure = it->second.procedure;
    else if (params.class_name == "STATIC")
      procedure = def_window_proc;
    else
      return std::unexpected(win32_error(win32::kErrorCannotFindWndClass));
  }
  // Reachable before the window is listed: another process may post to it at once.
  ensure_receiver();
  const std::uint32_t thread = platform::current_thread_id();
  Hwnd created = 0;
  // Carries a failure found inside the table out of the lambda, while done tells whether the table
  // could be used at all.
  std::optional<SystemError> error;
  auto done = internal::with_table([&](internal::Table& table) {
    // A message-only window gets a handle but no table entry. created stays 0 when this process
    // has no entry, and that is reported as the quota error.
    if (params.parent == kHwndMessage) {
      // Only this process knows it; the handle still comes from the root's count.
      if (internal::own_process_entry(table) != nullptr) created = internal::take_handle(table);
      if (created == 0) error = win32_error(win32::kErrorNotEnoughQuota);
      return;
    }
    if (params.parent != 0 && internal::find_window_entry(table, params.parent) == nullptr) {
      error = win32_error(win32::kErrorInvalidWindowHandle);
      return;
    }
    const internal::ProcessEntry* process = internal::own_process_entry(table);
    internal::WindowEntry entry{};
    entry.parent = params.parent;
    entry.process_id = process != nullptr ? process->id : 0;
    entry.thread_id = thread;
    entry.style = params.style;
    entry.ex_style = params.ex_style;
    // The table holds edges and not sizes: x of 10 with a width of 200 gives a right edge of 210.
    entry.rect = {params.x, params.y, params.x + params.width, params.y + params.height};
    entry.dpi_awareness = internal::thread_dpi_awareness();
    internal::copy_text(entry.class_name, sizeof entry.class_name, params.class_name);
    internal::copy_text(entry.title, sizeof entry.title, params.title);
    const internal::WindowEntry* added =
        process != nullptr ? internal::add_window(table, entry) : nullptr;
    if (added == nullptr) {
      error = win32_error(win32::kErrorNotEnoughQuota);
      return;
    }
    created = added->handle;
  });
  if (!done) return std::unexpected(done.error());
  if (error) return std::unexpected(*error);
  {
    std::lock_guard lock(s.mutex);
    // Has to come before the creation messages, because call_procedure finds the window through
    // this map. The notice after it is for wait_posted_message.
    s.windows[created] = {procedure, thread, params.class_name};
    s.window_added.notify_all();
  }
  (void)call_procedure(created, win32::kWmNcCreate, 0, 0);
  (void)call_procedure(created, win32::kWmCreate, 0, 0);
  return created;
}

// A window may be destroyed only by its own thread. One that exists but belongs to another thread
// or process gives access denied, and a handle that names no window is invalid.
std::expected<void, SystemError> destroy_window(Hwnd window) {
  if (auto failure = internal::call_failure("DestroyWindow"))
    return std::unexpected(win32_error(*failure));
  State& s = state();
  std::optional<std::uint32_t> thread;
  {
    std::lock_guard lock(s.mutex);
    if (const auto it = s.windows.find(window); it != s.windows.end())
      thread = it->second.thread_id;
  }
  if (!thread)
    return std::unexpected(win32_error(is_window(window) ? win32::kErrorAccessDenied
                                                         : win32::kErrorInvalidWindowHandle));
  if (*thread != platform::current_thread_id())
    return std::unexpected(win32_error(win32::kErrorAccessDenied));
  destroy_tree(window);
  return {};
}

// Answers WM_NCCREATE with 1 and everything else with 0. WM_CLOSE goes through destroy_window and
// its thread check, so it has an effect only on the window's own thread.
std::int64_t def_window_proc(Hwnd window, std::uint32_t message, std::uint64_t, std::int64_t) {
  if (message == win32::kWmNcCreate) return 1;
  if (message == win32::kWmClose) (void)destroy_window(window);
  return 0;
}

// Calls the procedure directly, so the message overtakes everything in the queue. It serves
// windows of the calling thread; any other handle is refused as invalid.
std::expected<std::int64_t, SystemError> send_message(Hwnd window, std::uint32_t message,
                                                      std::uint64_t wparam, std::int64_t lparam) {
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const auto it = s.windows.find(window);
    if (it == s.windows.end() || it->second.thread_id != platform::current_thread_id())
      return std::unexpected(win32_error(win32::kErrorInvalidWindowHandle));
  }
  auto result = call_procedure(window, message, wparam, lparam);
  // The mutex was released after the check, so the window may have gone by the time call_procedure
  // looks for it again.
  if (!result) return std::unexpected(win32_error(win32::kErrorInvalidWindowHandle));
  return *result;
}

// Tries this process's own windows first, without touching the table, and treats window 0 as a
// message to the calling thread. For another process, success means that the datagram was
// accepted, not that a window has taken the message.
std::expected<void, SystemError> post_message(Hwnd window, std::uint32_t message,
                                              std::uint64_t wparam, std::int64_t lparam) {
  if (auto failure = internal::call_failure("PostMessageW"))
    return std::unexpected(win32_error(*failure));
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    const auto it = s.windows.find(window);
    if (window == 0 || it != s.windows.end()) {
      const std::uint32_t thread =
          window == 0 ? platform::current_thread_id() : it->second.thread_id;
      Queue& queue = s.queues[thread];
      queue.posted.push_back({window, message, wparam, lparam, 0});
      queue.new_input = true;
      notify(queue);
      return {};
    }
  }
  std::optional<std::uint32_t> owner;
  (void)internal::with_table([&](internal::Table& table) {
    if (const auto* entry = internal::find_window_entry(table, window)) owner = entry->process_id;
  });
  if (!owner) return std::unexpected(win32_error(win32::kErrorInvalidWindowHandle));
  // No datagram is sent to such a process. WM_CLOSE removes the window and its descendants from
  // the table, and other messages succeed without effect.
  if (*owner >= internal::kFirstSimulatedProcess) {
    // A simulated application leaves everything to DefWindowProcW.
    if (message == win32::kWmClose)
      (void)internal::with_table(
          [&](internal::Table& table) { internal::remove_window_tree(table, window); });
    return {};
  }
  return internal::send_delivery(
      *owner, {internal::Delivery::kPost, message, window, wparam, lparam, 0, 0,
               platform::current_process_id(), platform::current_thread_id(), 0});
}

// The thread must already have a queue, which it gets for instance from its first peek. find is
// used instead of indexing, so that an unknown id fails and does not gain a queue.
std::expected<void, SystemError> post_thread_message(std::uint32_t thread_id, std::uint32_t message,
                                                     std::uint64_t wparam, std::int64_t lparam) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  const auto it = s.queues.find(thread_id);
  if (it == s.queues.end()) return std::unexpected(win32_error(win32::kErrorInvalidThreadId));
  it->second.posted.push_back({0, message, wparam, lparam, 0});
  it->second.new_input = true;
  notify(it->second);
  return {};
}

void post_quit_message(int exit_code) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  Queue& queue = s.queues[platform::current_thread_id()];
  // There is one slot, so a second call before WM_QUIT is taken replaces the exit code.
  queue.quit = exit_code;
  queue.new_input = true;
  notify(queue);
}

// Runs the calls waiting for this thread, whatever the filters say, and then looks for a matching
// posted message, then WM_QUIT, then a timer that has come due. Without kPmRemove the message
// stays where it is and can be returned again.
std::optional<Msg> peek_message(Hwnd filter, std::uint32_t min, std::uint32_t max,
                                std::uint32_t flags) {
  State& s = state();
  std::unique_lock lock(s.mutex, std::defer_lock);
  // WinEvents and calls from other threads go before posted messages, as sent messages do: one
  // that came in while the last ones ran is run before a message posted after it is returned.
  for (;;) {
    run_hook_calls();
    lock.lock();
    const Queue& pending = s.queues[platform::current_thread_id()];
    // Tested under the lock that is then kept to the end, so no call can slip in between finding
    // both queues empty and clearing new_input.
    if (pending.hook_calls.empty() && pending.thread_calls.empty()) break;
    lock.unlock();
  }
  Queue& queue = s.queues[platform::current_thread_id()];
  // Everything in the queue now counts as seen, even what the filter passes over. A later wait
  // sleeps until something new arrives, unless it asks for input already available.
  queue.new_input = false;
  // The upper 16 bits name the kinds wanted, and 0 means all of them. If neither posted messages
  // nor timers are among them, running the waiting calls was the whole task.
  const std::uint32_t kinds = flags >> 16;
  if (kinds != 0 && (kinds & (win32::kQsPostMessage | win32::kQsTimer)) == 0) return std::nullopt;
  const bool remove = (flags & win32::kPmRemove) != 0;
  const core::TimePoint now = s.clock->now();
  auto taken = [&](Msg message) {
    message.time = milliseconds(now);
    if (remove) queue.last_message_time = message.time;
    return message;
  };
  const auto posted = std::find_if(queue.posted.begin(), queue.posted.end(),
                                   [&](const Msg& m) { return matches(m, filter, min, max); });
  if (posted != queue.posted.end()) {
    const Msg message = *posted;
    if (remove) queue.posted.erase(posted);
    return taken(message);
  }
  if (queue.quit && in_range(win32::kWmQuit, min, max)) {
    const Msg message{0, win32::kWmQuit, static_cast<std::uint64_t>(*queue.quit), 0, 0};
    if (remove) queue.quit.reset();
    return taken(message);
  }
  // Reached only when no posted message or quit code matched, so timers give way to both. However
  // many periods have passed, one WM_TIMER is returned for them.
  update_timers(queue, now);
  for (Timer& timer : queue.timers) {
    const Msg message{timer.window, win32::kWmTimer, timer.id, 0, 0};
    if (!timer.pending || !matches(message, filter, min, max)) continue;
    if (remove) timer.pending = false;
    return taken(message);
  }
  return std::nullopt;
}

// Blocks until peek_message has something to return. The result is false for WM_QUIT, whose wparam
// holds the exit code, and true for any other message.
bool get_message(Msg& message, Hwnd filter, std::uint32_t min, std::uint32_t max) {
  State& s = state();
  for (;;) {
    if (auto next = peek_message(filter, min, max, win32::kPmRemove)) {
      message = *next;
      return message.message != win32::kWmQuit;
    }
    std::unique_lock lock(s.mutex);
    Queue& queue = s.queues[platform::current_thread_id()];
    // A queued call counts even when a peek cleared the flag after the call came in.
    auto ready = [&] {
      // The passing of time sets no flag by itself: this call turns a due timer into new input, so
      // it belongs inside the condition.
      update_timers(queue, s.clock->now());
      return queue.new_input || !queue.thread_calls.empty();
    };
    if (const auto due = next_timer_due(queue))
      s.clock->wait_until(lock, queue.changed, *due, ready);
    else
      queue.changed.wait(lock, ready);
  }
}

// True means that this was a key message, even if no character follows, as for a released key or a
// system key.
bool translate_message(const Msg& message) {
  if (message.message != win32::kWmKeyDown && message.message != win32::kWmKeyUp &&
      message.message != win32::kWmSysKeyDown && message.message != win32::kWmSysKeyUp)
    return false;
  // Without a keyboard layout only letters, digits and space have characters; no shift state.
  const std::uint64_t key = message.wparam;
  const bool letter = key >= 'A' && key <= 'Z';
  // Letters arrive as upper-case codes and leave as lower-case characters: 'A' is 65, and 65 - 65
  // + 97 gives 97, which is 'a'. The WM_CHAR is posted, so it comes after the messages already in
  // the queue.
  if (message.message == win32::kWmKeyDown && (letter || (key >= '0' && key <= '9') || key == ' '))
    (void)post_message(message.hwnd, win32::kWmChar, letter ? key - 'A' + 'a' : key,
                       message.lparam);
  return true;
}

// Gives 0 without calling anything for a window of another thread, for one that is gone, and for a
// thread message, whose hwnd of 0 is not in the map.
std::int64_t dispatch_message(const Msg& message) {
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const auto it = s.windows.find(message.hwnd);
    if (it == s.windows.end() || it->second.thread_id != platform::current_thread_id()) return 0;
  }
  return call_procedure(message.hwnd, message.message, message.wparam, message.lparam).value_or(0);
}

// The time of the last message this thread removed; a peek that leaves the message in place does
// not change it.
std::uint32_t get_message_time() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.queues[platform::current_thread_id()].last_message_time;
}

// Ties the signal to the calling thread's queue. The descriptor becomes readable when that queue
// gets input, so the thread can wait for messages together with other descriptors.
std::expected<std::unique_ptr<ThreadInputSignal>, SystemError> ThreadInputSignal::create() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return std::unexpected(SystemError::last_os());
  std::unique_ptr<ThreadInputSignal> signal(
      new ThreadInputSignal(fd, platform::current_thread_id()));
  // Started once the object is complete, because the new thread uses it at once. The object lives
  // on the heap, so the raw pointer stays right when the unique_ptr is moved.
  signal->watcher_ = std::thread([raw = signal.get()] { raw->watch(); });
  return signal;
}

ThreadInputSignal::ThreadInputSignal(int fd, std::uint32_t thread_id)
    : fd_(fd), thread_id_(thread_id) {}

ThreadInputSignal::~ThreadInputSignal() {
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Set under the mutex, so that watch cannot miss the notice between its test and its wait. The
    // join comes before the close, as the watcher could otherwise write to a descriptor number
    // already closed or reused.
    stopping_ = true;
    notify(s.queues[thread_id_]);
  }
  if (watcher_.joinable()) watcher_.join();
  ::close(fd_);
}

void ThreadInputSignal::acknowledge() {
  std::uint64_t count = 0;
  // Emptied while signalled_ is still true, which keeps watch from writing. In the other order
  // this read could swallow a new signal. With nothing to read, the non-blocking descriptor fails
  // at once and the loop ends.
  while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
  State& s = state();
  std::lock_guard lock(s.mutex);
  signalled_ = false;
  // The thread peeks everything next; only what comes after that signals again.
  Queue& queue = s.queues[thread_id_];
  queue.new_input = false;
  notify(queue);
}

// Runs on the signal's own thread. It writes to the descriptor once when the queue has input and
// then stays silent until acknowledge clears signalled_, so many messages make one signal.
void ThreadInputSignal::watch() {
  State& s = state();
  std::unique_lock lock(s.mutex);
  while (!stopping_) {
    Queue& queue = s.queues[thread_id_];
    update_timers(queue, s.clock->now());
    // Waiting calls are looked at apart from new_input, because acknowledge clears that flag while
    // they may still be in the queue.
    const bool input = queue.new_input || !queue.thread_calls.empty() || !queue.hook_calls.empty();
    if (!signalled_ && input) {
      signalled_ = true;
      const std::uint64_t one = 1;
      while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
      }
      continue;
    }
    const std::optional<core::TimePoint> due = next_timer_due(queue);
    // A signal already standing would gain nothing from a timer, so the wait then has no time
    // limit; acknowledge or the destructor ends it.
    if (signalled_ || !due) {
      queue.changed.wait(lock);
      continue;
    }
    // Until the timer is due, or anything changes what to wait for.
    s.clock->wait_until(lock, queue.changed, *due, [&] {
      update_timers(queue, s.clock->now());
      // A changed due time ends the wait too. If this waits for a timer at 200 ms and another is
      // set for 50 ms, the signal would otherwise come 150 ms late.
      return stopping_ || signalled_ || queue.new_input || !queue.thread_calls.empty() ||
             !queue.hook_calls.empty() || next_timer_due(queue) != due;
    });
  }
}

Event::Event(bool manual_reset, bool initially_set)
    : manual_reset_(manual_reset), set_(initially_set) {}

Event::~Event() = default;

// Each thread registered for this event wakes and tests again under the mutex. For an auto-reset
// event the first to do so clears it, and the others go on waiting. With nobody waiting, the event
// stays set for a later wait.
void Event::set() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  set_ = true;
  for (const EventWaiter& waiter : s.event_waiters)
    if (waiter.event == this) waiter.wake->notify_all();
}

void Event::reset() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  set_ = false;
}

// Returns kWaitObject0 plus the index of a set event, or plus the number of events for queue
// input: with three events, the second gives 1 and input gives 3. Events are tested before input,
// the lowest index first. No message is taken; the caller has to peek for it.
std::expected<std::uint32_t, SystemError> msg_wait_for_multiple_objects(
    std::span<Event* const> events, std::uint32_t timeout_ms, std::uint32_t wake_mask,
    std::uint32_t flags) {
  if (auto failure = internal::call_failure("MsgWaitForMultipleObjectsEx"))
    return std::unexpected(win32_error(*failure));
  State& s = state();
  std::unique_lock lock(s.mutex);
  Queue& queue = s.queues[platform::current_thread_id()];
  // Declared after the lock and so destroyed before it, which removes the registrations with the
  // mutex still held on each way out.
  const EventWaits registered(s, events, queue.changed);
  const core::TimePoint start = s.clock->now();
  const std::optional<core::TimePoint> deadline =
      timeout_ms == win32::kInfinite ? std::nullopt
                                     : std::optional(start + std::chrono::milliseconds(timeout_ms));
  std::optional<std::uint32_t> result;
  // This test has effects: on success it clears an auto-reset event or new_input. It must not run
  // again after it has returned true, which is why result is checked straight after the waits.
  auto ready = [&] {
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (!EventAccess::set(*events[i])) continue;
      if (!EventAccess::manual_reset(*events[i])) EventAccess::set(*events[i]) = false;
      result = win32::kWaitObject0 + static_cast<std::uint32_t>(i);
      return true;
    }
    update_timers(queue, s.clock->now());
    // Input already seen by an earlier peek or wait does not count again unless
    // kMwmoInputAvailable is given. A waiting thread call counts in either case.
    const bool input =
        (flags & win32::kMwmoInputAvailable) || queue.new_input || !queue.thread_calls.empty();
    if (input && (input_kinds(queue) & wake_mask) != 0) {
      queue.new_input = false;
      result = win32::kWaitObject0 + static_cast<std::uint32_t>(events.size());
      return true;
    }
    return false;
  };
  // Tested before the deadline, so a timeout of 0 still reports what is ready and gives
  // kWaitTimeout only when nothing is.
  while (!ready()) {
    // Sleeps until the deadline or the next timer, whichever is earlier: with 100 ms left and a
    // timer due in 30, it wakes after 30. Timers matter here only if the mask asks for them.
    std::optional<core::TimePoint> wake = deadline;
    if (wake_mask & win32::kQsTimer)
      if (const auto due = next_timer_due(queue); due && (!wake || *due < *wake)) wake = due;
    if (deadline && s.clock->now() >= *deadline) return win32::kWaitTimeout;
    if (wake)
      s.clock->wait_until(lock, queue.changed, *wake, ready);
    else
      queue.changed.wait(lock, ready);
    if (result) break;
  }
  return *result;
}

// Setting the same window and id again replaces the timer: its period starts anew and an expiry
// not yet taken is dropped. For window 0, an id that names no timer of this thread is ignored and
// a fresh one is returned.
std::expected<std::uint64_t, SystemError> set_timer(Hwnd window, std::uint64_t id,
                                                    std::uint32_t elapse_ms) {
  if (auto failure = internal::call_failure("SetTimer"))
    return std::unexpected(win32_error(*failure));
  State& s = state();
  std::lock_guard lock(s.mutex);
  std::uint32_t thread = platform::current_thread_id();
  if (window != 0) {
    const auto it = s.windows.find(window);
    if (it == s.windows.end())
      return std::unexpected(win32_error(win32::kErrorInvalidWindowHandle));
    thread = it->second.thread_id;
  }
  Queue& queue = s.queues[thread];
  const auto existing = std::find_if(queue.timers.begin(), queue.timers.end(), [&](const Timer& t) {
    return t.window == window && t.id == id;
  });
  if (window == 0 && existing == queue.timers.end()) id = s.next_thread_timer++;
  // An elapse time of 0 becomes 10 ms. The lower bound also keeps the period above zero, by which
  // update_timers divides.
  const core::Duration period =
      std::chrono::milliseconds(std::clamp<std::uint32_t>(elapse_ms, kMinimumTimerMs, 0x7FFFFFFF));
  const Timer timer{window, id, period, s.clock->now() + period, false};
  if (existing != queue.timers.end())
    *existing = timer;
  else
    queue.timers.push_back(timer);
  notify(queue);
  return window == 0 ? id : std::max<std::uint64_t>(id, 1);
}

// Looks through the queues of all threads. A pending expiry goes with its timer, so no WM_TIMER
// for it is returned afterwards.
std::expected<void, SystemError> kill_timer(Hwnd window, std::uint64_t id) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  for (auto& [thread, queue] : s.queues)
    if (std::erase_if(queue.timers,
                      [&](const Timer& t) { return t.window == window && t.id == id; }) > 0)
      return {};
  return std::unexpected(win32_error(win32::kErrorInvalidParameter));
}

std::expected<HookHandle, SystemError> set_win_event_hook(
    std::uint32_t event_min, std::uint32_t event_max, WinEventProc procedure,
    std::uint32_t process_id, std::uint32_t thread_id, std::uint32_t flags) {
  if (auto failure = internal::call_failure("SetWinEventHook"))
    return std::unexpected(win32_error(*failure));
  if (procedure == nullptr || event_min > event_max || (flags & win32::kWinEventInContext))
    return std::unexpected(win32_error(win32::kErrorInvalidParameter));
  // The receiver comes before the count, since other processes send their events here as soon as
  // the count is above 0. An event that arrives before the hook is listed matches nothing and is
  // dropped.
  ensure_receiver();
  bool counted = false;
  (void)internal::with_table([&](internal::Table& table) {
    if (auto* process = internal::own_process_entry(table)) {
      ++process->hooks;
      counted = true;
    }
  });
  if (!counted) return std::unexpected(win32_error(win32::kErrorNotEnoughQuota));
  State& s = state();
  std::lock_guard lock(s.mutex);
  const HookHandle handle = s.next_hook++;
  s.hooks.push_back({handle, event_min, event_max, procedure, platform::current_thread_id(),
                     process_id, thread_id, flags});
  return handle;
}

std::expected<void, SystemError> unhook_win_event(HookHandle hook) {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (std::erase_if(s.hooks, [&](const Hook& h) { return h.handle == hook; }) == 0)
      return std::unexpected(win32_error(win32::kErrorInvalidHookHandle));
    // Calls still queued for the hook are removed from every thread's queue, so a later peek does
    // not run its procedure.
    for (auto& [thread, queue] : s.queues)
      std::erase_if(queue.hook_calls, [&](const HookCall& call) { return call.hook == hook; });
  }
  (void)internal::with_table([&](internal::Table& table) {
    if (auto* process = internal::find_process_entry(table, platform::current_process_id()))
      if (process->hooks > 0) --process->hooks;
  });
  return {};
}

// Hooks of this process are served directly from State. Other processes are picked by their hook
// count alone, and each applies its hooks' ranges and filters when the event reaches it.
void raise_win_event(std::uint32_t event, Hwnd window, std::int32_t object_id,
                     std::int32_t child_id) {
  const internal::Delivery delivery{internal::Delivery::kWinEvent,
                                    event,
                                    window,
                                    0,
                                    0,
                                    object_id,
                                    child_id,
                                    platform::current_process_id(),
                                    platform::current_thread_id(),
                                    0};
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    queue_hook_calls(s, delivery);
  }
  std::vector<std::uint32_t> listeners;
  (void)internal::with_table([&](internal::Table& table) {
    for (const auto& process : internal::used_processes(table))
      if (process.id != 0 && process.hooks > 0 && process.id != delivery.process_id)
        listeners.push_back(process.id);
  });
  // Sent after the table has been left, so its lock is not held during the sends. Failures are
  // ignored: a listener whose queue is full misses the event.
  for (std::uint32_t listener : listeners) (void)internal::send_delivery(listener, delivery);
}

}  // namespace vorn::sim
