#pragma once

// The root's window table as a shared memory map of "windows.table": fixed-size entries, so
// every process of the root reads and changes it in place under the table's lock, without
// parsing. For window_table.cpp and window_messages.cpp.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "platform/system_error.h"
#include "sim/windows.h"

namespace vorn::sim::internal {

constexpr std::size_t kMaxWindows = 1024;
constexpr std::size_t kMaxProcesses = 256;
// Simulated applications get ids above the kernel's PID_MAX_LIMIT, which no process has.
constexpr std::uint32_t kFirstSimulatedProcess = 4194304 + 4;

struct ProcessEntry {
  std::uint32_t id;              // 0: a free entry
  std::uint32_t hooks;           // WinEvent hooks the process holds
  std::uint32_t keyboard_hooks;  // low-level keyboard hooks it holds (input.cpp)
  std::uint32_t mouse_hooks;     // low-level mouse hooks it holds (input.cpp)
  std::uint64_t start_time;      // 0 for a simulated application
  char image[520];
  bool simulated() const { return id >= kFirstSimulatedProcess; }
};

// A move or placement another process asked for, applied when it is due (window_placement.cpp).
struct PendingRequest {
  enum Kind : std::uint8_t { kNone = 0, kMove = 1, kPlacement = 2 } kind;
  std::uint64_t due_ns;  // steady clock
  Rect rect;             // the new window rectangle, or rcNormalPosition as given
  std::uint32_t flags;
  std::uint32_t show_cmd;
};

struct WindowEntry {
  Hwnd handle;
  Hwnd parent;
  std::uint32_t process_id;
  std::uint32_t thread_id;
  std::uint32_t style;
  std::uint32_t ex_style;
  Rect rect;  // on the desktop for a top-level window, else relative to the parent
  bool cloaked;
  bool desktop;  // GetDesktopWindow's: in no z-order
  char class_name[257];
  char title[513];
  char name[65];
  // Placement (window_placement.cpp): a zeroed entry is a normal, DPI-unaware window.
  std::uint8_t show;           // ShowState
  std::uint8_t dpi_awareness;  // DpiAwareness
  bool restore_to_maximized;
  bool hung;
  std::uint32_t reply_delay_ms;
  Rect normal;  // screen coordinates; where a maximized or minimized window restores to
  PendingRequest pending;
};

struct Table {
  std::uint64_t layout;      // changes with the entries' layout
  std::uint64_t generation;  // odd while a process changes the table (see with_table)
  Hwnd next_handle;
  std::uint32_t next_simulated_process;
  Hwnd desktop;
  Hwnd shell;
  std::uint32_t window_count;
  std::uint32_t process_end;  // every process entry from here on is free
  ProcessEntry processes[kMaxProcesses];
  // Every window, front to back: a child's place among its siblings is its order here, and
  // every topmost top-level window comes before every other top-level window.
  WindowEntry windows[kMaxWindows];
};

// Runs `f` on the table under its lock (this process's threads and the other processes
// alike), after dropping the processes that no longer run and their windows.
std::expected<void, platform::SystemError> with_table(const std::function<void(Table&)>& f);
// Runs `f`, which only reads, on the table as with_table would, without taking the lock where
// no process changed the table meanwhile and every process with an entry still runs; otherwise
// under the lock. `f` may run twice (its first results are to be replaced, not added to), and
// a run without the lock may see a change half made: it must stay within the table whatever
// it reads, as the lookups here do.
std::expected<void, platform::SystemError> read_table(const std::function<void(Table&)>& f);

// The process entries up to the table's end of used ones; free entries among them have id 0.
inline std::span<ProcessEntry> used_processes(Table& table) {
  return {table.processes, std::min<std::size_t>(table.process_end, kMaxProcesses)};
}
// The number of windows, within the table's bounds.
std::uint32_t window_count(Table& table);

WindowEntry* find_window_entry(Table& table, Hwnd window);
// Adds a window at the top of its band (among its siblings for a child), with the next handle
// unless it has one; null when the table is full.
WindowEntry* add_window(Table& table, const WindowEntry& entry);
// A new handle for a window that stays out of the table (a message-only window).
Hwnd take_handle(Table& table);
// Removes the window and its descendants.
void remove_window_tree(Table& table, Hwnd window);
// Explorer's taskbars ("Shell_TrayWnd" with its "TrayNotifyWnd", "Shell_SecondaryTrayWnd"):
// gone, or added again with new handles as the machine's applications describe them.
void remove_taskbars(Table& table);
void add_taskbars(Table& table, const Machine& machine);
// The calling process's entry, made on first use.
ProcessEntry* own_process_entry(Table& table);
ProcessEntry* find_process_entry(Table& table, std::uint32_t process_id);
void copy_text(char* out, std::size_t size, std::string_view text);

// The calling thread's DPI awareness (SetThreadDpiAwarenessContext), which its new windows get.
std::uint8_t thread_dpi_awareness();
// Queues a program's move of another process's window (SetWindowPos): `rect` is the new
// window rectangle.
void request_move(WindowEntry& entry, const Rect& rect, bool async);

// Where a process of the root receives what other processes post to its windows.
std::string delivery_address(std::uint32_t process_id);

// What goes from one process to another: a posted message, a WinEvent, or a low-level input
// event for the receiver's hooks and the answer whether it passed them (input.cpp).
struct Delivery {
  enum Kind : std::uint32_t { kPost = 1, kWinEvent = 2, kInput = 3, kInputAnswer = 4 } kind;
  std::uint32_t message;  // or the event
  Hwnd hwnd;
  std::uint64_t wparam;
  std::int64_t lparam;
  std::int32_t object_id;
  std::int32_t child_id;
  std::uint32_t process_id;  // the event's
  std::uint32_t thread_id;
  std::uint64_t extra;  // a mouse event's dwExtraInfo
};

// Sends to another process of the root; its error when it cannot take it.
std::expected<void, platform::SystemError> send_delivery(std::uint32_t process_id,
                                                         const Delivery& delivery);
// Where this process's kInput and kInputAnswer deliveries go, called on the receiving thread;
// makes this process reachable in the current root.
void receive_input(void (*handler)(const Delivery&));

// The injected failure of a call (`fail.<call>`), read from a copy of the machine that is
// refreshed only when machine.json has been replaced.
std::optional<std::uint32_t> call_failure(std::string_view call);

// For the shell windows, whose owner may read and close them from any of its threads: waits
// for the next message posted to the window; destroys it without the creating-thread rule.
Msg wait_posted_message(Hwnd window);
void destroy_window_of_process(Hwnd window);

// Runs `call` on a thread of this process while it retrieves or waits for messages (at once on
// the calling thread) and waits for it, running the calls queued for the caller meanwhile.
// False when it has not run within `bound`; it may still run later, so it owns what it uses.
bool call_on_thread(std::uint32_t thread_id, std::function<void()> call,
                    std::chrono::milliseconds bound);

}  // namespace vorn::sim::internal
