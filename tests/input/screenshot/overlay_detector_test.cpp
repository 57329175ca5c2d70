/*
 * Tests the overlay detector against a fake system whose windows, processes and desktops are plain
 * fields that each test sets. The tests build up in layers: classifying a single window, scanning
 * the windows with a cache, reading a desktop's name, and the combined state that compares
 * desktops before it relies on the scan. Throughout, kGone needs a definite answer, and a system
 * call that fails on something still present gives kUnknown. The fake's counters show how much
 * work was done and that handles were closed.
 */
#include "input/screenshot/overlay_detector.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorn::input::screenshot {
namespace {

using platform::SystemError;

// Windows, processes and desktops over plain fields; every call is counted.
class FakeOverlayApi final : public OverlayApi {
 public:
  // The defaults describe a visible, live, uncloaked window with no process and an unreadable
  // class name. The maps below are read with operator[], so a handle that no test set up springs
  // into being with these values and does not fail.
  struct FakeWindow {
    bool visible = true;
    std::optional<std::u16string> class_name;  // none: GetClassNameW fails
    bool alive = true;
    std::uint32_t process_id = 0;
    std::optional<std::uint32_t> cloaked = 0;  // none: DwmGetWindowAttribute fails
    std::vector<Window> children;
  };
  struct FakeProcess {
    bool opens = true;
    std::optional<std::u16string> path;  // none: the query fails
  };
  std::map<Window, FakeWindow> windows;
  // Visited in this order, which decides which windows a scan reaches before it stops.
  std::vector<Window> top_level;
  std::map<std::uint32_t, FakeProcess> processes;
  bool enum_fails = false;
  // An unset name makes reading that desktop's name fail, while the desktop itself can still be
  // opened.
  std::optional<std::u16string> thread_desktop = u"Default", input_desktop = u"Default";
  bool input_desktop_opens = true;
  // Overrides what GetUserObjectInformationW writes.
  std::optional<std::vector<char16_t>> raw_name;
  int classifications = 0,  // class names read
      closed_processes = 0, closed_desktops = 0;

  std::uint32_t get_current_thread_id() override { return 7; }
  std::expected<Desktop, SystemError> get_thread_desktop(std::uint32_t thread_id) override {
    // Any id but the one from get_current_thread_id fails, so a detector that passed another id
    // would be noticed.
    if (thread_id != 7) return std::unexpected(SystemError::win32(1444));
    return 1;
  }
  std::expected<Desktop, SystemError> open_input_desktop() override {
    if (!input_desktop_opens) return std::unexpected(SystemError::win32(5));
    // The handle only has to differ from the thread desktop's 1, because get_user_object_name
    // picks the name by it.
    return 2;
  }
  std::expected<void, SystemError> close_desktop(Desktop) override {
    ++closed_desktops;
    return {};
  }
  std::expected<void, SystemError> get_user_object_name(
      Desktop desktop, std::span<char16_t, kDesktopNameUnits> buffer) override {
    // raw_name wins over both desktop names. It must not be longer than the buffer, as the copy
    // does not check.
    if (raw_name) {
      std::copy(raw_name->begin(), raw_name->end(), buffer.begin());
      return {};
    }
    const auto& name = desktop == 1 ? thread_desktop : input_desktop;
    if (!name) return std::unexpected(SystemError::win32(6));
    // No terminating zero is written, so the name ends only where the caller's buffer already
    // holds a zero.
    std::copy(name->begin(), name->end(), buffer.begin());
    return {};
  }
  // A visitor that returns false ends the enumeration early, and that still counts as success;
  // enum_fails reports an error before any window is visited.
  std::expected<void, SystemError> enum_windows(const std::function<bool(Window)>& visit) override {
    if (enum_fails) return std::unexpected(SystemError::win32(8));
    for (const Window window : top_level)
      if (!visit(window)) break;
    return {};
  }
  void enum_child_windows(Window parent, const std::function<bool(Window)>& visit) override {
    for (const Window child : windows[parent].children)
      if (!visit(child)) break;
  }
  bool is_window_visible(Window window) override { return windows[window].visible; }
  bool is_window(Window window) override { return windows[window].alive; }
  std::expected<std::u16string, SystemError> get_class_name(Window window) override {
    // Counted before the lookup, so failed reads count as well.
    ++classifications;
    const auto& name = windows[window].class_name;
    if (!name) return std::unexpected(SystemError::win32(1400));
    return *name;
  }
  std::uint32_t get_window_process_id(Window window) override { return windows[window].process_id; }
  std::expected<Process, SystemError> open_process(std::uint32_t process_id) override {
    if (!processes[process_id].opens) return std::unexpected(SystemError::win32(5));
    // The process id doubles as the handle, which lets the name query below find the process by
    // casting it back.
    return process_id;
  }
  std::expected<std::u16string, SystemError> query_full_process_image_name(
      Process process) override {
    const auto& path = processes[static_cast<std::uint32_t>(process)].path;
    if (!path) return std::unexpected(SystemError::win32(31));
    return *path;
  }
  void close_handle(Process) override { ++closed_processes; }
  std::expected<std::uint32_t, SystemError> dwm_cloaked(Window window) override {
    const auto& cloaked = windows[window].cloaked;
    if (!cloaked) return std::unexpected(SystemError::win32(0x80070057));
    return *cloaked;
  }
};

// Each class goes with one program: kCore counts only in the clipping host and kSnip only in the
// snipping tool. The table below also crosses the pairs, and both crossings give kGone.
constexpr std::u16string_view kCore = u"Windows.UI.Core.CoreWindow";
constexpr std::u16string_view kSnip = u"SnipOverlayRootWindow";
constexpr std::u16string_view kClipHost = u"C:\\Windows\\SystemApps\\ScreenClippingHost.exe";
constexpr std::u16string_view kSnipTool = u"C:\\Program Files\\WindowsApps\\SnippingTool.exe";

struct ClassifyCase {
  const char* name;
  FakeOverlayApi::FakeWindow window;
  FakeOverlayApi::FakeProcess process;
  OverlayState expected;
};
void PrintTo(const ClassifyCase& c, std::ostream* out) { *out << c.name; }

class ClassifyScreenshotWindow : public testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyScreenshotWindow, Gives) {
  FakeOverlayApi api;
  FakeOverlayApi::FakeWindow window = GetParam().window;
  // In a case the process id is only a flag: 0 means that the window has no process, and any other
  // value becomes 40, where the case's process is stored.
  window.process_id = window.process_id == 0 ? 0 : 40;
  api.windows[0x10] = window;
  api.processes[40] = GetParam().process;
  EXPECT_EQ(classify_screenshot_window(api, 0x10), GetParam().expected);
}

// The name query fails here, and the opened process must still be closed exactly once.
TEST(ClassifyScreenshotWindowProcess, IsClosedAfterItsNameWasRead) {
  FakeOverlayApi api;
  api.windows[0x10] = {true, u"SnipOverlayRootWindow", true, 40, 0, {}};
  api.processes[40] = {true, std::nullopt};
  EXPECT_EQ(classify_screenshot_window(api, 0x10), OverlayState::kUnknown);
  EXPECT_EQ(api.closed_processes, 1);
}

FakeOverlayApi::FakeWindow W(bool visible, std::optional<std::u16string> class_name, bool alive,
                             std::uint32_t process_id, std::optional<std::uint32_t> cloaked = 0) {
  // Filled by position, so a change to the order of FakeWindow's fields has to be followed here
  // and in the test above.
  return {visible, std::move(class_name), alive, process_id, cloaked, {}};
}
using P = FakeOverlayApi::FakeProcess;
// A string_view does not convert to a string implicitly, and the optional names need a string.
std::u16string u(std::u16string_view text) { return std::u16string(text); }

// The image's file name starts after the last slash of either kind and is compared without regard
// to case, so SNIPPINGTOOL.EXE matches but mysnippingtool.exe does not; the window class must
// match exactly. When the class name cannot be read, a window that no longer exists is kGone and a
// live one is kUnknown. Failures to find, open or name the process are kUnknown, as is a name with
// an unpaired surrogate. The clipping host's window must also be uncloaked: 0 is up, 2 is gone,
// and an unreadable state is unknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyScreenshotWindow,
    testing::Values(
        ClassifyCase{"snip_overlay_of_snipping_tool", W(true, u(kSnip), true, 1),
                     P{true, u(kSnipTool)}, OverlayState::kUp},
        ClassifyCase{"snipping_tool_in_any_case", W(true, u(kSnip), true, 1),
                     P{true, u(u"D:/apps/SNIPPINGTOOL.EXE")}, OverlayState::kUp},
        ClassifyCase{"forward_slash_separator", W(true, u(kSnip), true, 1),
                     P{true, u(u"C:\\x/y\\z/snippingtool.exe")}, OverlayState::kUp},
        ClassifyCase{"path_without_separator", W(true, u(kSnip), true, 1),
                     P{true, u(u"snippingtool.exe")}, OverlayState::kUp},
        ClassifyCase{"name_only_ends_like_it", W(true, u(kSnip), true, 1),
                     P{true, u(u"C:\\mysnippingtool.exe")}, OverlayState::kGone},
        ClassifyCase{"snip_class_in_another_program", W(true, u(kSnip), true, 1),
                     P{true, u(kClipHost)}, OverlayState::kGone},
        ClassifyCase{"invisible", W(false, u(kSnip), true, 1), P{true, u(kSnipTool)},
                     OverlayState::kGone},
        ClassifyCase{"other_class", W(true, u(u"Notepad"), true, 1), P{true, u(kSnipTool)},
                     OverlayState::kGone},
        ClassifyCase{"class_differs_in_case", W(true, u(u"snipoverlayrootwindow"), true, 1),
                     P{true, u(kSnipTool)}, OverlayState::kGone},
        ClassifyCase{"class_name_fails_on_a_live_window", W(true, std::nullopt, true, 1),
                     P{true, u(kSnipTool)}, OverlayState::kUnknown},
        ClassifyCase{"class_name_fails_on_a_dead_window", W(true, std::nullopt, false, 1),
                     P{true, u(kSnipTool)}, OverlayState::kGone},
        ClassifyCase{"no_process", W(true, u(kSnip), true, 0), P{true, u(kSnipTool)},
                     OverlayState::kUnknown},
        ClassifyCase{"process_does_not_open", W(true, u(kSnip), true, 1), P{false, u(kSnipTool)},
                     OverlayState::kUnknown},
        ClassifyCase{"image_name_fails", W(true, u(kSnip), true, 1), P{true, std::nullopt},
                     OverlayState::kUnknown},
        ClassifyCase{"image_name_not_utf16", W(true, u(kSnip), true, 1),
                     P{true, std::u16string(u"C:\\snip") + char16_t{0xD800} + u".exe"},
                     OverlayState::kUnknown},
        ClassifyCase{"clipping_host_uncloaked", W(true, u(kCore), true, 1, 0),
                     P{true, u(kClipHost)}, OverlayState::kUp},
        ClassifyCase{"clipping_host_in_any_case", W(true, u(kCore), true, 1, 0),
                     P{true, u(u"c:\\screenclippinghost.EXE")}, OverlayState::kUp},
        ClassifyCase{"clipping_host_cloaked", W(true, u(kCore), true, 1, 2), P{true, u(kClipHost)},
                     OverlayState::kGone},
        ClassifyCase{"clipping_host_cloak_unknown", W(true, u(kCore), true, 1, std::nullopt),
                     P{true, u(kClipHost)}, OverlayState::kUnknown},
        ClassifyCase{"core_window_of_another_program", W(true, u(kCore), true, 1, 0),
                     P{true, u(u"C:\\Windows\\explorer.exe")}, OverlayState::kGone},
        ClassifyCase{"core_window_of_snipping_tool", W(true, u(kCore), true, 1, 0),
                     P{true, u(kSnipTool)}, OverlayState::kGone}));

// Top-level 0x10 (a plain window with child 0x11), 0x20, 0x30.
FakeOverlayApi scene() {
  FakeOverlayApi api;
  api.top_level = {0x10, 0x20, 0x30};
  // No window is an overlay yet, but all belong to process 40, the snipping tool, so a test turns
  // one into an overlay just by changing its class name.
  for (const Window w : {0x10, 0x11, 0x20, 0x30}) api.windows[w] = W(true, u(u"Plain"), true, 40);
  api.windows[0x10].children = {0x11};
  api.processes[40] = {true, u(kSnipTool)};
  return api;
}

TEST(ScreenClippingActive, FindsAnOverlayAmongChildrenAndCachesIt) {
  FakeOverlayApi api = scene();
  api.windows[0x11].class_name = u(kSnip);
  OverlayCache cache;
  EXPECT_EQ(screen_clipping_active(api, cache), OverlayState::kUp);
  EXPECT_TRUE(cache.found);
  // The cache holds the child that matched, not its top-level parent.
  EXPECT_EQ(cache.window, 0x11u);
  EXPECT_EQ(api.classifications, 2);  // stopped at the child: 0x20 and 0x30 not looked at
  // A steady overlay costs one classification.
  api.classifications = 0;
  EXPECT_EQ(screen_clipping_active(api, cache), OverlayState::kUp);
  EXPECT_EQ(api.classifications, 1);
}

TEST(ScreenClippingActive, AGoneCachedWindowIsForgottenAndTheScanRuns) {
  FakeOverlayApi api = scene();
  // 0x30 is a plain window, so the cached entry is found to be out of date. Nothing else in the
  // scene matches either, which leaves kGone and an empty cache.
  OverlayCache cache{true, 0x30};
  EXPECT_EQ(screen_clipping_active(api, cache), OverlayState::kGone);
  EXPECT_FALSE(cache.found);
  api.windows[0x20].class_name = u(kSnip);
  EXPECT_EQ(screen_clipping_active(api, cache), OverlayState::kUp);
  EXPECT_EQ(cache.window, 0x20u);
}

TEST(ScreenClippingActive, AnUncertainCachedWindowIsKept) {
  FakeOverlayApi api = scene();
  // The class matches but process 41 cannot be opened, so this window can be neither confirmed nor
  // ruled out.
  api.windows[0x30] = W(true, u(kSnip), true, 41);
  api.processes[41] = {false, std::nullopt};
  OverlayCache cache{true, 0x30};
  EXPECT_EQ(screen_clipping_active(api, cache), OverlayState::kUnknown);
  EXPECT_TRUE(cache.found);
  // One read means that the cached window was checked and no scan followed; a scan would have read
  // the other windows' classes too.
  EXPECT_EQ(api.classifications, 1);
}

TEST(ScreenClippingActive, UncertaintyOrAFailedEnumerationIsUnknownUnlessFound) {
  FakeOverlayApi uncertain = scene();
  uncertain.windows[0x11].class_name = std::nullopt;  // alive, class unreadable
  OverlayCache cache;
  EXPECT_EQ(screen_clipping_active(uncertain, cache), OverlayState::kUnknown);
  uncertain.windows[0x30].class_name = u(kSnip);
  // 0x30 comes after the uncertain 0x11, so the scan must go on past a doubtful window, and a
  // definite find outweighs the doubt. The same cache is used again: had the first call stored
  // 0x11, this one would have stopped there with kUnknown.
  EXPECT_EQ(screen_clipping_active(uncertain, cache), OverlayState::kUp);

  FakeOverlayApi failing = scene();
  failing.enum_fails = true;
  OverlayCache empty;
  // Nothing was visited, so the absence of an overlay is not established and kGone would be wrong.
  EXPECT_EQ(screen_clipping_active(failing, empty), OverlayState::kUnknown);
}

TEST(ScreenClippingActive, ChildrenOfInvisibleWindowsAreNotLookedAt) {
  FakeOverlayApi api = scene();
  // Only the parent is hidden; the child's own flag stays true, so kGone can only come from
  // skipping the children.
  api.windows[0x10].visible = false;
  api.windows[0x11].class_name = u(kSnip);
  OverlayCache cache;
  EXPECT_EQ(screen_clipping_active(api, cache), OverlayState::kGone);
}

struct NameCase {
  const char* name;
  // Written to the start of the detector's buffer as it stands; units beyond its end keep what the
  // detector put there.
  std::vector<char16_t> buffer;
  std::optional<std::u16string> expected;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class DesktopName : public testing::TestWithParam<NameCase> {};

TEST_P(DesktopName, ReadsTheUnitsBeforeTheFirstZero) {
  FakeOverlayApi api;
  api.raw_name = GetParam().buffer;
  EXPECT_EQ(desktop_name(api, 1), GetParam().expected);
}

// Pads the text with zeros up to size, which must be at least the text's length: units(u"Default",
// 8) is seven letters and one zero.
std::vector<char16_t> units(std::u16string_view text, std::size_t size) {
  std::vector<char16_t> out(size, u'\0');
  std::copy(text.begin(), text.end(), out.begin());
  return out;
}

// The limit lies between the last two cases: 255 units leave room for a zero and are read in full,
// while 256 fill the buffer without one, so the name may be cut off and none is given. An empty
// name also counts as none.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopName,
    testing::Values(
        NameCase{"plain", units(u"Default", 8), u"Default"},
        NameCase{"stops_at_the_first_zero", {u'W', u'i', u'n', u'\0', u'x', u'y'}, u"Win"},
        NameCase{"empty", {}, std::nullopt},
        NameCase{"longest_that_fits", std::vector<char16_t>(255, u'a'), std::u16string(255, u'a')},
        NameCase{"no_zero_in_the_buffer", std::vector<char16_t>(256, u'a'), std::nullopt}));

TEST(DesktopNameOf, AFailedCallGivesNone) {
  FakeOverlayApi api;
  api.thread_desktop.reset();
  EXPECT_EQ(desktop_name(api, 1), std::nullopt);
}

TEST(ScreenshotOverlayState, AnotherInputDesktopCountsAsUp) {
  FakeOverlayApi api = scene();  // no overlay window
  OverlayCache cache;
  // Both desktops are named Default, so the result is that of the window scan.
  EXPECT_EQ(screenshot_overlay_state(api, cache), OverlayState::kGone);
  api.input_desktop = u"Winlogon";
  EXPECT_EQ(screenshot_overlay_state(api, cache), OverlayState::kUp);
  // Names differing only in length.
  api.input_desktop = u"Default2";
  // Default is a prefix of Default2, so a comparison over the shorter length would wrongly see the
  // same desktop.
  EXPECT_EQ(screenshot_overlay_state(api, cache), OverlayState::kUp);
  // One for each of the three calls: the input desktop is closed whether or not the names match,
  // and the thread's desktop is not closed.
  EXPECT_EQ(api.closed_desktops, 3);
}

TEST(ScreenshotOverlayState, AnyDesktopFailureIsUnknown) {
  // In turn: the thread desktop's name cannot be read, the input desktop does not open, and the
  // input desktop's name cannot be read.
  for (int failure = 0; failure < 3; ++failure) {
    FakeOverlayApi api = scene();
    api.windows[0x20].class_name = u(kSnip);  // an overlay the scan would find
    if (failure == 0) api.thread_desktop.reset();
    if (failure == 1) api.input_desktop_opens = false;
    if (failure == 2) api.input_desktop.reset();
    OverlayCache cache;
    // The scan would report kUp for 0x20, so kUnknown shows that a desktop failure decides the
    // result by itself.
    EXPECT_EQ(screenshot_overlay_state(api, cache), OverlayState::kUnknown) << failure;
    // Only the last failure comes after the input desktop was opened, and it must still be closed
    // then. No close in the first case means that the thread desktop's name is read before the
    // input desktop is opened.
    EXPECT_EQ(api.closed_desktops, failure == 2 ? 1 : 0);
  }
}

}  // namespace
}  // namespace vorn::input::screenshot
