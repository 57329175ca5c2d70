/*
 * Implements MeterShell on the calls of sim::, so the meter thread's rules run against simulated
 * windows. Messages dispatched by pump_message arrive in control_wndproc or meter_wndproc, which
 * look up the MeterState attached to the window and pass it with the shell to control_message or
 * meter_message; what those decline goes to the default procedure. The attachments sit in one
 * mutex-guarded map, filled by set_user_data and read by state_of. create_control_window has to
 * run before create_meter_window, because it registers the classes of both windows.
 */
#include <map>
#include <mutex>

#include "sim/notification_area.h"
#include "sim/window_placement.h"
#include "sim/windows.h"
#include "win32_taskbar_meter/meter_thread.h"

namespace vorn::win32_taskbar_meter {
namespace {

using platform::SystemError;

constexpr std::uint32_t kWsExLayered = 0x00080000;
constexpr char kControlClass[] = "VornTaskbarMeterControl";
constexpr char kMeterClass[] = "VornTaskbarMeter";

// GWLP_USERDATA of this process's meter windows: the simulated windows keep none.
std::mutex states_mutex;
// The pointers are not owned: a MeterState is a local of taskbar_meter_thread, whose destroy_meter
// call detaches it before it goes out of scope.
std::map<sim::Hwnd, MeterState*> states;

// Uses find, not operator[], so asking about an unattached window adds no null entry. The lock
// covers the map, not the state behind the returned pointer.
MeterState* state_of(sim::Hwnd window) {
  const std::lock_guard lock(states_mutex);
  const auto it = states.find(window);
  return it != states.end() ? it->second : nullptr;
}

// True from control_message means the message is done and is answered with 0. A null state is
// passed on as it is: control_message declines it and the default procedure runs.
std::int64_t control_wndproc(sim::Hwnd window, std::uint32_t message, std::uint64_t wparam,
                             std::int64_t lparam) {
  if (control_message(state_of(window), system_meter_shell(), message, wparam)) return 0;
  return sim::def_window_proc(window, message, wparam, lparam);
}

std::int64_t meter_wndproc(sim::Hwnd window, std::uint32_t message, std::uint64_t wparam,
                           std::int64_t lparam) {
  if (meter_message(state_of(window), system_meter_shell(), message)) return 0;
  return sim::def_window_proc(window, message, wparam, lparam);
}

// Takes an already registered class as success, so a second meter thread in the same process gets
// past this step. Other errors are returned.
std::expected<void, SystemError> register_class(const char* name, sim::WindowProc procedure) {
  auto registered = sim::register_class(name, procedure);
  if (!registered && registered.error().code() != sim::win32::kErrorClassAlreadyExists)
    return std::unexpected(registered.error());
  return {};
}

class SimMeterShell final : public MeterShell {
 public:
  std::expected<NativeHandle, SystemError> create_control_window() override {
    if (auto made = register_class(kControlClass, control_wndproc); !made)
      return std::unexpected(made.error());
    if (auto made = register_class(kMeterClass, meter_wndproc); !made)
      return std::unexpected(made.error());
    sim::CreateWindowParams params;
    params.class_name = kControlClass;
    params.parent = sim::kHwndMessage;
    auto window = sim::create_window(params);
    if (!window) return std::unexpected(window.error());
    return *window;
  }

  std::expected<NativeHandle, SystemError> create_meter_window(NativeHandle taskbar,
                                                               const MeterRect& rect) override {
    // The rectangle becomes position plus size: {1400, 4, 1480, 36} gives x 1400, y 4, width 80
    // and height 32. No visible style is set, so place_meter reveals the window with
    // show_window_at after its first picture.
    auto window = sim::create_window(
        {.ex_style = sim::win32::kWsExNoActivate | kWsExLayered | sim::win32::kWsExToolWindow,
         .class_name = kMeterClass,
         .title = "VORN frame rate",
         .style = sim::win32::kWsChild,
         .x = rect.left,
         .y = rect.top,
         .width = rect.right - rect.left,
         .height = rect.bottom - rect.top,
         .parent = taskbar});
    if (!window) return std::unexpected(window.error());
    return *window;
  }

  void set_user_data(NativeHandle window, MeterState* state) override {
    const std::lock_guard lock(states_mutex);
    // Erasing on null keeps detached windows out of the map; later messages for that handle find
    // no state.
    if (state == nullptr)
      states.erase(window);
    else
      states[window] = state;
  }

  std::expected<void, SystemError> set_timer(NativeHandle window, std::uintptr_t id,
                                             std::uint32_t delay_ms) override {
    auto set = sim::set_timer(window, id, delay_ms);
    if (!set) return std::unexpected(set.error());
    return {};
  }

  void kill_timer(NativeHandle window, std::uintptr_t id) override {
    (void)sim::kill_timer(window, id);
  }

  std::expected<bool, SystemError> pump_message() override {
    sim::Msg message;
    // False from get_message becomes false for the caller, which ends its loop. This shell reports
    // no pump error.
    if (!sim::get_message(message, 0, 0, 0)) return false;
    (void)sim::translate_message(message);
    (void)sim::dispatch_message(message);
    return true;
  }

  void post_quit_message() override { sim::post_quit_message(0); }

  std::expected<void, SystemError> post_message(NativeHandle window,
                                                std::uint32_t message) override {
    return sim::post_message(window, message, 0, 0);
  }

  void destroy_window(NativeHandle window) override { (void)sim::destroy_window(window); }

  std::optional<std::uint32_t> system_uses_light_theme() override {
    return sim::system_uses_light_theme();
  }

  NativeHandle find_taskbar() override { return sim::find_top_level_window("Shell_TrayWnd"); }

  NativeHandle find_notify_area(NativeHandle taskbar) override {
    return sim::find_child_window(taskbar, "TrayNotifyWnd");
  }

  std::optional<MeterRect> client_rect(NativeHandle window) override {
    // Subtracting the corner moves the origin to the window's own top left: {0, 1040, 1920, 1080}
    // becomes {0, 0, 1920, 40}.
    const auto rect = sim::get_window_rect(window);
    if (!rect) return std::nullopt;
    return MeterRect{0, 0, rect->right - rect->left, rect->bottom - rect->top};
  }

  std::optional<ScreenRect> window_rect(NativeHandle window) override {
    const auto rect = sim::get_window_rect(window);
    if (!rect) return std::nullopt;
    return ScreenRect{rect->left, rect->top, rect->right, rect->bottom};
  }

  // The simulated windows have no frame: the client area is the window.
  std::optional<ScreenPoint> screen_to_client(NativeHandle window, ScreenPoint point) override {
    const auto rect = sim::get_window_rect(window);
    if (!rect) return std::nullopt;
    return ScreenPoint{point.x - rect->left, point.y - rect->top};
  }

  std::uint32_t dpi_for_window(NativeHandle window) override {
    return sim::get_dpi_for_window(window);
  }

  // The previous awareness plus one, so that 0 stays "none".
  std::uintptr_t enter_dpi_context(NativeHandle window) override {
    const auto awareness = sim::window_dpi_awareness(window);
    // 0 tells DpiContextScope that nothing was switched, so it skips leave_dpi_context.
    if (!awareness) return 0;
    return static_cast<std::uintptr_t>(sim::set_thread_dpi_awareness(*awareness)) + 1;
  }

  // Takes back the added one: 3 from enter_dpi_context restores awareness value 2. Callers must
  // not pass 0, which would wrap around.
  void leave_dpi_context(std::uintptr_t previous) override {
    (void)sim::set_thread_dpi_awareness(static_cast<sim::DpiAwareness>(previous - 1));
  }

  bool is_window(NativeHandle window) override { return sim::is_window(window); }

  NativeHandle get_parent(NativeHandle window) override {
    const auto info = sim::window_info(window);
    return info ? info->parent : 0;
  }

  bool is_window_visible(NativeHandle window) override { return sim::is_window_visible(window); }

  std::expected<void, SystemError> update_layered_window(
      NativeHandle window, int width, int height, std::span<const std::uint32_t> argb) override {
    return sim::update_layered_window(window, {width, height, {argb.begin(), argb.end()}});
  }

  std::expected<void, SystemError> show_window_at(NativeHandle window, std::int32_t x,
                                                  std::int32_t y) override {
    // Moves before showing, so the window does not appear at its former place. The zero size and
    // zero insert-after handle go unused under the no-size and no-z-order flags.
    if (auto moved = sim::set_window_pos(
            window, 0, x, y, 0, 0,
            sim::win32::kSwpNoSize | sim::win32::kSwpNoZOrder | sim::win32::kSwpNoActivate);
        !moved)
      return moved;
    if (auto shown = sim::show_window(window, sim::win32::kSwShow); !shown)
      return std::unexpected(shown.error());
    return {};
  }
};

}  // namespace

// Window procedures get no shell argument, so they fetch the shared object here. C++ builds the
// local static once, on first use, even when threads race.
MeterShell& system_meter_shell() {
  static SimMeterShell shell;
  return shell;
}

}  // namespace vorn::win32_taskbar_meter
