/*
 * Connects the window's pages outside the mapping editor to stored preferences, display overrides,
 * logs, profiles and the shell. Most callbacks go through window_handler with a reduced context
 * and so do nothing once the window is gone. The shell openers for the project home and the
 * profile folder, and the launch intro's switch, do their main work before they look for the
 * window. Saving display settings is the longest path: the rows are checked and written to the
 * file, and only then do the shared tables, the group rows and the page follow. Failures are shown
 * in the window, and many are logged too.
 */
#include <optional>
#include <string>
#include <utility>

#include "config/config_paths.h"
#include "config/display_overrides.h"
#include "config/profile_operations.h"
#include "config/text_rules.h"
#include "controller/ui_requests.h"
#include "diagnostics/logger.h"
#include "diagnostics/views.h"
#include "quick_access/quick_access_window.h"
#include "ui/display_override_rows.h"
#include "ui/display_projection.h"
#include "ui/display_rows.h"
#include "ui/flyout.h"
#include "ui/geometry_view/draft_geometry.h"
#include "ui/geometry_view/geometry_view.h"
#include "ui/handlers/handler_context.h"
#include "ui/handlers/page_handlers.h"
#include "ui/handlers/profile_operations.h"
#include "ui/projection/group_drafts.h"
#include "ui/projection/group_projection.h"
#include "ui/shell_openers.h"
#include "ui/status_application.h"

namespace vorn::ui {
namespace {

using quick_access::QuickAccessPage;
using quick_access::QuickAccessWindow;

void log_ui_warning(std::string_view stage, const std::string& message) {
  diagnostics::log_event(diagnostics::Level::Warn, "ui", stage, std::nullopt, message);
}

// The diagnostics page's four texts, written into the root window.
class WindowDiagnosticsView final : public diagnostics::DiagnosticsViewTarget {
 public:
  // Keeps a plain reference, so a view must not outlive its window. It is created on the stack
  // inside the handler and used for one read.
  explicit WindowDiagnosticsView(QuickAccessWindow& window) : window_(window) {}
  void set_last_error_text(std::string text) override { window_.set_last_error_text(text); }
  void set_diagnostic_records_text(std::string text) override {
    window_.set_diagnostic_records_text(text);
  }
  void set_log_path_text(std::string text) override { window_.set_log_path_text(text); }
  void set_diagnostics_notice(std::string text) override { window_.set_diagnostics_notice(text); }

 private:
  QuickAccessWindow& window_;
};

// The three guards of the displays page's edits and save: nothing while mapping runs or is busy,
// or while the override file that the start found invalid is kept as it was.
bool display_edits_blocked(QuickAccessWindow& window) {
  return window.get_mapping_running() || window.get_mapping_busy() ||
         window.get_displays_load_failed();
}

// The rows are built from the displays already known and the page is shown at once, then newer
// data is requested. The user does not wait for the controller.
void open_displays(QuickAccessWindow& window, const UiContext& context,
                   const ControllerLink& controller) {
  if (window.get_mapping_running() || window.get_mapping_busy()) return;
  const auto displays = lock_display_metadata(context.shared);
  // The metadata lock is held until the handler returns, so the rows are built from one consistent
  // list.
  build_display_override_rows(window, *displays, false);
  show_page(window, context, QuickAccessPage::Displays);
  // The refreshed list reaches the rows through the controller's status; a closed channel
  // leaves the list already known.
  (void)controller::request_display_refresh(controller.sender);
}

// Serves both an edit and a reset. The reset passes an empty diagonal and aspect index 0 through
// the same path, so both obey the same guard.
void edit_display_override(QuickAccessWindow& window, const UiContext& context,
                           const std::string& diagonal_text, int row, int aspect_index) {
  if (display_edits_blocked(window)) return;
  const auto displays = lock_display_metadata(context.shared);
  update_display_override_row(window, *displays, row, diagonal_text, aspect_index);
}

// The steps run from the file to the memory: rows are checked, the file is written, the shared
// overrides are replaced, and then the displays and drafts are brought in line. A failure in
// either of the first two steps shows an error, leaves the shared tables unchanged and keeps the
// page open with the user's edits.
void save_display_settings(QuickAccessWindow& window, const UiContext& context,
                           const std::filesystem::path& overrides_path) {
  if (display_edits_blocked(window)) return;
  const UiShared& shared = context.shared;
  const auto displays = lock_display_metadata(shared);
  const quick_access::DisplayOverrideRows rows = window.get_display_override_rows();
  // Taken after the displays and before the drafts, and held to the end, so the table can't change
  // between building the new overrides and storing them.
  const Locked overrides(*shared.display_overrides);
  auto built = build_display_overrides(*overrides, *displays, rows);
  if (!built) return window.set_displays_error(built.error());
  if (auto saved = config::save_display_overrides(overrides_path, *built); !saved)
    return window.set_displays_error(saved.error().to_display());
  *overrides = std::move(*built);

  // The display metadata is changed first, because resolving the drafts and working out their
  // diagonal labels both read it. Done the other way round, the rows would show values from before
  // the save.
  apply_display_overrides(*displays, *overrides);
  const auto drafts = lock_group_drafts(shared);
  resolve_drafts_against_displays(*drafts, *displays);
  // The labels are stored in the drafts, so they must be worked out again for all of them before
  // the rows are projected.
  for (GroupDraft& draft : *drafts) draft.diagonal_label = target_diagonal_label(draft, *displays);
  // The active group itself is not changed here; its index is only needed for the projection.
  const std::size_t active = *lock_active_group(shared);
  project_group_rows(window, *shared.tray_host, *displays, *drafts, active);
  show_page(window, context, QuickAccessPage::Mapping);
}

void set_map_on_login(QuickAccessWindow& window, bool enabled) {
  auto paths = config::store_paths();
  // A failure to find the paths is turned into the same result type as a failed write, so one
  // check below covers both. The error type is spelled out because both branches of the
  // conditional must have a common type.
  auto stored = paths ? config::set_auto_map_on_login(*paths, enabled)
                      : std::expected<void, config::ConfigError>(std::unexpected(paths.error()));
  if (!stored)
    return window.set_notice_text("Couldn\u2019t save login preference: " +
                                  stored.error().to_display());
  // Reached only after a successful write. After a failure the property keeps its former value and
  // the notice gives the reason.
  window.set_map_on_login(enabled);
}

void open_log_folder(QuickAccessWindow& window) {
  // Clears the message of an earlier attempt, so a successful opening does not leave an old
  // failure on the page.
  window.set_diagnostics_notice("");
  if (auto opened = diagnostics::open_log_folder(); !opened) {
    log_ui_warning("open-log-folder", opened.error());
    window.set_diagnostics_notice(opened.error());
  }
}

// The intro is hidden before anything is stored, so a failed write does not keep it on screen. The
// failure then only means that the preference was not saved, which is logged and shown.
void disable_launch_intro(QuickAccessWindow& window) {
  window.set_launch_intro_visible(false);
  auto paths = config::store_paths();
  auto stored = paths ? config::set_launch_intro_disabled(*paths, true)
                      : std::expected<void, config::ConfigError>(std::unexpected(paths.error()));
  if (stored) return;
  log_ui_warning("disable-launch-intro", stored.error().to_display());
  window.set_notice_text("Couldn\u2019t save the launch logo preference: " +
                         stored.error().to_display());
}

// The opener runs before the guard: the intro's choice and the profile folder still open after
// the window is gone, and only a live window shows the message.
std::function<void()> opener_before_guard(const UiContext& context, std::string_view stage,
                                          std::optional<std::string> (*opener)()) {
  // The stage is captured as a view, so it must refer to text that outlives the handler. Both
  // callers pass string literals, which do. The opener is a plain function pointer and needs no
  // lifetime of its own.
  return [window = context.window, stage, opener] {
    const std::optional<std::string> message = opener();
    // An empty result means success, and then nothing is logged or shown.
    if (!message) return;
    log_ui_warning(stage, *message);
    if (QuickAccessWindow* shown = window.upgrade()) shown->set_notice_text(*message);
  };
}

// The timed notice of the mapping page's openers.
void report_timed(QuickAccessWindow& window, const UiContext& context, std::string_view stage,
                  const std::optional<std::string>& message) {
  if (!message) return;
  log_ui_warning(stage, *message);
  show_timed_notice(window, context, *message);
}

// The active group's instance port while its web panel can be opened.
std::optional<int> ready_instance_port(const UiContext& context) {
  // The drafts are locked before the active group, as in the other handlers. Both locks are
  // released on return, so they are not held while the panel is opened.
  const auto drafts = lock_group_drafts(context.shared);
  const std::size_t active = *lock_active_group(context.shared);
  // Covers an empty table as well, since index 0 is already past its end.
  if (active >= drafts->size()) return std::nullopt;
  const GroupDraft& draft = (*drafts)[active];
  // All four conditions must hold. A group that maps to a display gives no port even if one is
  // set, and the test for a value makes the dereference below valid.
  if (!draft.stream_only || !draft.ready || draft.run_state != 2 || !draft.instance_port)
    return std::nullopt;
  return *draft.instance_port;
}

// The trimming result is copied into a string of its own, so it does not depend on the lifetime of
// the argument.
std::string trimmed(const std::string& name) { return std::string(config::trim_white_space(name)); }

}  // namespace

// Holds no shared cells, because going back only changes the page and places the flyout again.
// Edits on the page being left are not saved here.
std::function<void()> close_page_handler(const UiContext& context) {
  return window_handler(holding(context, {}), [](QuickAccessWindow& window, const UiContext& held) {
    show_page(window, held, QuickAccessPage::Mapping);
  });
}

void install_map_on_login_callback(QuickAccessWindow& window, const UiContext& context) {
  window.on_set_map_on_login(
      window_handler(holding(context, {}), [](QuickAccessWindow& shown, const UiContext&,
                                              bool enabled) { set_map_on_login(shown, enabled); }));
}

void install_displays_callbacks(QuickAccessWindow& window, const UiContext& context,
                                const ControllerLink& controller,
                                const std::filesystem::path& overrides_path) {
  // One reduced context serves the opening and the row edits. Each window_handler call takes its
  // own copy, so the handlers do not depend on this local.
  const UiContext with_displays = holding(context, {.display_metadata = true});

  window.on_open_displays(
      window_handler(with_displays, [controller](QuickAccessWindow& shown, const UiContext& held) {
        open_displays(shown, held, controller);
      }));
  window.on_close_displays(close_page_handler(context));
  window.on_edit_display_override(window_handler(
      with_displays,
      [](QuickAccessWindow& shown, const UiContext& held, std::string text, int row,
         int aspect_index) { edit_display_override(shown, held, text, row, aspect_index); }));
  window.on_reset_display_override(
      window_handler(with_displays, [](QuickAccessWindow& shown, const UiContext& held, int row) {
        // The empty text and index 0 stand for a row without an override of its own, so a reset
        // needs no separate update function.
        edit_display_override(shown, held, "", row, 0);
      }));
  window.on_edit_display_aspect(window_handler(
      with_displays,
      [](QuickAccessWindow& shown, const UiContext& held, int row, std::string text) {
        if (display_edits_blocked(shown) || row < 0) return;
        const auto displays = lock_display_metadata(held.shared);
        update_display_refresh_row(shown, *displays, row, text);
      }));
  // Needs no cells, since it only sends a request. It is refused while mapping runs or is busy,
  // like the opening of the page.
  window.on_reread_displays(window_handler(
      holding(context, {}), [controller](QuickAccessWindow& shown, const UiContext&) {
        if (shown.get_mapping_running() || shown.get_mapping_busy()) return;
        (void)controller::request_display_refresh(controller.sender);
      }));

  // The save needs the most cells here: the overrides it replaces, and the drafts, active group
  // and tray host for projecting the rows. The profile revision is left out, because this save
  // writes the override file and not the mapping groups.
  const UiContext with_groups = holding(context, {.tray_host = true,
                                                  .display_metadata = true,
                                                  .display_overrides = true,
                                                  .group_drafts = true,
                                                  .active_group = true});
  window.on_save_display_settings(window_handler(
      with_groups, [overrides_path](QuickAccessWindow& shown, const UiContext& held) {
        // The path is captured by value, since the installer's reference may no longer be valid
        // when the user saves.
        save_display_settings(shown, held, overrides_path);
      }));
}

void install_diagnostics_callbacks(QuickAccessWindow& window, const UiContext& context) {
  window.on_open_diagnostics(
      window_handler(holding(context, {}), [](QuickAccessWindow& shown, const UiContext& held) {
        // The texts are read before the page is shown, so it opens with the current log. They are
        // a snapshot: this handler does not update them while the page stays open.
        WindowDiagnosticsView view(shown);
        diagnostics::read_log_view(view);
        show_page(shown, held, QuickAccessPage::Diagnostics);
      }));
  window.on_close_diagnostics(close_page_handler(context));
  window.on_open_log_folder(
      window_handler(holding(context, {}),
                     [](QuickAccessWindow& shown, const UiContext&) { open_log_folder(shown); }));
}

void install_profile_callbacks(QuickAccessWindow& window, const UiContext& context,
                               const ControllerLink& controller) {
  // Builds a handler from a function that turns the callback's arguments into a ProfileOperation.
  // The outer lambda captures by reference, but it is only used during the installation; the
  // handlers themselves keep copies of the context and the controller link. The full context is
  // passed on, because spawn_profile_operation receives it.
  const auto operation = [&](auto make) {
    return window_handler(
        context, [controller, make](QuickAccessWindow&, const UiContext& held, auto... arguments) {
          spawn_profile_operation(held, controller, make(std::move(arguments)...));
        });
  };
  // Names are trimmed before they are handed over, so "  Desk " becomes "Desk". Profile ids in the
  // callbacks below are passed on unchanged, since they must match exactly.
  window.on_create_profile(
      operation([](std::string name) { return ProfileOperation{CreateProfile{trimmed(name)}}; }));
  window.on_rename_profile(operation([](std::string profile_id, std::string name) {
    return ProfileOperation{RenameProfile{std::move(profile_id), trimmed(name)}};
  }));
  window.on_delete_profile(operation([](std::string profile_id) {
    return ProfileOperation{DeleteProfile{std::move(profile_id)}};
  }));
  window.on_activate_profile(operation([](std::string profile_id) {
    return ProfileOperation{SwitchProfile{std::move(profile_id)}};
  }));
}

void install_disable_launch_intro_callback(QuickAccessWindow& window, const UiContext& context) {
  // The pending cell is captured directly and not through the window or a context, so it can still
  // be cleared after the window is gone.
  window.on_disable_launch_intro(
      [window_handle = context.window, pending = context.shared.launch_intro_pending] {
        // Even once the window is gone: the intro's timers stop and the next showing of the
        // window plays no intro.
        cancel_launch_intro_timers();
        pending->store(false);
        // Only hiding the intro and storing the preference depend on a live window.
        if (QuickAccessWindow* shown = window_handle.upgrade()) disable_launch_intro(*shown);
      });
}

void install_project_home_callback(QuickAccessWindow& window, const UiContext& context) {
  window.on_open_project_home(
      opener_before_guard(context, "open-project-home", &open_project_home_page));
}

void install_profile_directory_callback(QuickAccessWindow& window, const UiContext& context) {
  // Goes through opener_before_guard, unlike the display settings and panel openers below, which
  // open nothing without a live window.
  window.on_open_profile_directory(
      opener_before_guard(context, "open-profile-directory", &open_profile_folder));
}

std::function<void()> open_display_settings_handler(const UiContext& context) {
  const UiContext with_notices = holding(context, {.notice_generation = true});
  return window_handler(with_notices, [](QuickAccessWindow& shown, const UiContext& held) {
    // The opener runs while the arguments are evaluated, so after the window guard but before
    // report_timed. The notice generation is held because the message is shown as a timed notice.
    report_timed(shown, held, "open-display-settings", open_windows_display_settings());
  });
}

std::function<void()> open_sunshine_panel_handler(const UiContext& context) {
  const UiContext with_groups =
      holding(context, {.group_drafts = true, .active_group = true, .notice_generation = true});
  return window_handler(with_groups, [](QuickAccessWindow& shown, const UiContext& held) {
    const std::optional<int> port = ready_instance_port(held);
    // The port is looked up at each click, so the answer follows the group that is active now.
    // Without a usable port no panel is opened and only the notice appears.
    if (!port) return show_timed_notice(shown, held, "This Sunshine instance is not ready yet");
    report_timed(shown, held, "open-sunshine-panel", open_sunshine_web_panel(*port));
  });
}

}  // namespace vorn::ui
