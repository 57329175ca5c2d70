/*
 * Lets one table drive several pieces of code: the user defines a macro shaped like a row, passes
 * it as X and gets one expansion per row, in table order. Property rows have three fields and
 * callback rows two, so each table needs its own X. The preprocessor splits arguments at commas
 * outside parentheses, and neither braces nor angle brackets protect them. A signature with
 * several parameters therefore passes as one argument, but a type with a comma between angle
 * brackets needs an alias first, and an initial list of two elements would be split.
 */
#pragma once

// The root window's contract, written once for C++: every property with its type and initial
// value, every callback with its handler's signature. The facade's accessors, its start-up check
// of the loaded root and the contract test are all generated from these two tables; the QML side
// is quick-access/QuickAccessWindow.qml.

#include <cstdint>
#include <string>
#include <vector>

#include "quick-access/display_override_row_data.h"

namespace vorn::quick_access {

using quick_access_qml::DisplayOverrideRowData;

// The page the window shows. The root holds it as an int: a value outside 0-5 shows no page.
enum class QuickAccessPage : std::uint8_t {
  // The numbers are written out because the root stores the page as a plain int, which makes them
  // part of the interface with the QML side. The names may be reordered as long as each keeps its
  // number; renumbering one on this side alone makes the two sides mean different pages without a
  // compile error. Mapping is the initial value of active_page. The enum is scoped, so turning a
  // page into the root's int takes an explicit cast.
  Mapping = 0,
  // The rows for displays start out empty but valid: display_override_rows is {}, displays_valid
  // is true and displays_load_failed is false. They are separate properties, and the table does
  // not keep them consistent. Watch the argument order of the edit callbacks: edit_display_aspect
  // takes row and then text, while edit_display_override takes text, row and aspect_index. The
  // last two are both int, so swapping them compiles and hands the handler a wrong row.
  Displays = 1,
  StreamScreen = 2,
  // reference_choice_index and target_choice_index start at -1 because their label lists start
  // empty, where even 0 would be out of range. pending_remove_group also starts at -1, since 0 is
  // an index a group can have: active_group_index starts there. Test such an index for a negative
  // value before using it on a list, because -1 converted to size_t becomes the largest value. The
  // two aspect indices start differently, manual_aspect_index at 0 and stream_aspect_index at 1.
  ManualReference = 3,
  // diagnostic_records_text starts with a sentence instead of an empty string, so testing it for
  // emptiness does not tell whether records have been set. The same holds for status_title,
  // status_detail and lan_endpoint_text, which starts as "--". By contrast, log_path_text,
  // last_error_text and diagnostics_notice start empty. Code that puts a property back to its
  // first state must therefore use the value from the table and not assume "".
  Diagnostics = 4,
  // The highest page number so far; a further page would take 6, and the range stated above the
  // enum and the root's own handling must grow with it. Each table below is one logical line: its
  // rows end in a backslash except the last, so a row appended at the end needs a backslash added
  // to the one before it. Lines are joined before comments are removed, so a line comment inside a
  // table would swallow the rows after it. Parameter names in a signature are not part of its
  // type, so renaming one changes no handler.
  Settings = 5,
};

using StringList = std::vector<std::string>;
using IntList = std::vector<int>;
using DisplayOverrideRows = std::vector<DisplayOverrideRowData>;

// X(name, C++ type, initial value)
#define VORN_QUICK_ACCESS_PROPERTIES(X)                                                   \
  X(active_page, QuickAccessPage, QuickAccessPage::Mapping)                               \
  X(launch_intro_visible, bool, false)                                                    \
  X(launch_intro_step, int, 0)                                                            \
  X(pending_remove_group, int, -1)                                                        \
  X(status_title, std::string, "Stopped")                                                 \
  X(status_detail, std::string, "Choose a target screen to begin")                        \
  X(mapping_running, bool, false)                                                         \
  X(mapping_busy, bool, false)                                                            \
  X(mapping_error, bool, false)                                                           \
  X(notice_text, std::string, "")                                                         \
  X(lan_endpoint_text, std::string, "--")                                                 \
  X(frame_rate, int, 0)                                                                   \
  X(frame_rate_available, bool, false)                                                    \
  X(frame_rate_error, bool, false)                                                        \
  X(frame_rate_stream_only, bool, false)                                                  \
  X(group_run_state, int, 0)                                                              \
  X(sunshine_ready, bool, false)                                                          \
  X(sunshine_port, int, 0)                                                                \
  X(group_count, int, 1)                                                                  \
  X(max_groups, int, 1)                                                                   \
  X(active_group_index, int, 0)                                                           \
  X(group_card_numbers, StringList, {})                                                   \
  X(group_card_names, StringList, {})                                                     \
  X(group_card_indices, IntList, {})                                                      \
  X(target_choice_ids, StringList, {})                                                    \
  X(target_choice_labels, StringList, {})                                                 \
  X(target_choice_details, StringList, {})                                                \
  X(target_choice_index, int, -1)                                                         \
  X(stream_only_selected, bool, false)                                                    \
  X(reference_choice_labels, StringList, {})                                              \
  X(reference_choice_details, StringList, {})                                             \
  X(reference_choice_index, int, -1)                                                      \
  X(manual_reference_selected, bool, false)                                               \
  X(reference_has_physical_size, bool, false)                                             \
  X(sizing_choice_index, int, 0)                                                          \
  X(planned_resolution_text, std::string, "3840 \u00d7 2160")                             \
  X(planned_mode_text, std::string, "Driver \u00b7 240 Hz")                               \
  X(geometry_title, std::string, "Enter display measurements")                            \
  X(geometry_hint, std::string, "All values use pixels or millimetres")                   \
  X(geometry_error_text, std::string, "")                                                 \
  X(geometry_ready, bool, false)                                                          \
  X(config_load_failed, bool, false)                                                      \
  X(manual_width_text, std::string, "")                                                   \
  X(manual_height_text, std::string, "")                                                  \
  X(manual_diagonal_text, std::string, "")                                                \
  X(manual_aspect_index, int, 0)                                                          \
  X(manual_orientation_index, int, 0)                                                     \
  X(manual_width_suggestion, std::string, "")                                             \
  X(manual_width_completion, std::string, "")                                             \
  X(manual_height_suggestion, std::string, "")                                            \
  X(manual_height_completion, std::string, "")                                            \
  X(stream_width_text, std::string, "3840")                                               \
  X(stream_height_text, std::string, "2160")                                              \
  X(stream_diagonal_text, std::string, "")                                                \
  X(stream_refresh_text, std::string, "60")                                               \
  X(stream_aspect_index, int, 1)                                                          \
  X(stream_orientation_index, int, 0)                                                     \
  X(stream_width_suggestion, std::string, "")                                             \
  X(stream_width_completion, std::string, "")                                             \
  X(stream_height_suggestion, std::string, "")                                            \
  X(stream_height_completion, std::string, "")                                            \
  X(stream_error_text, std::string, "")                                                   \
  X(stream_summary_title, std::string, "Configure the streaming screen")                  \
  X(stream_summary_detail, std::string, "Reference geometry determines the virtual mode") \
  X(high_performance_sampling_on, bool, false)                                            \
  X(full_frame_copy_on, bool, false)                                                      \
  X(static_refresh_on, bool, false)                                                       \
  X(map_on_login, bool, false)                                                            \
  X(active_profile_name, std::string, "default")                                          \
  X(profile_rows, StringList, {})                                                         \
  X(max_profiles, int, 3)                                                                 \
  X(profile_operation_pending, bool, false)                                               \
  X(display_override_rows, DisplayOverrideRows, {})                                       \
  X(displays_error, std::string, "")                                                      \
  X(displays_load_failed, bool, false)                                                    \
  X(displays_valid, bool, true)                                                           \
  X(diagnostic_records_text, std::string, "No diagnostic records are available.")         \
  X(log_path_text, std::string, "")                                                       \
  X(last_error_text, std::string, "")                                                     \
  X(diagnostics_notice, std::string, "")

// X(name, handler signature). Arguments are passed by value, in the order the root declares
// them.
#define VORN_QUICK_ACCESS_CALLBACKS(X)                                        \
  X(activate_profile, void(std::string profile_id))                           \
  X(add_group, void())                                                        \
  X(calculate_geometry, void())                                               \
  X(close_diagnostics, void())                                                \
  X(close_manual_reference, void())                                           \
  X(close_displays, void())                                                   \
  X(close_stream_screen, void())                                              \
  X(create_profile, void(std::string name))                                   \
  X(delete_profile, void(std::string profile_id))                             \
  X(disable_launch_intro, void())                                             \
  X(hide_window, void())                                                      \
  X(select_target, void())                                                    \
  X(manual_preset_changed, void())                                            \
  X(open_diagnostics, void())                                                 \
  X(open_display_settings, void())                                            \
  X(open_log_folder, void())                                                  \
  X(open_manual_reference, void())                                            \
  X(open_profile_directory, void())                                           \
  X(open_project_home, void())                                                \
  X(open_displays, void())                                                    \
  X(open_stream_screen, void())                                               \
  X(open_sunshine_panel, void())                                              \
  X(launch_intro_declined, void())                                            \
  X(launch_intro_accepted, void())                                            \
  X(reference_changed, void())                                                \
  X(remove_group, void(int group_index))                                      \
  X(rename_profile, void(std::string profile_id, std::string name))           \
  X(rendering_changed, void())                                                \
  X(reread_displays, void())                                                  \
  X(reset_display_override, void(int row))                                    \
  X(restart_mapping, void())                                                  \
  X(save_manual_reference, void())                                            \
  X(save_display_settings, void())                                            \
  X(save_stream_screen, void())                                               \
  X(edit_display_aspect, void(int row, std::string text))                     \
  X(edit_display_override, void(std::string text, int row, int aspect_index)) \
  X(set_map_on_login, void(bool enabled))                                     \
  X(start_mapping, void())                                                    \
  X(stop_mapping, void())                                                     \
  X(sizing_changed, void())                                                   \
  X(stream_screen_changed, void())                                            \
  X(select_group, void(int group_index))                                      \
  X(step_group, void(int direction))

}  // namespace vorn::quick_access
