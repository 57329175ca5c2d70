/*
 * Brings the physical displays back to a saved list and logs each step. It reads the current
 * displays, pairs them with the saved ones by id, and picks one of three ways: any mode difference
 * stages changes per display and applies them together, a difference in position or primary role
 * alone rewrites the source positions of the active configuration, and no difference changes
 * nothing. Virtual displays and saved displays that are absent are passed over. A last read goes
 * to the log only and does not affect the result.
 */
#include "topology/topology_restore.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "core/debug_text.h"
#include "core/utf.h"
#include "topology/display_modes.h"

namespace vorn::topology {
namespace {

using display::DeviceMode;
using display::Display;
using display::DisplayList;
using display::DisplayReadError;
using Result = std::expected<void, DisplayReadError>;

// Stores a change without switching the screen, so several displays can be staged and then changed
// together by the one call without a device.
constexpr std::uint32_t kStageFlags = display::kCdsUpdateRegistry | display::kCdsNoReset;
// Names every field a full mode change sets, position included, so that size, rate, rotation and
// place take effect as one change.
constexpr std::uint32_t kModeChangeFields = display::kDmPosition | display::kDmDisplayOrientation |
                                            display::kDmBitsPerPel | display::kDmPelsWidth |
                                            display::kDmPelsHeight | display::kDmDisplayFrequency;
// Applies the supplied arrays and also saves them in Windows' display database.
constexpr std::uint32_t kRestoreConfigFlags =
    display::kSdcApply | display::kSdcUseSuppliedDisplayConfig | display::kSdcSaveToDatabase;

std::unexpected<DisplayReadError> fail(std::string message) {
  return std::unexpected(DisplayReadError::failure(std::move(message)));
}

std::string hex(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%x", static_cast<unsigned>(value));
  return buffer;
}

std::string win32_failure(std::string_view label, std::uint32_t code) {
  return std::string(label) + " failed with Win32 error " + std::to_string(code);
}

std::string rect_text(const display::Rect& r) {
  return core::debug_rect(r.left, r.top, r.right, r.bottom);
}

std::string flag(bool value) { return std::string(core::debug_bool(value)); }

std::string refresh_text(const Display& d) {
  return std::to_string(d.refresh_numerator) + "/" + std::to_string(d.refresh_denominator);
}

std::string position_text(std::int32_t x, std::int32_t y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// Compares ids without regard to ASCII case, since the same id may be spelled differently by two
// sources. Returns a pointer into `rows`, or null if no row matches.
const Display* find_by_id(const DisplayList& rows, std::string_view id) {
  for (const Display& row : rows)
    if (core::ascii_equal_ignoring_case(row.id, id)) return &row;
  return nullptr;
}

// The rectangle holds the size as well as the position, so a changed size counts as another place
// too.
bool same_place(const Display& a, const Display& b) {
  return a.rect == b.rect && a.primary == b.primary;
}

bool same_refresh(const Display& a, const Display& b) {
  return same_refresh_ratio(a.refresh_numerator, a.refresh_denominator, b.refresh_numerator,
                            b.refresh_denominator);
}

// A physical display of the saved list and its row in the current reading.
struct Pair {
  // Both pointers refer to rows owned elsewhere: the saved list and the reading held by run().
  // Neither list may change while pairs are in use.
  const Display* saved;
  const Display* current;
};

// One display's staging call, prepared before the first call is made.
struct StagedChange {
  // Points into the vector of pairs, which must not grow or move while staged changes exist.
  const Pair* pair;
  DeviceMode mode;
  std::uint32_t flags;
  // True when the mode already matches and only the position or the primary role differs.
  bool position_only;
  DeviceMode live;  // the current mode, staged again if a later display's staging fails
};

// Carries out one restore. It keeps references to everything it is given, so the caller's objects
// must outlive it.
class Restore {
 public:
  Restore(display::DisplayConfigApi& api, core::Clock& clock, const TopologyLog& log,
          const DisplayList& saved)
      : api_(api), clock_(clock), log_(log), saved_(saved) {}

  Result run();

 private:
  void line(std::string_view text) { log_topology_line(log_, text); }
  std::vector<Pair> pair_with(const DisplayList& current);
  Result choose_branch(const std::vector<Pair>& pairs);
  Result gdi_branch(const std::vector<Pair>& pairs);
  std::expected<std::optional<StagedChange>, DisplayReadError> prepare(const Pair& pair);
  std::expected<DeviceMode, DisplayReadError> current_mode(const std::string& device);
  std::int32_t change_settings(const std::string& device, const DeviceMode& mode,
                               std::uint32_t flags);
  std::expected<DisplayList, DisplayReadError> read() {
    return display::read_displays(true, api_, clock_);
  }
  Result stage(const StagedChange& change);
  void unstage(const std::vector<StagedChange>& done, const std::vector<Pair>& pairs);
  Result ccd_branch();
  Result verify_positions();
  std::string requested_positions() const;
  void final_readback();

  display::DisplayConfigApi& api_;
  core::Clock& clock_;
  const TopologyLog& log_;
  const DisplayList& saved_;
};

Result Restore::run() {
  log_topology_snapshot(log_, "restore saved", saved_);
  auto current = read();
  if (!current) {
    line("initial read failed: " + current.error().message());
    // Without a current reading there is nothing to compare with, so the restore ends before any
    // setting is touched.
    return std::unexpected(current.error());
  }
  log_topology_snapshot(log_, "restore current", *current);
  const std::vector<Pair> pairs = pair_with(*current);
  // The result is fixed and logged before the final readback, so a failed readback cannot hide or
  // replace it.
  const Result result = choose_branch(pairs);
  line("restore result=" +
       (result ? std::string("Ok(())") : core::debug_wrapper("Err", result.error().to_debug())));
  final_readback();
  return result;
}

// Keeps the order of the saved list, which later becomes the staging order. An absent display is
// logged and left out, and does not count as an error.
std::vector<Pair> Restore::pair_with(const DisplayList& current) {
  std::vector<Pair> pairs;
  for (const Display& s : saved_) {
    if (s.virtual_display) continue;
    if (const Display* c = find_by_id(current, s.id)) {
      pairs.push_back({&s, c});
    } else {
      line("missing saved physical display: device=" + s.device_name + " id=" + s.id +
           "; existing restore policy skips absent displays");
    }
  }
  return pairs;
}

// Looks for a mode difference in all pairs before it looks at positions, because the position
// branch cannot change modes. If display A has only moved but B has another resolution, both go
// through the GDI branch, which sets positions as well.
Result Restore::choose_branch(const std::vector<Pair>& pairs) {
  for (const Pair& p : pairs) {
    if (!same_display_mode(*p.saved, *p.current)) {
      line("branch=GDI mode-change");
      return gdi_branch(pairs);
    }
  }
  for (const Pair& p : pairs) {
    if (!same_place(*p.saved, *p.current)) {
      line("branch=CCD position-only");
      return ccd_branch();
    }
  }
  line("branch=no-op matched physical displays already restored");
  return {};
}

// Every lookup and check runs for all displays before the first staging call, so that a
// refused restore stages nothing.
Result Restore::gdi_branch(const std::vector<Pair>& pairs) {
  std::vector<StagedChange> changes;
  for (const Pair& pair : pairs) {
    auto change = prepare(pair);
    if (!change) return std::unexpected(change.error());
    // An empty value means that this display already matches and needs no call.
    if (*change) changes.push_back(**change);
  }
  std::vector<StagedChange> done;
  for (const StagedChange& change : changes) {
    const Result staged = stage(change);
    if (!staged) {
      // `done` holds only the changes that were accepted, so the refused one is not staged back.
      // The staging error is returned whatever the undo achieves.
      unstage(done, pairs);
      return staged;
    }
    done.push_back(change);
  }
  // With nothing staged, the apply call is skipped, as it would make Windows reapply its stored
  // settings for no reason.
  if (changes.empty()) return {};
  const std::int32_t status = api_.change_display_settings(nullptr, nullptr, 0);
  line("ChangeDisplaySettingsExW apply flags=0x0 status=" + std::to_string(status));
  if (status != display::kDispChangeSuccessful)
    return fail("could not apply saved physical topology: status " + std::to_string(status));
  return {};
}

// Works out one display's staging call without making it. The result is empty when mode and place
// already match, and an error when the saved values cannot be used, the live mode cannot be read
// or the saved mode is no longer listed.
std::expected<std::optional<StagedChange>, DisplayReadError> Restore::prepare(const Pair& pair) {
  const Display& s = *pair.saved;
  const Display& c = *pair.current;
  const bool same_mode = same_display_mode(c, s);
  if (same_mode && same_place(c, s)) return std::nullopt;
  // The size comes from the edges: left -1920 and right 0 give a width of 1920. A negative result
  // is refused here because the casts to unsigned below would turn it into a huge number.
  const std::int32_t width = s.rect.right - s.rect.left;
  const std::int32_t height = s.rect.bottom - s.rect.top;
  if (width < 0) return fail("saved display width is invalid");
  if (height < 0) return fail("saved display height is invalid");
  const std::optional<std::uint32_t> rate =
      rounded_refresh_hz(s.refresh_numerator, s.refresh_denominator);
  // The rounded rate serves as a validity check and as text for the error message; the search
  // below gets the exact numerator and denominator.
  if (!rate) return fail("saved display refresh rate is invalid");

  // Uses the name from the current reading. The pair was matched by id, so the saved row may carry
  // another device name for the same monitor.
  const std::string& device = c.device_name;
  auto live = current_mode(device);
  if (!live) return std::unexpected(live.error());
  // Starts from the live mode, and keeps a second copy of it for unstage().
  StagedChange change{&pair, *live, kStageFlags, same_mode, *live};
  if (same_mode) {
    // Only the position is marked as set, so Windows ignores the size, rate and rotation that the
    // live mode brought along.
    change.mode.fields = display::kDmPosition;
  } else {
    const auto orientation = static_cast<std::uint32_t>(s.rotation);
    std::optional<DeviceMode> listed = find_listed_mode(
        api_, device, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
        orientation, s.refresh_numerator, s.refresh_denominator);
    if (!listed) {
      return fail(device + " no longer exposes saved mode " + std::to_string(width) + "x" +
                  std::to_string(height) + "@" + std::to_string(*rate));
    }
    change.mode = *listed;
    change.mode.display_orientation = orientation;
    // Replaces the field mask of the listed mode, so that the position filled in below is used as
    // well.
    change.mode.fields = kModeChangeFields;
  }
  change.mode.position_x = s.rect.left;
  change.mode.position_y = s.rect.top;
  // The flag is set only on a display that has to become primary. One that already is primary
  // needs none, and unstage() reads the flag as the sign that the primary role was moved.
  if (s.primary && !c.primary) change.flags |= display::kCdsSetPrimary;
  return change;
}

std::expected<DeviceMode, DisplayReadError> Restore::current_mode(const std::string& device) {
  auto mode = display::read_current_mode(api_, device);
  if (!mode) return fail(std::move(mode.error()));
  return *mode;
}

std::int32_t Restore::change_settings(const std::string& device, const DeviceMode& mode,
                                      std::uint32_t flags) {
  const std::u16string name = core::utf8_to_utf16(device);
  return api_.change_display_settings(&name, &mode, flags);
}

// Makes one prepared staging call and logs it before and after. A refusal is returned with the
// saved state, the current state and the submitted mode, so the message can be understood without
// the log.
Result Restore::stage(const StagedChange& change) {
  const Display& s = *change.pair->saved;
  const Display& c = *change.pair->current;
  const std::string& device = c.device_name;
  const DeviceMode& m = change.mode;
  const std::string submitted = std::to_string(m.pels_width) + "x" + std::to_string(m.pels_height) +
                                "@" + std::to_string(m.display_frequency) +
                                " bpp=" + std::to_string(m.bits_per_pel);
  line("GDI stage device=" + device + " id=" + s.id + " flags=" + hex(change.flags) +
       " fields=" + hex(m.fields) + " position=" + position_text(m.position_x, m.position_y) +
       " mode=" + submitted + " position_only=" + flag(change.position_only));
  const std::int32_t status = change_settings(device, m, change.flags);
  line("ChangeDisplaySettingsExW stage device=" + device + " flags=" + hex(change.flags) +
       " status=" + std::to_string(status));
  if (status == display::kDispChangeSuccessful) return {};
  auto state = [](const Display& d) {
    return rect_text(d.rect) + " " + std::string(core::rotation_debug_name(d.rotation)) + " @" +
           refresh_text(d) + " primary=" + flag(d.primary);
  };
  return fail("could not stage saved topology for " + device + ": status " +
              std::to_string(status) + "; saved=" + state(s) + "; current=" + state(c) +
              "; submitted=" + submitted + " fields=" + hex(m.fields) +
              " position_only=" + flag(change.position_only));
}

// Stages the live modes of the displays staged so far again, so that the stored settings match
// what is on screen when the restore gives up half way. When a staged change moved the primary
// display, the live primary display is staged again as primary too.
void Restore::unstage(const std::vector<StagedChange>& done, const std::vector<Pair>& pairs) {
  std::vector<std::pair<const Display*, DeviceMode>> undo;
  bool primary_moved = false;
  for (const StagedChange& change : done) {
    // The `current` rows come from the read made before staging, so they still tell which display
    // was primary on screen.
    undo.emplace_back(change.pair->current, change.live);
    primary_moved = primary_moved || (change.flags & display::kCdsSetPrimary) != 0;
  }
  if (primary_moved) {
    // Suppose A is primary on screen, B was staged as the new primary, and C then failed. Only B
    // is in `done`, so A must be added here, or the stored settings would still name B as primary.
    for (const Pair& pair : pairs) {
      if (!pair.current->primary) continue;
      bool listed = false;
      for (const auto& entry : undo) listed = listed || entry.first == pair.current;
      // The live primary was itself staged, so the loop below already puts it back with the
      // primary flag.
      if (listed) break;
      // If its mode cannot be read, it is left out and the other displays are still staged back.
      if (auto live = current_mode(pair.current->device_name))
        undo.emplace_back(pair.current, *live);
      break;
    }
  }
  for (auto& [current, live] : undo) {
    // Marks all fields, so that each value of the earlier staging is overwritten, whether that was
    // a full mode or a position alone.
    live.fields = kModeChangeFields;
    const std::uint32_t flags = kStageFlags | (current->primary ? display::kCdsSetPrimary : 0);
    // A failure here is logged and the loop goes on, so one display does not keep the others from
    // being put back. No apply call follows, as the screen was never changed.
    const std::int32_t status = change_settings(current->device_name, live, flags);
    line("ChangeDisplaySettingsExW unstage device=" + current->device_name +
         " flags=" + hex(flags) + " status=" + std::to_string(status));
  }
}

// Moves displays by editing the source positions of the active configuration and handing it back
// whole. Each error before the set call returns with the desktop untouched, since the edits are
// made in a local copy.
Result Restore::ccd_branch() {
  std::uint32_t path_count = 0;
  std::uint32_t mode_count = 0;
  const std::uint32_t sizes = api_.get_display_config_buffer_sizes(path_count, mode_count);
  line("GetDisplayConfigBufferSizes flags=" + hex(display::kQdcOnlyActivePaths) +
       " status=" + std::to_string(sizes) + " paths=" + std::to_string(path_count) +
       " modes=" + std::to_string(mode_count));
  if (sizes != 0) return fail(win32_failure("GetDisplayConfigBufferSizes(restore)", sizes));

  display::DisplayConfig config;
  // The counts just read serve as capacities. If the configuration grows in between, the query
  // fails and so does the restore; there is no second try.
  const std::uint32_t query = api_.query_display_config(path_count, mode_count, config);
  line("QueryDisplayConfig flags=" + hex(display::kQdcOnlyActivePaths) +
       " status=" + std::to_string(query) + " paths=" + std::to_string(config.paths.size()) +
       " modes=" + std::to_string(config.modes.size()));
  if (query != 0) return fail(win32_failure("QueryDisplayConfig(restore)", query));

  for (const display::PathInfo& path : config.paths) {
    display::TargetName target;
    const std::uint32_t name = api_.get_target_name(path.target_adapter, path.target_id, target);
    if (name != 0) return fail(win32_failure("DisplayConfigGetDeviceInfo(target)", name));
    // A path is tied to a saved display by its monitor device path, the text that is compared with
    // the saved id. Paths of virtual or unsaved displays keep the position they have now.
    const Display* s = find_by_id(saved_, display::text_of(target.monitor_device_path));
    if (s == nullptr || s->virtual_display) continue;
    // The index must lie inside the mode array and point to a source entry, since only source
    // modes have a position.
    if (path.source_mode_index >= config.modes.size() ||
        config.modes[path.source_mode_index].info_type != display::kModeInfoTypeSource)
      return fail("missing source mode while restoring " + s->device_name);
    display::ModeInfo& source = config.modes[path.source_mode_index];
    // Logged before the assignment, while `source` still holds the old position.
    line("CCD source device=" + s->device_name + " id=" + s->id +
         " source_index=" + std::to_string(path.source_mode_index) +
         " position=" + position_text(source.position_x, source.position_y) + " -> " +
         position_text(s->rect.left, s->rect.top));
    source.position_x = s->rect.left;
    source.position_y = s->rect.top;
  }

  // Paths that were not edited are sent too, because the supplied arrays describe the complete
  // desktop and not a set of differences.
  const std::uint32_t set = api_.set_display_config(config, kRestoreConfigFlags);
  line("SetDisplayConfig flags=" + hex(kRestoreConfigFlags) + " status=" + std::to_string(set) +
       " paths=" + std::to_string(config.paths.size()) +
       " modes=" + std::to_string(config.modes.size()));
  if (set != 0) {
    return fail("could not restore complete desktop positions: status " + std::to_string(set) +
                "; requested=" + requested_positions());
  }
  // A success status is not taken as proof; the positions are read again and compared.
  return verify_positions();
}

// [("<device>", RECT { ... }, primary), ...] of the saved physical displays.
std::string Restore::requested_positions() const {
  std::string text = "[";
  for (const Display& s : saved_) {
    if (s.virtual_display) continue;
    // The text starts as "[", so a length above 1 means that an entry is already there and a
    // separator is due.
    if (text.size() > 1) text += ", ";
    text += "(" + core::debug_quote(s.device_name) + ", " + rect_text(s.rect) + ", " +
            flag(s.primary) + ")";
  }
  return text + "]";
}

// Reads the displays again and fails at the first saved physical display that differs. Rotation
// and refresh rate are compared as well as place, so a mode that changed along with the move is
// noticed.
Result Restore::verify_positions() {
  auto fresh = read();
  if (!fresh) return std::unexpected(fresh.error());
  for (const Display& s : saved_) {
    if (s.virtual_display) continue;
    const Display* a = find_by_id(*fresh, s.id);
    // An absent display is passed over here too, in line with pair_with().
    if (a == nullptr) continue;
    if (a->rect == s.rect && a->primary == s.primary && a->rotation == s.rotation &&
        same_refresh(*a, s))
      continue;
    auto state = [](const Display& d) {
      return rect_text(d.rect) + " primary=" + flag(d.primary) + " @" + refresh_text(d);
    };
    return fail("desktop restore verification failed for " + s.device_name + ": saved=" + state(s) +
                "; actual=" + state(*a));
  }
  return {};
}

// Logs the state the restore left behind, whichever branch ran and whether or not it succeeded. It
// returns nothing, so a failed read ends up only in the log.
void Restore::final_readback() {
  auto fresh = read();
  if (!fresh) {
    line("final readback failed: " + fresh.error().message());
    return;
  }
  log_topology_snapshot(log_, "restore final readback", *fresh);
  for (const Display& s : saved_) {
    if (!s.virtual_display && find_by_id(*fresh, s.id) == nullptr)
      line("final readback missing saved physical display: device=" + s.device_name +
           " id=" + s.id);
  }
}

}  // namespace

std::expected<void, DisplayReadError> restore_topology(display::DisplayConfigApi& api,
                                                       core::Clock& clock, const TopologyLog& log,
                                                       const DisplayList& saved) {
  // The temporary object lasts until run() returns, so its references stay valid for the whole
  // restore.
  return Restore(api, clock, log, saved).run();
}

}  // namespace vorn::topology
