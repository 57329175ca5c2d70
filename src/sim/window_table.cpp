/*
 * Keeps the simulated windows and processes in one file that the processes map as shared memory,
 * and answers the window calls from it. Changes go through with_table, which locks, drops the
 * windows of ended processes and runs a callback between two steps of the generation counter.
 * Plain reads go through read_table, which tries without the file lock and falls back to
 * with_table if the table changed meanwhile, so its callbacks can run twice and have to reset
 * their results. The window array is the z-order, front first, with children in the same array
 * linked by their parent's handle. A callback must not enter either function again, because the
 * mutex is not recursive; events are therefore raised after the lock is gone.
 */
#include "sim/internal/window_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "core/utf.h"
#include "platform/process_info.h"
#include "platform/unique_fd_posix.h"
#include "sim/live_state.h"
#include "sim/process_liveness.h"
#include "sim/window_placement.h"
#include "sim/windows.h"

namespace vorn::sim {
namespace internal {
namespace {

using platform::SystemError;

constexpr char kTableFile[] = "windows.table";
constexpr Hwnd kFirstHandle = 0x10010;
constexpr Hwnd kHandleStep = 2;
// The table's size is part of the mark, so a Table of another size makes map_table start afresh. A
// change of fields that keeps the size needs a different constant to have that effect.
constexpr std::uint64_t kLayout = 0x564F524E57010000ull + sizeof(Table);

// What this process has mapped, guarded by table_mutex. The root is kept to notice when another
// one is in force, and the descriptor stays open because FileLock needs it on each change.
struct Mapping {
  std::string root;
  int fd = -1;
  Table* table = nullptr;
};

std::mutex table_mutex;  // this process's threads; the flock orders the processes
Mapping current;

// Holds the flock of the table file while it lives.
class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {
    // A signal can interrupt the wait, in which case it is simply started again.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FileLock() { ::flock(fd_, LOCK_UN); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

// The first free entry, cleared and within the used ones from now on; null when all are taken.
ProcessEntry* free_process_entry(Table& table) {
  for (std::uint32_t i = 0; i < kMaxProcesses; ++i) {
    ProcessEntry& entry = table.processes[i];
    // An id of 0 marks a free slot, so the caller has to set the id, or the next search will hand
    // out the same entry.
    if (entry.id != 0) continue;
    entry = {};
    // The end is a high-water mark: taking slot 4 makes it at least 5, while reusing slot 1 leaves
    // it where it was.
    table.process_end = std::max(table.process_end, i + 1);
    return &entry;
  }
  return nullptr;
}

bool is_taskbar_class(std::string_view class_name) {
  return class_name == "Shell_TrayWnd" || class_name == "Shell_SecondaryTrayWnd";
}

// The handle stays 0, which tells add_window to assign one unless the caller fills it in first. A
// topmost window also gets the tool window style, and so its placement is given in screen
// coordinates.
WindowEntry application_entry(std::uint32_t process_id, const ApplicationWindow& window) {
  WindowEntry entry{};
  entry.process_id = process_id;
  entry.style = win32::kWsPopup | (window.visible ? win32::kWsVisible : 0);
  entry.ex_style = window.topmost ? win32::kWsExTopmost | win32::kWsExToolWindow : 0;
  entry.rect = window.rect;
  entry.cloaked = window.cloaked;
  entry.desktop = window.class_name == "#32769";
  // The taskbars scale with their monitor's DPI.
  if (is_taskbar_class(window.class_name))
    entry.dpi_awareness = static_cast<std::uint8_t>(DpiAwareness::PerMonitor);
  copy_text(entry.class_name, sizeof entry.class_name, window.class_name);
  copy_text(entry.title, sizeof entry.title, window.title);
  return entry;
}

// The notification area at the taskbar's far end: the right of a horizontal bar, the bottom of
// a vertical one; a fifth of its length, in the bar's own coordinates.
void add_notification_area(Table& table, const WindowEntry& taskbar) {
  const std::int32_t width = taskbar.rect.right - taskbar.rect.left;
  const std::int32_t height = taskbar.rect.bottom - taskbar.rect.top;
  WindowEntry entry{};
  // Everything needed from `taskbar` is read before add_window: it may refer to an entry of the
  // table, and the insertion shifts entries.
  entry.parent = taskbar.handle;
  entry.process_id = taskbar.process_id;
  entry.style = win32::kWsChild | win32::kWsVisible;
  entry.dpi_awareness = taskbar.dpi_awareness;
  // A bar of 1920 by 48 gets an area from 1536 to 1920, and one of 60 by 1000 gets an area from
  // 800 to 1000. A square bar counts as horizontal.
  entry.rect = width >= height ? Rect{width - width / 5, 0, width, height}
                               : Rect{0, height - height / 5, width, height};
  copy_text(entry.class_name, sizeof entry.class_name, "TrayNotifyWnd");
  (void)add_window(table, entry);
}

void add_application(Table& table, const Application& application) {
  ProcessEntry* process = free_process_entry(table);
  if (process == nullptr) return;
  process->id = table.next_simulated_process;
  table.next_simulated_process += 4;
  copy_text(process->image, sizeof process->image, application.image);
  // Added in reverse, each going on top, so the first listed ends in front; handles still go
  // in the listed order.
  table.next_handle += kHandleStep * application.windows.size();
  // The whole range is reserved above and then handed out from its end. With the counter at
  // 0x10010 and three windows it moves to 0x10016, and the loop gives the last listed 0x10014,
  // then 0x10012, and the first 0x10010.
  Hwnd handle = table.next_handle;
  // Remembered as handles, because pointers to entries go stale when the next window is inserted.
  // The notification areas wait until all windows are in.
  std::vector<Hwnd> taskbars;
  for (auto it = application.windows.rbegin(); it != application.windows.rend(); ++it) {
    WindowEntry entry = application_entry(process->id, *it);
    handle -= kHandleStep;
    entry.handle = handle;
    const WindowEntry* added = add_window(table, entry);
    if (added == nullptr) return;
    if (entry.desktop) table.desktop = added->handle;
    if (it->class_name == "Progman") table.shell = added->handle;
    if (it->class_name == "Shell_TrayWnd") taskbars.push_back(added->handle);
  }
  for (const Hwnd taskbar : taskbars)
    if (const WindowEntry* entry = find_window_entry(table, taskbar))
      add_notification_area(table, *entry);
}

void start_applications(Table& table) {
  // Without a readable machine the table simply stays without applications.
  auto machine = read_machine();
  if (!machine) return;
  for (const Application& application : machine->applications) add_application(table, application);
}

std::expected<void, SystemError> map_table(const std::string& root) {
  std::error_code ignored;
  // A failure here is not examined, because opening the file below fails too when the directory is
  // missing, and reports it.
  std::filesystem::create_directories(root, ignored);
  const std::string path = root + "/" + kTableFile;
  platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(SystemError::last_os());
  // Held until the table is filled, so that of two processes starting together the second finds a
  // finished table. It is declared after `fd`, so on an early return the unlock comes before the
  // close.
  FileLock lock(fd.get());
  struct stat status {};
  const bool fresh = ::fstat(fd.get(), &status) != 0 || status.st_size != sizeof(Table);
  // Cutting the file to nothing first makes every byte read as zero once it is extended again.
  if (fresh && (::ftruncate(fd.get(), 0) != 0 || ::ftruncate(fd.get(), sizeof(Table)) != 0))
    return std::unexpected(SystemError::last_os());
  void* memory = ::mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (memory == MAP_FAILED) return std::unexpected(SystemError::last_os());
  auto* table = static_cast<Table*>(memory);
  // A file of the right size can still carry another layout mark, and its contents are then wiped
  // as well.
  if (fresh || table->layout != kLayout) {
    std::memset(static_cast<void*>(table), 0, sizeof(Table));
    table->layout = kLayout;
    table->next_handle = kFirstHandle;
    table->next_simulated_process = kFirstSimulatedProcess;
    start_applications(*table);
  }
  // The old mapping is given up only after the new one has succeeded, so a failure leaves
  // `current` as it was. Pointers into the old table are dead from here on.
  if (current.table != nullptr) {
    ::munmap(current.table, sizeof(Table));
    ::close(current.fd);
  }
  current = {root, fd.release(), table};
  return {};
}

void remove_process_windows(Table& table, std::uint32_t process_id) {
  for (std::uint32_t i = 0; i < table.window_count;) {
    if (table.windows[i].process_id == process_id) {
      remove_window_tree(table, table.windows[i].handle);
      // Removing a tree can take out entries before and after this one, so the scan starts over.
      // It ends because each restart follows at least one removal.
      i = 0;
    } else {
      ++i;
    }
  }
}

// A simulated process has no real one behind it, so it never counts as ended and only an explicit
// restart clears it.
bool has_ended(const ProcessEntry& process) {
  return process.id != 0 && !process.simulated() && !process_alive(process.id, process.start_time);
}

void drop_dead_processes(Table& table) {
  for (ProcessEntry& process : used_processes(table)) {
    if (!has_ended(process)) continue;
    remove_process_windows(table, process.id);
    // Clearing sets the id to 0 and frees the slot; the windows have to go first, as they are
    // found by that id.
    process = {};
  }
}

// The counter is a plain field in shared memory, so each access goes through an atomic view of it.
std::atomic_ref<std::uint64_t> generation(Table& table) {
  return std::atomic_ref<std::uint64_t>(table.generation);
}

// The current root's table, mapped.
std::expected<Table*, SystemError> mapped_table() {
  std::string storage;
  const std::string_view root = sim_root_text(storage);
  // Mapping happens on first use and again when the root has changed. The caller must hold
  // table_mutex, as this may replace `current`.
  if (current.table == nullptr || current.root != root)
    if (auto mapped = map_table(std::string(root)); !mapped) return std::unexpected(mapped.error());
  return current.table;
}

// Returns window_count when the handle is absent, so callers compare against that before indexing.
std::uint32_t index_of(const Table& table, Hwnd window) {
  for (std::uint32_t i = 0; i < table.window_count; ++i)
    if (table.windows[i].handle == window) return i;
  return table.window_count;
}

// The desktop has no parent either, so it needs to be excluded by its own flag.
bool is_top_level(const WindowEntry& entry) { return entry.parent == 0 && !entry.desktop; }

// Where a window of this parent and band goes to be the first of its band.
std::uint32_t top_of_band(const Table& table, const WindowEntry& entry) {
  // Bands exist only among top-level windows; a child goes before its first sibling whatever its
  // style says.
  const bool topmost = entry.parent == 0 && (entry.ex_style & win32::kWsExTopmost);
  for (std::uint32_t i = 0; i < table.window_count; ++i) {
    const WindowEntry& other = table.windows[i];
    if (other.parent != entry.parent || other.desktop) continue;
    // With topmost A and B before ordinary C, a new topmost window goes to index 0 and an ordinary
    // one to index 2, just behind the band.
    if (topmost || entry.parent != 0 || !(other.ex_style & win32::kWsExTopmost)) return i;
  }
  return table.window_count;
}

// The caller makes sure there is room for one more entry. The ranges overlap, hence memmove:
// inserting at 1 among 4 entries shifts the last 3.
void insert_at(Table& table, std::uint32_t index, const WindowEntry& entry) {
  std::memmove(&table.windows[index + 1], &table.windows[index],
               (table.window_count - index) * sizeof(WindowEntry));
  table.windows[index] = entry;
  ++table.window_count;
}

// Returns a copy and closes the gap, so indices and pointers past this place no longer fit.
WindowEntry take_at(Table& table, std::uint32_t index) {
  const WindowEntry entry = table.windows[index];
  std::memmove(&table.windows[index], &table.windows[index + 1],
               (table.window_count - index - 1) * sizeof(WindowEntry));
  --table.window_count;
  return entry;
}

}  // namespace

// `size` must be at least 1, since size - 1 would wrap at 0. Longer text is cut to leave room for
// the terminator: a buffer of 4 keeps "abc" of "abcdef".
void copy_text(char* out, std::size_t size, std::string_view text) {
  const std::size_t n = std::min(size - 1, text.size());
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// A change takes the generation to odd before its first write and to the next even number
// after its last, so a read without the lock that sees one even number before and after saw
// no change. A writer that died halfway left it odd: the next change ends even all the same.
std::expected<void, SystemError> with_table(const std::function<void(Table&)>& f) {
  std::lock_guard guard(table_mutex);
  // The mapping comes before the file lock, because it can replace the descriptor that is to be
  // locked.
  auto mapped = mapped_table();
  if (!mapped) return std::unexpected(mapped.error());
  Table& table = **mapped;
  FileLock lock(current.fd);
  // An exchange, so that no write of the change comes before it.
  const std::uint64_t changing = generation(table).load(std::memory_order_relaxed) | 1;
  (void)generation(table).exchange(changing, std::memory_order_acq_rel);
  drop_dead_processes(table);
  f(table);
  // From 6 the counter goes to 7 during the change and to 8 here. If a dead writer left it at 7,
  // it stays 7 during the change and also ends at 8.
  generation(table).store(changing + 1, std::memory_order_release);
  return {};
}

std::expected<void, SystemError> read_table(const std::function<void(Table&)>& f) {
  {
    std::lock_guard guard(table_mutex);  // this process's own changes wait meanwhile
    auto mapped = mapped_table();
    if (!mapped) return std::unexpected(mapped.error());
    Table& table = **mapped;
    const std::uint64_t before = generation(table).load(std::memory_order_acquire);
    // An odd number means a change is under way or was cut short. An ended process also forces the
    // locked path, because removing its windows is a write.
    if (before % 2 == 0 && std::ranges::none_of(used_processes(table), has_ended)) {
      f(table);
      // A read-modify-write, so that every read of `f` comes before it.
      if (generation(table).fetch_add(0, std::memory_order_acq_rel) == before) return {};
    }
  }
  // Reached only after the block above has released the mutex, which with_table takes again.
  // Whatever `f` gathered in a failed attempt has to be discarded by `f` itself.
  return with_table(f);
}

// Clamped, so that a lock-free reader cannot run past the array whatever value it catches.
std::uint32_t window_count(Table& table) {
  return std::min<std::uint32_t>(
      std::atomic_ref<std::uint32_t>(table.window_count).load(std::memory_order_relaxed),
      kMaxWindows);
}

WindowEntry* find_window_entry(Table& table, Hwnd window) {
  // Top-level windows have parent 0, so a walk up the parent chain ends here with null. A pointer
  // found below is good only until an insertion or removal shifts the entries.
  if (window == 0) return nullptr;
  const std::uint32_t count = window_count(table);
  for (std::uint32_t i = 0; i < count; ++i)
    if (table.windows[i].handle == window) return &table.windows[i];
  return nullptr;
}

WindowEntry* add_window(Table& table, const WindowEntry& entry) {
  // A full table is reported as null, with the handle counter untouched.
  if (table.window_count == kMaxWindows) return nullptr;
  WindowEntry added = entry;
  // Callers that reserved a handle beforehand, such as add_application, keep it; the others draw
  // the next one.
  if (added.handle == 0) {
    added.handle = table.next_handle;
    table.next_handle += kHandleStep;
  }
  const std::uint32_t index = top_of_band(table, added);
  insert_at(table, index, added);
  return &table.windows[index];
}

// Draws on the same counter as add_window, so a handle taken here will not be assigned to a window
// later.
Hwnd take_handle(Table& table) {
  const Hwnd handle = table.next_handle;
  table.next_handle += kHandleStep;
  return handle;
}

// Children go before their parent, at every depth. `window` must not be 0, because 0 is the parent
// of all top-level windows and the whole table would be emptied.
void remove_window_tree(Table& table, Hwnd window) {
  for (std::uint32_t i = 0; i < table.window_count;) {
    if (table.windows[i].parent == window) {
      remove_window_tree(table, table.windows[i].handle);
      i = 0;
    } else {
      ++i;
    }
  }
  // Looked up only now, since removing the children may have shifted the window itself.
  const std::uint32_t index = index_of(table, window);
  if (index < table.window_count) take_at(table, index);
}

ProcessEntry* find_process_entry(Table& table, std::uint32_t process_id) {
  // Free slots carry id 0, so a search for 0 would otherwise return one of them.
  if (process_id == 0) return nullptr;
  for (ProcessEntry& entry : used_processes(table))
    if (entry.id == process_id) return &entry;
  return nullptr;
}

// Registers the calling process on first use; null means the process table is full. The start time
// is stored along with the id because has_ended passes both to process_alive.
ProcessEntry* own_process_entry(Table& table) {
  const std::uint32_t id = platform::current_process_id();
  if (ProcessEntry* entry = find_process_entry(table, id)) return entry;
  ProcessEntry* entry = free_process_entry(table);
  if (entry == nullptr) return nullptr;
  entry->id = id;
  entry->start_time = process_start_time(id).value_or(0);
  if (auto image = platform::executable_path())
    copy_text(entry->image, sizeof entry->image, *image);
  return entry;
}

// Follows from the root and the process id alone, so a sender can work out a receiver's address
// without a table entry.
std::string delivery_address(std::uint32_t process_id) {
  return (sim_root() / "window-queues" / std::to_string(process_id)).string();
}

// Moves the window to its place by SetWindowPos's insert-after rules; whether the order of
// its siblings changed.
bool reorder(Table& table, Hwnd window, Hwnd insert_after) {
  std::uint32_t index = index_of(table, window);
  if (index == table.window_count) return false;
  WindowEntry entry = table.windows[index];
  const bool top_level = is_top_level(entry);
  // A window outside the topmost band has nothing to leave, so it keeps its place.
  if (insert_after == kHwndNoTopmost && !(entry.ex_style & win32::kWsExTopmost)) return false;
  std::vector<Hwnd> before;
  for (std::uint32_t i = 0; i < table.window_count; ++i)
    if (table.windows[i].parent == entry.parent) before.push_back(table.windows[i].handle);
  // Taken out first, so that the positions computed below count only the other windows, and
  // top_of_band does not find the window itself.
  take_at(table, index);
  std::uint32_t target = 0;
  if (insert_after == kHwndTopmost) {
    // A child has no band to join, so only a top-level window gets the style.
    if (top_level) entry.ex_style |= win32::kWsExTopmost;
    target = top_of_band(table, entry);
  } else if (insert_after == kHwndNoTopmost) {
    entry.ex_style &= ~win32::kWsExTopmost;
    target = top_of_band(table, entry);
  } else if (insert_after == kHwndTop) {
    // The style is unchanged here, so an ordinary window rises only to just behind the topmost
    // ones.
    target = top_of_band(table, entry);
  } else if (insert_after == kHwndBottom) {
    // Going to the bottom also ends being topmost, otherwise a topmost window would lie behind
    // ordinary ones.
    entry.ex_style &= ~win32::kWsExTopmost;
    target = table.window_count;
  } else {
    const std::uint32_t after = index_of(table, insert_after);
    const bool after_topmost =
        after < table.window_count && (table.windows[after].ex_style & win32::kWsExTopmost);
    // A handle that is unknown or belongs to another parent counts as a request for the top. The
    // window's own handle ends up here too, having just been taken out.
    if (after == table.window_count || table.windows[after].parent != entry.parent) {
      target = top_of_band(table, entry);
    } else if (top_level && !after_topmost) {
      entry.ex_style &= ~win32::kWsExTopmost;  // placed among the others, it leaves the band
      // Placing A behind B in A, B, C: with A removed B is at 0, so the target is 1 and the result
      // is B, A, C.
      target = after + 1;
    } else if (top_level && !(entry.ex_style & win32::kWsExTopmost)) {
      target = top_of_band(table, entry);  // cannot rise into the topmost band
    } else {
      // Left for children, and for a topmost window placed behind another topmost one; neither
      // changes band.
      target = after + 1;
    }
  }
  insert_at(table, target, entry);
  std::vector<Hwnd> after_move;
  for (std::uint32_t i = 0; i < table.window_count; ++i)
    if (table.windows[i].parent == entry.parent) after_move.push_back(table.windows[i].handle);
  // Only siblings are compared, so a shift in the shared array past windows of other parents is
  // not reported as a change.
  return before != after_move;
}

void remove_taskbars(Table& table) {
  std::vector<Hwnd> taskbars;
  for (std::uint32_t i = 0; i < table.window_count; ++i)
    if (is_top_level(table.windows[i]) && is_taskbar_class(table.windows[i].class_name))
      taskbars.push_back(table.windows[i].handle);
  // The handles were collected first because each removal shifts the array. Removing the tree
  // takes the notification area along.
  for (const Hwnd taskbar : taskbars) remove_window_tree(table, taskbar);
}

void add_taskbars(Table& table, const Machine& machine) {
  for (const Application& application : machine.applications) {
    const ProcessEntry* process = nullptr;
    for (const ProcessEntry& entry : used_processes(table))
      if (entry.id != 0 && entry.simulated() && entry.image == application.image) process = &entry;
    if (process == nullptr) continue;
    for (auto it = application.windows.rbegin(); it != application.windows.rend(); ++it) {
      if (!is_taskbar_class(it->class_name)) continue;
      // Listed in reverse, so the first bar ends up in front, as in add_application. These entries
      // get new handles instead of the ones their predecessors had.
      const WindowEntry* added = add_window(table, application_entry(process->id, *it));
      if (added == nullptr) return;
      if (it->class_name == "Shell_TrayWnd") add_notification_area(table, *added);
    }
  }
}

}  // namespace internal

namespace {

using internal::Table;
using internal::WindowEntry;
using internal::with_table;
using platform::SystemError;

SystemError invalid_window() { return SystemError::win32(win32::kErrorInvalidWindowHandle); }

// On the desktop: a child's rectangle is relative to its parent's.
Rect screen_rect(Table& table, const WindowEntry& entry) {
  Rect rect = entry.rect;
  // Bounded, as a read without the lock may see a parent chain half changed.
  std::size_t depth = 0;
  for (Hwnd parent = entry.parent; parent != 0 && depth++ < internal::kMaxWindows;) {
    const WindowEntry* up = internal::find_window_entry(table, parent);
    // A missing parent ends the walk, and the offsets added so far stand.
    if (up == nullptr) break;
    // Both edges move by the parent's left and top, so the size is kept: a child at 10,5 to 60,25
    // in a parent at 100,200 lies at 110,205 to 160,225.
    rect.left += up->rect.left;
    rect.right += up->rect.left;
    rect.top += up->rect.top;
    rect.bottom += up->rect.top;
    parent = up->parent;
  }
  return rect;
}

// Copies the fields and resolves the rectangle to the desktop, so the result no longer depends on
// the table.
WindowInfo info_of(Table& table, const WindowEntry& entry) {
  WindowInfo info;
  info.handle = entry.handle;
  info.parent = entry.parent;
  info.process_id = entry.process_id;
  info.thread_id = entry.thread_id;
  info.class_name = entry.class_name;
  info.title = entry.title;
  info.name = entry.name;
  info.style = entry.style;
  info.ex_style = entry.ex_style;
  info.cloaked = entry.cloaked;
  info.rect = screen_rect(table, entry);
  return info;
}

// What `f` takes from the window's entry, as read_table reads it; nothing for no such window.
template <class F>
auto read_window(Hwnd window, F&& f)
    -> std::optional<decltype(f(std::declval<Table&>(), std::declval<const WindowEntry&>()))> {
  std::optional<decltype(f(std::declval<Table&>(), std::declval<const WindowEntry&>()))> value;
  (void)internal::read_table([&](Table& table) {
    // The callback may run a second time, and by then the window may be gone; a value from the
    // first run must not survive.
    value.reset();
    if (const WindowEntry* entry = internal::find_window_entry(table, window))
      value = f(table, *entry);
  });
  return value;
}

std::u16string cut(std::string_view text, std::size_t buffer_units) {
  std::u16string units = core::utf8_to_utf16(text);
  // The buffer size includes the terminator, so 5 units hold 4 characters of "Shell_TrayWnd",
  // giving "Shel". A size of 0 gives empty text, which also keeps the subtraction below from
  // wrapping.
  if (buffer_units == 0) return {};
  if (units.size() > buffer_units - 1) units.resize(buffer_units - 1);
  return units;
}

bool contains(const Rect& rect, std::int32_t x, std::int32_t y) {
  // The right and bottom edges lie outside, so of two windows meeting at x = 100 only the right
  // one contains that column.
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

void append_children(Table& table, Hwnd parent, std::vector<Hwnd>& out) {
  // Each child is followed by its own descendants before the next sibling, and siblings come front
  // first.
  std::vector<Hwnd> children;
  for (std::uint32_t i = 0; i < table.window_count; ++i)
    if (table.windows[i].parent == parent) children.push_back(table.windows[i].handle);
  for (Hwnd child : children) {
    out.push_back(child);
    append_children(table, child, out);
  }
}

// The deepest visible window under the point among `parent`'s children, front to back.
Hwnd hit(Table& table, Hwnd parent, std::int32_t x, std::int32_t y) {
  for (std::uint32_t i = 0; i < table.window_count; ++i) {
    const WindowEntry& entry = table.windows[i];
    // A hidden or cloaked window is passed over together with its children, since the search does
    // not descend into it.
    if (entry.parent != parent || entry.desktop || entry.cloaked ||
        !(entry.style & win32::kWsVisible))
      continue;
    // A child reaching beyond its parent can be hit only on the part inside the parent, because
    // the parent is tested first.
    if (!contains(screen_rect(table, entry), x, y)) continue;
    const Hwnd deeper = hit(table, entry.handle, x, y);
    // The first match in z-order settles it; windows further back are not looked at.
    return deeper != 0 ? deeper : entry.handle;
  }
  return 0;
}

}  // namespace

std::optional<std::uint32_t> message_from_text(std::string_view text) {
  struct Named {
    std::string_view name;
    std::uint32_t message;
  };
  static constexpr Named kNames[] = {
      {"WM_NULL", win32::kWmNull},       {"WM_CREATE", win32::kWmCreate},
      {"WM_DESTROY", win32::kWmDestroy}, {"WM_CLOSE", win32::kWmClose},
      {"WM_QUIT", win32::kWmQuit},       {"WM_KEYDOWN", win32::kWmKeyDown},
      {"WM_KEYUP", win32::kWmKeyUp},     {"WM_CHAR", win32::kWmChar},
      {"WM_TIMER", win32::kWmTimer},     {"WM_USER", win32::kWmUser},
      {"WM_APP", win32::kWmApp},         {"WM_DISPLAYCHANGE", 0x007E},
      {"WM_SETTINGCHANGE", 0x001A},      {"WM_WTSSESSION_CHANGE", 0x02B1},
      {"WM_POWERBROADCAST", 0x0218},     {"WM_ENDSESSION", 0x0016},
      {"WM_QUERYENDSESSION", 0x0011},
  };
  // Names are compared exactly, including case, before the text is tried as a number.
  for (const Named& named : kNames)
    if (named.name == text) return named.message;
  int base = 10;
  if (text.starts_with("0x")) {
    base = 16;
    // from_chars does not accept the prefix, so it is removed: "0x0400" and "1024" give the same
    // value.
    text.remove_prefix(2);
  }
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text has to be a number that fits 32 bits, so "12ab", a bare "0x" and the empty text
  // are refused.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string handle_text(Hwnd window) {
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, window, 16);
  return "0x" + std::string(buffer, end);
}

std::optional<Hwnd> handle_from_text(std::string_view text) {
  // The prefix is required, which lets resolve_window tell handles from names: "0x10010" is a
  // handle, "10010" is not.
  if (!text.starts_with("0x") || text.size() == 2) return std::nullopt;
  text.remove_prefix(2);
  Hwnd value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::expected<std::vector<Hwnd>, SystemError> enum_windows() {
  // When call_failure yields a code, the call ends with it before the table is read.
  if (auto failure = internal::call_failure("EnumWindows"))
    return std::unexpected(SystemError::win32(*failure));
  std::vector<Hwnd> windows;
  auto done = internal::read_table([&](Table& table) {
    // A second run of the callback would otherwise append to the first run's list.
    windows.clear();
    const std::uint32_t count = internal::window_count(table);
    for (std::uint32_t i = 0; i < count; ++i)
      if (internal::is_top_level(table.windows[i])) windows.push_back(table.windows[i].handle);
  });
  if (!done) return std::unexpected(done.error());
  return windows;
}

std::vector<Hwnd> enum_child_windows(Hwnd parent) {
  std::vector<Hwnd> windows;
  (void)with_table([&](Table& table) {
    // Without this check a parent of 0 would list every window, because find_window_entry returns
    // null for 0. The locked path also keeps the parent links still while append_children
    // recurses.
    if (internal::find_window_entry(table, parent) != nullptr)
      append_children(table, parent, windows);
  });
  return windows;
}

std::vector<WindowInfo> top_level_windows() {
  std::vector<WindowInfo> windows;
  (void)internal::read_table([&](Table& table) {
    windows.clear();
    const std::uint32_t count = internal::window_count(table);
    for (std::uint32_t i = 0; i < count; ++i)
      if (internal::is_top_level(table.windows[i]))
        windows.push_back(info_of(table, table.windows[i]));
  });
  return windows;
}

std::optional<WindowInfo> window_info(Hwnd window) { return read_window(window, info_of); }

bool is_window(Hwnd window) {
  return read_window(window, [](Table&, const WindowEntry&) { return true; }).has_value();
}

bool is_window_visible(Hwnd window) {
  return read_window(window,
                     [](Table&, const WindowEntry& entry) {
                       // Only the window's own style counts: one that is cloaked or has a hidden
                       // parent still reports visible.
                       return (entry.style & win32::kWsVisible) != 0;
                     })
      .value_or(false);
}

std::expected<std::u16string, SystemError> get_class_name(Hwnd window, std::size_t buffer_units) {
  auto name = read_window(window, [&](Table&, const WindowEntry& entry) {
    return cut(entry.class_name, buffer_units);
  });
  // A missing window is an error, while a window with empty text yields an empty string.
  if (!name) return std::unexpected(invalid_window());
  return *name;
}

std::expected<std::u16string, SystemError> get_window_text(Hwnd window, std::size_t buffer_units) {
  auto text = read_window(
      window, [&](Table&, const WindowEntry& entry) { return cut(entry.title, buffer_units); });
  if (!text) return std::unexpected(invalid_window());
  return *text;
}

std::expected<Rect, SystemError> get_window_rect(Hwnd window) {
  if (auto failure = internal::call_failure("GetWindowRect"))
    return std::unexpected(SystemError::win32(*failure));
  // Brings the window to where a due request puts it. It has to run before read_window and not
  // within it, as it locks the table itself.
  apply_due_requests();
  auto rect = read_window(window, screen_rect);
  if (!rect) return std::unexpected(invalid_window());
  return *rect;
}

std::expected<std::int64_t, SystemError> get_window_long_ptr(Hwnd window, int index) {
  // The index is checked first, so a bad index reports an invalid parameter even when the window
  // does not exist.
  if (index != win32::kGwlStyle && index != win32::kGwlExStyle)
    return std::unexpected(SystemError::win32(win32::kErrorInvalidParameter));
  auto value = read_window(window, [&](Table&, const WindowEntry& entry) -> std::int64_t {
    return index == win32::kGwlStyle ? entry.style : entry.ex_style;
  });
  if (!value) return std::unexpected(invalid_window());
  return *value;
}

std::optional<WindowThreadProcess> get_window_thread_process_id(Hwnd window) {
  return read_window(window, [](Table&, const WindowEntry& entry) {
    return WindowThreadProcess{entry.thread_id, entry.process_id};
  });
}

std::expected<std::uint32_t, SystemError> dwm_cloaked(Hwnd window) {
  auto cloaked = read_window(window, [](Table&, const WindowEntry& entry) {
    return entry.cloaked ? win32::kDwmCloakedShell : 0u;
  });
  if (!cloaked) return std::unexpected(invalid_window());
  return *cloaked;
}

Hwnd window_from_point(std::int32_t x, std::int32_t y) {
  // Starts from parent 0, the top-level windows, and goes down from there; 0 comes back when
  // nothing is hit.
  Hwnd found = 0;
  (void)with_table([&](Table& table) { found = hit(table, 0, x, y); });
  return found;
}

Hwnd get_root_ancestor(Hwnd window) {
  Hwnd root = 0;
  (void)with_table([&](Table& table) {
    // Keeps the last entry found on the way up. An unknown window leaves the result at 0, and a
    // top-level one is its own root.
    for (const WindowEntry* entry = internal::find_window_entry(table, window); entry != nullptr;
         entry = internal::find_window_entry(table, entry->parent))
      root = entry->handle;
  });
  return root;
}

Hwnd get_desktop_window() {
  Hwnd desktop = 0;
  (void)internal::read_table([&](Table& table) { desktop = table.desktop; });
  return desktop;
}

Hwnd get_shell_window() {
  Hwnd shell = 0;
  (void)internal::read_table([&](Table& table) {
    const Hwnd candidate = table.shell;
    // The stored handle can outlive its window, so it is reported only while the entry still
    // exists.
    shell = internal::find_window_entry(table, candidate) != nullptr ? candidate : 0;
  });
  return shell;
}

Hwnd find_top_level_window(std::string_view class_name) {
  Hwnd found = 0;
  (void)with_table([&](Table& table) {
    // The array is in z-order, so the front window of the class is returned.
    for (std::uint32_t i = 0; i < table.window_count && found == 0; ++i)
      if (internal::is_top_level(table.windows[i]) && table.windows[i].class_name == class_name)
        found = table.windows[i].handle;
  });
  return found;
}

Hwnd find_child_window(Hwnd parent, std::string_view class_name) {
  Hwnd found = 0;
  (void)with_table([&](Table& table) {
    // Looks at direct children only, front first; grandchildren are not searched.
    for (std::uint32_t i = 0; i < table.window_count && found == 0; ++i)
      if (table.windows[i].parent == parent && table.windows[i].class_name == class_name)
        found = table.windows[i].handle;
  });
  return found;
}

std::expected<void, SystemError> set_window_pos(Hwnd window, Hwnd insert_after, std::int32_t x,
                                                std::int32_t y, std::int32_t width,
                                                std::int32_t height, std::uint32_t flags) {
  if (auto failure = internal::call_failure("SetWindowPos"))
    return std::unexpected(SystemError::win32(*failure));
  // Assumes a missing window until the callback finds it and clears this.
  std::optional<SystemError> error = invalid_window();
  Hwnd reordered_parent = 0;
  bool reordered = false;
  auto done = with_table([&](Table& table) {
    WindowEntry* entry = internal::find_window_entry(table, window);
    if (entry == nullptr) return;
    error.reset();
    // A window of another process is not changed here. The rectangle is completed from its present
    // one where a flag leaves out position or size, then queued until apply_due_requests finds it
    // due.
    if (entry->process_id != platform::current_process_id()) {
      Rect rect = entry->rect;
      if (!(flags & win32::kSwpNoMove))
        rect = {x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
      if (!(flags & win32::kSwpNoSize))
        rect = {rect.left, rect.top, rect.left + width, rect.top + height};
      internal::request_move(*entry, rect, (flags & win32::kSwpAsyncWindowPos) != 0);
      return;
    }
    if (!(flags & win32::kSwpNoMove)) {
      // The far edges move before left and top are overwritten, since the shift comes from the old
      // ones: from 100..300 to x = 150 gives right 350, then left 150.
      entry->rect.right += x - entry->rect.left;
      entry->rect.bottom += y - entry->rect.top;
      entry->rect.left = x;
      entry->rect.top = y;
    }
    if (!(flags & win32::kSwpNoSize)) {
      // Computed from the position set just above, so the move has to come first.
      entry->rect.right = entry->rect.left + width;
      entry->rect.bottom = entry->rect.top + height;
    }
    // Saved before reorder, which shifts entries and leaves `entry` pointing at whatever then
    // stands there.
    reordered_parent = entry->parent;
    if (!(flags & win32::kSwpNoZOrder)) reordered = internal::reorder(table, window, insert_after);
  });
  if (!done) return std::unexpected(done.error());
  if (error) return std::unexpected(*error);
  // Raised after the lock is released, as get_desktop_window needs the table too. The event names
  // the parent whose children changed order, or the desktop for top-level windows.
  if (reordered)
    raise_win_event(win32::kEventObjectReorder,
                    reordered_parent != 0 ? reordered_parent : get_desktop_window(),
                    win32::kObjIdWindow, 0);
  return {};
}

std::expected<bool, SystemError> show_window(Hwnd window, int command) {
  // Empty means the window was not found; otherwise it holds the visibility before the call, which
  // is the result.
  std::optional<bool> was_visible;
  auto done = with_table([&](Table& table) {
    WindowEntry* entry = internal::find_window_entry(table, window);
    if (entry == nullptr) return;
    was_visible = (entry->style & win32::kWsVisible) != 0;
    // Every command other than hide only sets the visible bit, and the minimized or maximized
    // state stays as it is.
    if (command == win32::kSwHide)
      entry->style &= ~win32::kWsVisible;
    else
      entry->style |= win32::kWsVisible;
  });
  if (!done) return std::unexpected(done.error());
  if (!was_visible) return std::unexpected(invalid_window());
  return *was_visible;
}

std::expected<void, SystemError> open_process(std::uint32_t process_id) {
  if (query_full_process_image_name(process_id)) return {};
  return std::unexpected(SystemError::win32(win32::kErrorInvalidParameter));
}

std::expected<std::string, SystemError> query_full_process_image_name(std::uint32_t process_id) {
  const SystemError no_process = SystemError::win32(win32::kErrorInvalidParameter);
  // Ids from kFirstSimulatedProcess upward are looked up in the table, and lower ones are taken as
  // real processes under /proc.
  if (process_id >= internal::kFirstSimulatedProcess) {
    std::optional<std::string> image;
    (void)with_table([&](Table& table) {
      if (const auto* process = internal::find_process_entry(table, process_id))
        image = process->image;
    });
    if (!image) return std::unexpected(no_process);
    return *image;
  }
  // Checked before the link is read, so that a process that does not exist can be told from one
  // whose executable cannot be read.
  if (!process_start_time(process_id)) return std::unexpected(no_process);
  std::error_code error;
  const auto image =
      std::filesystem::read_symlink("/proc/" + std::to_string(process_id) + "/exe", error);
  if (error) return std::unexpected(SystemError::win32(win32::kErrorAccessDenied));
  return image.string();
}

std::expected<Hwnd, SystemError> open_simulated_window(const SimulatedWindow& wanted) {
  Hwnd opened = 0;
  std::optional<SystemError> error;
  auto done = with_table([&](Table& table) {
    if (wanted.parent != 0 && internal::find_window_entry(table, wanted.parent) == nullptr) {
      error = invalid_window();
      return;
    }
    internal::ProcessEntry* process = nullptr;
    for (auto& entry : internal::used_processes(table))
      if (entry.id != 0 && entry.simulated() && entry.image == wanted.image) process = &entry;
    if (process == nullptr) {
      // An application without windows is added just to get a process entry for the image. The
      // second search finds nothing if the process table was full.
      internal::add_application(table, Application{wanted.image, {}});
      for (auto& entry : internal::used_processes(table))
        if (entry.id != 0 && entry.simulated() && entry.image == wanted.image) process = &entry;
    }
    WindowEntry entry{};
    entry.parent = wanted.parent;
    entry.process_id = process != nullptr ? process->id : 0;
    entry.style = wanted.style | (wanted.parent != 0 ? win32::kWsChild : 0);
    entry.ex_style = wanted.ex_style;
    entry.rect = wanted.rect;
    entry.cloaked = wanted.cloaked;
    internal::copy_text(entry.class_name, sizeof entry.class_name, wanted.class_name);
    internal::copy_text(entry.title, sizeof entry.title, wanted.title);
    internal::copy_text(entry.name, sizeof entry.name, wanted.name);
    // A full process table and a full window table both end as null here and give the same quota
    // error.
    const WindowEntry* added = process != nullptr ? internal::add_window(table, entry) : nullptr;
    if (added == nullptr) {
      error = SystemError::win32(win32::kErrorNotEnoughQuota);
      return;
    }
    opened = added->handle;
  });
  if (!done) return std::unexpected(done.error());
  if (error) return std::unexpected(*error);
  return opened;
}

Hwnd resolve_window(std::string_view name_or_handle) {
  Hwnd found = 0;
  const auto handle = handle_from_text(name_or_handle);
  (void)with_table([&](Table& table) {
    for (std::uint32_t i = 0; i < table.window_count && found == 0; ++i) {
      const WindowEntry& entry = table.windows[i];
      // Text that parses as a handle is compared with handles only, so a window named like one is
      // not found by that name.
      if ((handle && entry.handle == *handle) || (!handle && entry.name == name_or_handle))
        found = entry.handle;
    }
  });
  return found;
}

std::expected<void, SystemError> raise_window(Hwnd window) {
  bool found = false;
  bool reordered = false;
  Hwnd parent = 0;
  auto done = with_table([&](Table& table) {
    const WindowEntry* entry = internal::find_window_entry(table, window);
    if (entry == nullptr) return;
    found = true;
    // Copied before reorder shifts the entries that `entry` points into.
    parent = entry->parent;
    reordered = internal::reorder(table, window, kHwndTop);
  });
  if (!done) return std::unexpected(done.error());
  if (!found) return std::unexpected(invalid_window());
  if (reordered)
    raise_win_event(win32::kEventObjectReorder, parent != 0 ? parent : get_desktop_window(),
                    win32::kObjIdWindow, 0);
  return {};
}

std::expected<void, SystemError> move_window(Hwnd window, const Rect& rect) {
  bool found = false;
  auto done = with_table([&](Table& table) {
    WindowEntry* entry = internal::find_window_entry(table, window);
    if (entry == nullptr) return;
    found = true;
    // Written at once whoever owns the window, with no reply delay or DPI scaling. For a child the
    // rectangle is relative to its parent.
    entry->rect = rect;
  });
  if (!done) return std::unexpected(done.error());
  if (!found) return std::unexpected(invalid_window());
  return {};
}

std::expected<void, SystemError> restart_simulated_applications() {
  return with_table([&](Table& table) {
    for (auto& process : internal::used_processes(table)) {
      // Windows of real processes stay; only the simulated ones are removed and built again from
      // the machine.
      if (process.id == 0 || !process.simulated()) continue;
      internal::remove_process_windows(table, process.id);
      process = {};
    }
    // Cleared because start_applications sets these only when the machine lists such windows, and
    // the old handles belong to removed ones.
    table.desktop = 0;
    table.shell = 0;
    internal::start_applications(table);
  });
}

}  // namespace vorn::sim
