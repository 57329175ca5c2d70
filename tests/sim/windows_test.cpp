// The simulated window system against the Windows behaviours the programs build on.
#include "sim/windows.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process_info.h"
#include "sim/internal/window_table.h"
#include "sim/live_state.h"
#include "sim/monitors.h"
#include "simctl.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/manual_clock.h"
#include "support/scoped_root.h"
#include "support/thread_state.h"

namespace vorn::sim {
namespace {

using namespace std::chrono_literals;

// Without the default machine's applications there are no shell windows, so tests can compare the
// whole window order with just the windows they made.
Machine without_applications() {
  Machine machine = default_machine();
  machine.applications.clear();
  return machine;
}

// What the test procedure saw, on which thread.
struct Seen {
  std::uint32_t message;
  std::uint64_t wparam;
  std::int64_t lparam;
  std::uint32_t thread;
};
// Filled by whichever thread runs the procedure and not guarded by a lock, so a test reads it only
// after joining the thread that dispatched. The fixture empties it before each test.
std::vector<Seen> seen;

std::int64_t recording_proc(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                            std::int64_t lparam) {
  seen.push_back({message, wparam, lparam, platform::current_thread_id()});
  // The exit code 3 is recognizable later as the wparam of WM_QUIT. A test that destroys a window
  // therefore also leaves a quit on that thread's queue unless it drains it.
  if (message == win32::kWmDestroy) post_quit_message(3);
  return def_window_proc(window, message, wparam, lparam);
}

struct HookEvent {
  std::uint32_t event;
  Hwnd window;
};
// The hook runs on the thread that retrieves messages, here the test's own, so this list needs no
// lock.
std::vector<HookEvent> events;

void recording_hook(HookHandle, std::uint32_t event, Hwnd window, std::int32_t, std::int32_t,
                    std::uint32_t, std::uint32_t) {
  events.push_back({event, window});
}

using testing_simctl::simctl;

// `vorn_simctl window open`: the handle it prints.
Hwnd open_window(const std::string& args) {
  std::string out = simctl("window open " + args);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  // simctl returns error messages too. Text that is no handle gives 0, which callers check for.
  return handle_from_text(out).value_or(0);
}

// Runs each test on a manual clock and a root of its own, with the recording class registered.
// Classes, the clock and the two recording lists are shared by the whole process, so the
// constructor resets them and the destructor gives back the class and the real clock.
class Windows : public ::testing::Test {
 protected:
  explicit Windows(const Machine& machine = without_applications()) : root_(machine) {
    set_window_clock(clock_);
    seen.clear();
    events.clear();
    (void)register_class("TestWindow", recording_proc);
    drain();  // what earlier tests left on this thread's queue
  }
  ~Windows() override {
    // Windows have to go before their class, which cannot be unregistered while it has some. A
    // window the test has already destroyed merely fails here, and that result is ignored.
    for (Hwnd window : created_) (void)destroy_window(window);
    (void)unregister_class("TestWindow");
    set_window_clock(core::steady_clock());
  }

  Hwnd create(std::uint32_t ex_style = 0, Hwnd parent = 0) {
    auto window = create_window({.ex_style = ex_style,
                                 .class_name = "TestWindow",
                                 .title = "",
                                 .style = win32::kWsVisible,
                                 .x = 10,
                                 .y = 10,
                                 .width = 100,
                                 .height = 100,
                                 .parent = parent});
    EXPECT_TRUE(window) << window.error().to_display();
    // A child is left out because it goes with its parent. Tests that destroy a window themselves
    // may clear the list.
    if (window && parent == 0) created_.push_back(*window);
    return window.value_or(0);
  }

  // Front to back. A failed call gives an empty list, which then fails the comparison in the test.
  std::vector<Hwnd> order() { return enum_windows().value_or(std::vector<Hwnd>{}); }

  // Retrieving messages is also what runs pending hook callbacks, so this fills events as well as
  // emptying the queue.
  void drain() {
    while (peek_message(0, 0, 0, win32::kPmRemove)) {
    }
  }

  test::ManualClock clock_;
  test::ScopedRoot root_;
  std::vector<Hwnd> created_;
};

// The windows are created as A (topmost), B (topmost), C, D; each case makes one call.
struct BandCase {
  const char* name;
  char window;
  char insert_after;  // a window, or 'T' top, 'Z' bottom, 'M' topmost, 'N' not topmost
  const char* order;  // front to back; lower case: not topmost
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class TopmostBand : public Windows, public ::testing::WithParamInterface<BandCase> {};

TEST_P(TopmostBand, KeepsEveryTopmostWindowAboveTheOthers) {
  // The order before the call is "ABcd". In the case of D inserted after A, a literal placement
  // would give A, D, B; D is not topmost, however, so it stops at the top of the lower band:
  // "ABdc".
  const BandCase& c = GetParam();
  // Created back to front, as each new window goes to the top of its band.
  const Hwnd d = create(), cc = create(), b = create(win32::kWsExTopmost),
             a = create(win32::kWsExTopmost);
  auto by_letter = [&](char letter) -> Hwnd {
    switch (letter) {
      case 'A': return a;
      case 'B': return b;
      case 'C': return cc;
      case 'D': return d;
      case 'T': return kHwndTop;
      case 'M': return kHwndTopmost;
      case 'N': return kHwndNoTopmost;
      default: return kHwndBottom;
    }
  };
  // The zeros for position and size are ignored because of the two flags, so the call changes
  // nothing but the order.
  ASSERT_TRUE(set_window_pos(by_letter(c.window), by_letter(c.insert_after), 0, 0, 0, 0,
                             win32::kSwpNoMove | win32::kSwpNoSize | win32::kSwpNoActivate));
  std::string got;
  for (Hwnd window : order()) {
    const char letter = window == a ? 'A' : window == b ? 'B' : window == cc ? 'C' : 'D';
    const bool topmost = window_info(window)->topmost();
    // Turns the letter into lower case for a window that is not topmost: 'D' - 'A' + 'a' is 'd'.
    // One string thus checks both the order and the flag.
    got += topmost ? letter : static_cast<char>(letter - 'A' + 'a');
  }
  EXPECT_EQ(got, c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TopmostBand,
    ::testing::Values(BandCase{"TopmostMovesToTheTopOfTheBand", 'D', 'M', "DABc"},
                      BandCase{"TopRaisesOnlyToTheTopOfItsBand", 'D', 'T', "ABdc"},
                      BandCase{"TopOfATopmostWindow", 'B', 'T', "BAcd"},
                      BandCase{"AfterATopmostWindowStaysBelowTheBand", 'D', 'A', "ABdc"},
                      BandCase{"TopmostAfterAnotherWindowLeavesTheBand", 'A', 'C', "Bcad"},
                      BandCase{"NotTopmostGoesToTheTopOfTheOthers", 'A', 'N', "Bacd"},
                      BandCase{"NotTopmostOfAnOrdinaryWindowChangesNothing", 'D', 'N', "ABcd"},
                      BandCase{"BottomTakesTheTopmostFlag", 'A', 'Z', "Bcda"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Windows, ReorderEventsArriveOncePerChangeAndOnlyWhileMessagesAreRetrieved) {
  const Hwnd back = create(), front = create();
  auto hook = set_win_event_hook(win32::kEventObjectReorder, win32::kEventObjectReorder,
                                 recording_hook, 0, 0, win32::kWinEventOutOfContext);
  ASSERT_TRUE(hook);
  const std::uint32_t flags = win32::kSwpNoMove | win32::kSwpNoSize;
  // The window at the back comes to the front, the first change. Repeating the call changes
  // nothing, raising the other window is the second change, and the last call leaves the order
  // alone because of its flag. That makes two events from four calls.
  ASSERT_TRUE(set_window_pos(back, kHwndTop, 0, 0, 0, 0, flags));
  ASSERT_TRUE(set_window_pos(back, kHwndTop, 0, 0, 0, 0, flags));  // already there
  ASSERT_TRUE(set_window_pos(front, kHwndTop, 0, 0, 0, 0, flags));
  ASSERT_TRUE(set_window_pos(front, kHwndBottom, 0, 0, 0, 0, flags | win32::kSwpNoZOrder));
  EXPECT_TRUE(events.empty());
  // Asks for sent messages only and finds none to return, yet the call itself delivers the waiting
  // events. Until then the list had to stay empty.
  EXPECT_FALSE(peek_message(0, 0, 0, win32::kPmRemove | win32::kPmQsSendMessage));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, win32::kEventObjectReorder);
  ASSERT_TRUE(unhook_win_event(*hook));
  EXPECT_EQ(unhook_win_event(*hook).error().code(), win32::kErrorInvalidHookHandle);
}

TEST_F(Windows, AnotherProcessRaisingAWindowReachesTheHookThroughTheWait) {
  ASSERT_NE(open_window("back --rect 0 0 10 10"), 0u);
  ASSERT_NE(open_window("front --rect 0 0 10 10"), 0u);
  ASSERT_TRUE(set_win_event_hook(win32::kEventObjectReorder, win32::kEventObjectReorder,
                                 recording_hook, 0, 0, win32::kWinEventOutOfContext));
  // This window was opened first and so lies behind the other; raising the front one would change
  // nothing and send no event.
  ASSERT_EQ(simctl("window raise back"), "");
  set_window_clock(core::steady_clock());  // the event travels in real time
  auto woke = msg_wait_for_multiple_objects({}, 5000, win32::kQsAllInput, 0);
  ASSERT_TRUE(woke);
  EXPECT_EQ(*woke, win32::kWaitObject0);
  // The wait reports that input is there but does not run the hook. The drain that follows does.
  EXPECT_TRUE(events.empty());
  drain();
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(Windows, EnumWindowsListsEveryProcessFrontToBack) {
  const Hwnd own = create();
  // Four backslashes in the source are two in the command, which the shell that popen starts
  // reduces to the single one in the path.
  const Hwnd other = open_window("other --rect 0 0 10 10 --image C:\\\\other.exe");
  const Hwnd topmost = open_window("pinned --rect 0 0 10 10 --topmost");
  // A new window goes to the top of its own band, so the later ordinary window stands before the
  // earlier one and the topmost window before both.
  EXPECT_EQ(order(), (std::vector<Hwnd>{topmost, other, own}));
  ASSERT_EQ(simctl("window raise " + handle_text(own)), "");
  EXPECT_EQ(order(), (std::vector<Hwnd>{topmost, own, other}));
  EXPECT_NE(get_window_thread_process_id(other)->process_id, platform::current_process_id());
  EXPECT_EQ(*query_full_process_image_name(get_window_thread_process_id(other)->process_id),
            "C:\\other.exe");
}

TEST_F(Windows, APostFromAnotherProcessRunsTheProcedureOnTheCreatingThread) {
  // The message comes from another process in real time, so the blocking wait must not run on the
  // manual clock.
  set_window_clock(core::steady_clock());
  std::uint32_t creator = 0;
  std::thread loop([&] {
    creator = platform::current_thread_id();
    const Hwnd window = create();
    // Runs on the loop's own thread before the loop starts. The message waits in the queue until
    // get_message takes it.
    std::printf("%s\n", simctl("window post " + handle_text(window) + " WM_APP 7 -9").c_str());
    Msg message;
    while (get_message(message, 0, 0, 0)) {
      dispatch_message(message);
      // Checked after the dispatch, so the procedure has recorded the message before the loop
      // ends.
      if (message.message == win32::kWmApp) break;
    }
    (void)destroy_window(window);
    // Destroying the window posted a quit, which would otherwise wait for a later thread given the
    // same id.
    drain();
  });
  loop.join();
  bool found = false;
  for (const Seen& s : seen)
    if (s.message == win32::kWmApp) {
      found = true;
      EXPECT_EQ(s.wparam, 7u);
      EXPECT_EQ(s.lparam, -9);
      EXPECT_EQ(s.thread, creator);
    }
  EXPECT_TRUE(found);
}

TEST_F(Windows, TimerMessagesComeAtTheirPeriodAndNeverPileUp) {
  const Hwnd window = create();
  const core::TimePoint start = clock_.now();
  ASSERT_TRUE(set_timer(window, 42, 250));
  Msg message;
  for (int tick = 1; tick <= 2; ++tick) {
    ASSERT_TRUE(get_message(message, 0, 0, 0));
    EXPECT_EQ(message.message, win32::kWmTimer);
    EXPECT_EQ(message.wparam, 42u);
    // The blocking call moves the manual clock on to the moment the timer is due, so the ticks
    // come at exactly 250 ms and 500 ms.
    EXPECT_EQ(clock_.now() - start, tick * 250ms);
  }
  // Eight periods of 250 ms pass here without a retrieval, yet they leave a single message: the
  // first peek finds it and the second finds nothing.
  clock_.advance(2s);
  EXPECT_TRUE(peek_message(0, 0, 0, win32::kPmRemove));
  EXPECT_FALSE(peek_message(0, 0, 0, win32::kPmRemove));
  ASSERT_TRUE(kill_timer(window, 42));
  clock_.advance(2s);
  EXPECT_FALSE(peek_message(0, 0, 0, win32::kPmRemove));
}

TEST_F(Windows, MsgWaitReturnsForTheEventForInputAndAtTheTimeout) {
  // The first argument chooses manual reset and the second the initial state: first resets itself
  // once a wait has taken it, second stays set until reset is called.
  Event first(false, false), second(true, false);
  Event* const both[] = {&first, &second};
  auto wait = [&](std::uint32_t flags = 0) {
    return msg_wait_for_multiple_objects(both, 100, win32::kQsAllInput, flags).value();
  };
  const core::TimePoint start = clock_.now();
  EXPECT_EQ(wait(), win32::kWaitTimeout);
  EXPECT_EQ(clock_.now() - start, 100ms);
  second.set();
  // The result is the index in the array: 0 for first, 1 for second. Input counts as one past the
  // last event, hence the + 2 further down.
  EXPECT_EQ(wait(), win32::kWaitObject0 + 1);
  EXPECT_EQ(wait(), win32::kWaitObject0 + 1);  // manual reset: still set
  second.reset();
  first.set();
  EXPECT_EQ(wait(), win32::kWaitObject0);
  EXPECT_EQ(wait(), win32::kWaitTimeout);  // auto reset
  ASSERT_TRUE(post_message(create(), win32::kWmApp, 0, 0));
  EXPECT_EQ(wait(), win32::kWaitObject0 + 2);
  // Input the thread has already seen counts again only with MWMO_INPUTAVAILABLE.
  EXPECT_TRUE(peek_message(0, 0, 0, win32::kPmNoRemove));
  EXPECT_EQ(wait(), win32::kWaitTimeout);
  EXPECT_EQ(wait(win32::kMwmoInputAvailable), win32::kWaitObject0 + 2);
}

// A thread asleep in a wait without a timeout, until what it waits for comes from another
// thread.
struct SleepingWaiter {
  // Two ids for the same thread: this one is for the simulated calls that wake it, the other for
  // asking the operating system whether it sleeps.
  std::atomic<std::uint32_t> thread_id{0};
  std::atomic<std::uint64_t> system_id{0};
  std::atomic<bool> returned{false};
  std::uint32_t result = 0;
  // Declared last because the thread starts while the members are being set up, and its function
  // writes to those above.
  std::thread thread;

  explicit SleepingWaiter(std::function<std::uint32_t()> wait)
      : thread([this, wait = std::move(wait)] {
          thread_id = platform::current_thread_id();
          system_id = test::current_thread_id();
          result = wait();
          // Set after result, so whoever sees it true knows that the wait is over. The tests still
          // join before they read result, which is a plain integer.
          returned = true;
        }) {}
  // Covers tests that end early on a failed assertion; after a normal run the thread has been
  // joined already.
  ~SleepingWaiter() {
    if (!thread.joinable()) return;
    if (!returned) {
      // Nothing will wake it: end here rather than hang on the join.
      std::fprintf(stderr, "a waiting thread never woke\n");
      std::abort();
    }
    thread.join();
  }
  bool asleep() {
    // First waits until the thread has published its id, as there is nothing to ask about before
    // that, then until it sleeps. The last check rules out a thread whose wait has already
    // returned.
    return test::eventually([&] { return system_id != 0; }) && test::eventually_asleep(system_id) &&
           !returned;
  }
};

struct WakeCase {
  const char* name;
  bool in_get_message;  // else MsgWaitForMultipleObjectsEx on its event and all input
  // Runs on the test's thread and gets the waiter's id and its event. Each case uses one of the
  // two.
  std::function<void(std::uint32_t thread, Event& event)> wake;
  std::uint32_t result;  // of the wait: the index of what woke it, or the message
};

void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }

class WakeUp : public Windows, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(WakeUp, ReachesTheThreadThatWaitsForIt) {
  Event event(false, false);
  Event* const waited[] = {&event};
  SleepingWaiter waiter([&]() -> std::uint32_t {
    while (peek_message(0, 0, 0, win32::kPmRemove)) {
    }  // what an earlier thread of the same id left; the queue exists from here
    // A quit makes get_message return false but still fills in the message, so the return value is
    // ignored and the message number tells what came.
    if (GetParam().in_get_message) {
      Msg message;
      (void)get_message(message, 0, 0, 0);
      return message.message;
    }
    const auto woke =
        msg_wait_for_multiple_objects(waited, win32::kInfinite, win32::kQsAllInput, 0).value();
    (void)peek_message(0, 0, 0, win32::kPmNoRemove);  // runs the calls that woke it
    return woke;
  });
  // Waking must not begin before the thread sleeps. Otherwise the wait could find its input at
  // once, and the test would say nothing about waking.
  ASSERT_TRUE(waiter.asleep());
  GetParam().wake(waiter.thread_id, event);
  ASSERT_TRUE(test::eventually([&] { return waiter.returned.load(); }));
  // The join makes the plain result safe to read.
  waiter.thread.join();
  EXPECT_EQ(waiter.result, GetParam().result);
}

void post_to(std::uint32_t thread, Event&) {
  ASSERT_TRUE(post_thread_message(thread, win32::kWmApp, 0, 0));
}
void call_on(std::uint32_t thread, Event&) {
  // The call runs on the waiting thread, which has to retrieve messages for it within the 10 s.
  // This is why the waiter peeks once more after its wait.
  EXPECT_TRUE(internal::call_on_thread(
      thread, [] {}, 10s));
}
void quit_on(std::uint32_t thread, Event&) {
  // post_quit_message acts on the thread that calls it, so the call is carried over to the waiter.
  EXPECT_TRUE(internal::call_on_thread(
      thread, [] { post_quit_message(0); }, 10s));
}
void set_event(std::uint32_t, Event& event) { event.set(); }

INSTANTIATE_TEST_SUITE_P(
    Cases, WakeUp,
    ::testing::Values(WakeCase{"EventSet", false, set_event, win32::kWaitObject0},
                      WakeCase{"PostedToTheThread", false, post_to, win32::kWaitObject0 + 1},
                      WakeCase{"CallFromAnotherThread", false, call_on, win32::kWaitObject0 + 1},
                      WakeCase{"MessagePosted", true, post_to, win32::kWmApp},
                      WakeCase{"QuitPosted", true, quit_on, win32::kWmQuit}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Windows, AnAutoResetEventSetOnceWakesOneOfItsWaiters) {
  Event shared(false, false), other(false, false);
  Event* const one[] = {&shared};
  // The shared event has index 0 in one array and 1 in the other, so each waiter's result shows
  // that this event woke it and not the other one.
  Event* const two[] = {&other, &shared};
  auto wait_on = [](std::span<Event* const> objects) {
    // The span is copied, but it still points at the arrays. They are declared before the waiters
    // and so outlive their threads.
    return [objects] {
      // The mask 0 leaves out messages, so nothing but an event can end this wait.
      return msg_wait_for_multiple_objects(objects, win32::kInfinite, 0, 0).value();
    };
  };
  SleepingWaiter first(wait_on(one)), second(wait_on(two));
  ASSERT_TRUE(first.asleep());
  ASSERT_TRUE(second.asleep());
  shared.set();
  ASSERT_TRUE(test::eventually([&] { return first.returned || second.returned; }));
  // Either thread may win, so the test goes on with whichever one is still waiting.
  SleepingWaiter& still = first.returned ? second : first;
  ASSERT_TRUE(still.asleep());  // the event was taken by one waiter only
  shared.set();
  ASSERT_TRUE(test::eventually([&] { return still.returned.load(); }));
  first.thread.join();
  second.thread.join();
  EXPECT_EQ(first.result, win32::kWaitObject0);
  EXPECT_EQ(second.result, win32::kWaitObject0 + 1);
}

TEST_F(Windows, CloseThroughTheDefaultProcedureDestroysAndQuitEndsTheLoop) {
  const Hwnd window = create();
  // The message loop destroys the window, so the fixture has nothing left to clean up.
  created_.clear();
  // The default procedure answers the close by destroying the window. The recording procedure then
  // posts quit code 3 on WM_DESTROY, and the loop ends when get_message meets that quit.
  ASSERT_TRUE(post_message(window, win32::kWmClose, 0, 0));
  Msg message;
  while (get_message(message, 0, 0, 0)) dispatch_message(message);
  EXPECT_EQ(message.message, win32::kWmQuit);
  EXPECT_EQ(message.wparam, 3u);
  EXPECT_FALSE(is_window(window));
  EXPECT_EQ(post_message(window, win32::kWmApp, 0, 0).error().code(),
            win32::kErrorInvalidWindowHandle);
  // Only the last three messages are compared, as others may have reached the procedure before the
  // close.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[seen.size() - 3].message, win32::kWmClose);
  EXPECT_EQ(seen[seen.size() - 2].message, win32::kWmDestroy);
  EXPECT_EQ(seen.back().message, win32::kWmNcDestroy);
}

TEST_F(Windows, DestroyWindowBelongsToTheCreatingThread) {
  const Hwnd window = create();
  std::uint32_t error = 0;
  // The join comes before error is read, and the window still exists afterwards because the
  // refused call changed nothing.
  std::thread([&] { error = destroy_window(window).error().code(); }).join();
  EXPECT_EQ(error, win32::kErrorAccessDenied);
  EXPECT_TRUE(is_window(window));
}

TEST_F(Windows, ClassRulesGiveWindowsErrorCodes) {
  EXPECT_EQ(register_class("TestWindow", recording_proc).error().code(),
            win32::kErrorClassAlreadyExists);
  const Hwnd window = create();
  // One living window is enough to keep the class. Once it is destroyed, the same call succeeds.
  EXPECT_EQ(unregister_class("TestWindow").error().code(), win32::kErrorClassHasWindows);
  ASSERT_TRUE(destroy_window(window));
  created_.clear();
  EXPECT_TRUE(unregister_class("TestWindow"));
  EXPECT_EQ(unregister_class("TestWindow").error().code(), win32::kErrorClassDoesNotExist);
  EXPECT_EQ(create_window({.class_name = "TestWindow", .title = ""}).error().code(),
            win32::kErrorCannotFindWndClass);
}

TEST_F(Windows, AFailureKnobFailsTheCallWithItsCode) {
  ASSERT_EQ(simctl("set fail.CreateWindowExW 1816"), "");
  // Limits the knob to one failure, so the first creation gets error 1816 and the next one works
  // again.
  ASSERT_EQ(simctl("set fail.CreateWindowExW.times 1"), "");
  EXPECT_EQ(create_window({.class_name = "TestWindow", .title = ""}).error().code(), 1816u);
  EXPECT_NE(create(), 0u);
}

// Another program of the root. Started anew rather than forked: a fork would copy this
// process's locks as its other threads (the message receiver's) hold them at that moment.
std::optional<test::ChildProcess> start_helper(const std::vector<std::string>& args) {
  return test::ChildProcess::start(test::ChildProcess::beside_this_test("window_process"), args);
}

// A process of its own with one window, which runs until it is killed.
struct WindowProcess {
  test::ChildProcess process;
  Hwnd window;

  static std::optional<WindowProcess> start() {
    auto process = start_helper({"window"});
    if (!process) return std::nullopt;
    // The helper prints its handle after creating the window, so once the line has been read the
    // window exists. A helper that fails prints no handle, and start returns nothing.
    const std::optional<Hwnd> window = handle_from_text(process->read_line());
    if (!window) return std::nullopt;
    return WindowProcess{std::move(*process), *window};
  }
};

TEST_F(Windows, AKilledProcessesWindowsAreGoneForEveryone) {
  std::optional<WindowProcess> child = WindowProcess::start();
  ASSERT_TRUE(child);
  const Hwnd window = child->window;
  const std::uint32_t pid = child->process.process_id();
  EXPECT_EQ(get_window_thread_process_id(window)->process_id, pid);
  // Shows that the handle takes posts while its process runs, so the refusal after the kill comes
  // from the death of the process.
  EXPECT_TRUE(post_message(window, win32::kWmApp, 0, 0));
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  // Until it is dead, but not yet reaped.
  siginfo_t death{};
  // WNOWAIT leaves the process a zombie. Its id still exists at this point, yet its windows must
  // already count as gone.
  ASSERT_EQ(::waitid(P_PID, pid, &death, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(is_window(window));
  EXPECT_EQ(order(), std::vector<Hwnd>{});
  EXPECT_EQ(post_message(window, win32::kWmApp, 0, 0).error().code(),
            win32::kErrorInvalidWindowHandle);
}

// The process entries freed before a later process's do not hide it: its windows stay while
// it runs and go with it.
TEST_F(Windows, ProcessesThatEndOneAfterAnotherEachTakeTheirWindows) {
  std::optional<WindowProcess> first = WindowProcess::start();
  std::optional<WindowProcess> second = WindowProcess::start();
  ASSERT_TRUE(first && second);
  // The windows are killed off in the order of their processes, so the entry freed here lies
  // before that of the second process, whose window must stay visible past the gap.
  first->process.kill();
  EXPECT_FALSE(is_window(first->window));
  EXPECT_TRUE(is_window(second->window));
  std::optional<WindowProcess> third = WindowProcess::start();  // takes the freed entry
  ASSERT_TRUE(third);
  second->process.kill();
  EXPECT_FALSE(is_window(second->window));
  EXPECT_EQ(order(), std::vector<Hwnd>{third->window});
  third->process.kill();
  EXPECT_EQ(order(), std::vector<Hwnd>{});
}

// Reads that another process's changes overlap see the table before or after each change,
// never halfway: a raise takes the window out of the order and puts it back in.
TEST_F(Windows, ReadsNeverSeeAnotherProcessHalfwayThroughAChange) {
  const Hwnd back = create(), front = create();
  auto raiser = start_helper({"raise", handle_text(back), handle_text(front)});
  ASSERT_TRUE(raiser);
  // The helper says this after its first full round, so the reads below overlap with raises
  // instead of its start.
  ASSERT_EQ(raiser->read_line(), "raising");
  int torn = 0;
  for (int i = 0; i < 20000; ++i) {
    std::vector<Hwnd> seen_order = order();
    // Either order of the two windows is right at some moment. Sorting leaves only the question of
    // whether both are there exactly once; a missing or doubled window counts as torn.
    std::ranges::sort(seen_order);
    if (seen_order != std::vector<Hwnd>{std::min(back, front), std::max(back, front)}) ++torn;
  }
  // With no time to wait, -1 means that the helper is still running. Had it stopped early, zero
  // torn reads would prove nothing.
  EXPECT_EQ(raiser->wait(0ms), -1) << "the raiser stopped raising";
  EXPECT_EQ(torn, 0);
}

TEST_F(Windows, ReadingCutsNamesToTheBufferAndMapsChildren) {
  const Hwnd parent = create();
  const Hwnd child = create(0, parent);
  // The buffer size counts the terminating null, so 5 leaves room for four characters.
  EXPECT_EQ(*get_class_name(parent, 5), u"Test");
  EXPECT_EQ(*get_class_name(parent, 64), u"TestWindow");
  EXPECT_EQ(*get_class_name(parent, 0), u"");
  EXPECT_EQ(enum_child_windows(parent), std::vector<Hwnd>{child});
  EXPECT_EQ(order(), std::vector<Hwnd>{parent});
  // A child's position is relative to its parent: 10 + 10 = 20 for the left and top edges, and 100
  // more gives 120 for the right and bottom.
  EXPECT_EQ(*get_window_rect(child), (Rect{20, 20, 120, 120}));
  EXPECT_EQ(get_root_ancestor(child), parent);
  EXPECT_EQ(window_from_point(15, 15), parent);
  // This point lies in both windows and the child wins. The point (15, 15) before it is inside the
  // parent but left of and above the child.
  EXPECT_EQ(window_from_point(50, 50), child);
  EXPECT_EQ(window_from_point(500, 500), 0u);
  EXPECT_EQ(*get_window_long_ptr(parent, win32::kGwlStyle), win32::kWsVisible);
}

// The same fixture with the default machine's applications kept, so the shell's windows are there.
class DefaultMachine : public Windows {
 protected:
  DefaultMachine() : Windows(default_machine()) {}
};

TEST_F(DefaultMachine, TheShellHasATaskbarAlongTheBottomOfEachDisplay) {
  // The listing runs front to back, topmost taskbars first. Both are 48 pixels high, 1440 - 1392
  // and 1800 - 1752, although their dpi differ, and the two desktop windows cover both displays:
  // 2560 + 2880 = 5440 wide.
  EXPECT_EQ(
      simctl("windows"),
      "0x10010 pid=4194308 image=C:\\Windows\\explorer.exe class=Shell_TrayWnd title=\"\" "
      "rect=(0,1392)-(2560,1440) topmost visible tool state=normal normal=(0,1392)-(2560,1440) "
      "dpi=96 awareness=per-monitor\n"
      "0x10012 pid=4194308 image=C:\\Windows\\explorer.exe class=Shell_SecondaryTrayWnd "
      "title=\"\" rect=(2560,1752)-(5440,1800) topmost visible tool state=normal "
      "normal=(2560,1752)-(5440,1800) dpi=192 awareness=per-monitor\n"
      "0x10016 pid=4194308 image=C:\\Windows\\explorer.exe class=WorkerW title=\"\" "
      "rect=(0,0)-(5440,1800) visible state=normal normal=(0,0)-(5440,1800) dpi=96 "
      "awareness=unaware\n"
      "0x10018 pid=4194308 image=C:\\Windows\\explorer.exe class=Progman "
      "title=\"Program Manager\" rect=(0,0)-(5440,1800) visible state=normal "
      "normal=(0,0)-(5440,1800) dpi=96 awareness=unaware\n");
  EXPECT_EQ(get_window_text(get_shell_window(), 64).value(), u"Program Manager");
  EXPECT_EQ(*get_class_name(get_desktop_window(), 64), u"#32769");
}

TEST_F(DefaultMachine, OpenedWindowsShowTheirFlagsAndChildrenStayUnderTheirParent) {
  const Hwnd parent = open_window(
      "tool --monitor laptop --title Palette --class Tool --tool "
      "--noactivate --appwindow --cloaked --image C:\\\\tool.exe");
  ASSERT_NE(parent, 0u);
  // Opened as a child, this window must not appear in the listing, which is why the line count
  // below is five and not six.
  ASSERT_NE(open_window("inner --rect 1 2 3 4 --hidden --child-of tool"), 0u);
  const std::string listing = simctl("windows");
  EXPECT_NE(
      listing.find(handle_text(parent) + " pid=4194312 image=C:\\tool.exe class=Tool "
                                         "title=\"Palette\" rect=(2560,0)-(5440,1800) "
                                         "visible cloaked tool noactivate appwindow state=normal "
                                         "normal=(2560,0)-(5440,1800) dpi=96 "
                                         "awareness=unaware\n"),
      std::string::npos)
      << listing;
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 5);  // the shell's four and it
  ASSERT_EQ(enum_child_windows(parent).size(), 1u);
  EXPECT_FALSE(is_window_visible(enum_child_windows(parent)[0]));
  EXPECT_EQ(*dwm_cloaked(parent), win32::kDwmCloakedShell);
  // The name given at opening is how later commands find the window, so a second one of that name
  // is refused. Closing frees it, and the raise at the end finds nothing.
  EXPECT_EQ(simctl("window open tool --rect 0 0 1 1"), "vorn_simctl: a window is named tool\n");
  EXPECT_EQ(simctl("window open loose"), "vorn_simctl: a window needs --monitor or --rect\n");
  ASSERT_EQ(simctl("window close tool"), "");
  EXPECT_FALSE(is_window(parent));
  EXPECT_EQ(simctl("window raise tool"), "vorn_simctl: no window tool\n");
}

TEST_F(DefaultMachine, WorkAreasLeaveOutTheTaskbarsAndFollowTheTopology) {
  const Hmonitor desk = monitor_from_point(100, 100, win32::kMonitorDefaultToNull);
  // This rectangle starts on the laptop's display and runs past its right edge at 5440, which is
  // still enough to find that display.
  const Hmonitor laptop = monitor_from_rect({5000, 10, 6000, 20}, win32::kMonitorDefaultToNull);
  ASSERT_NE(desk, 0u);
  ASSERT_NE(laptop, 0u);
  // The work area is the display less its taskbar: 1440 - 48 = 1392 here and 1800 - 48 = 1752 on
  // the laptop.
  EXPECT_EQ(get_monitor_info(desk)->work, (Rect{0, 0, 2560, 1392}));
  EXPECT_TRUE(get_monitor_info(desk)->primary);
  EXPECT_EQ(get_monitor_info(laptop)->monitor, (Rect{2560, 0, 5440, 1800}));
  EXPECT_EQ(get_monitor_info(laptop)->work, (Rect{2560, 0, 5440, 1752}));
  EXPECT_EQ(get_system_metrics(win32::kSmCxVirtualScreen), 5440);
  // The displays stand side by side, so their widths add up while the height is that of the taller
  // one.
  EXPECT_EQ(get_system_metrics(win32::kSmCyVirtualScreen), 1800);
  EXPECT_EQ(monitor_from_point(-5, 5000, win32::kMonitorDefaultToNull), 0u);
  EXPECT_EQ(monitor_from_point(-5, 5000, win32::kMonitorDefaultToPrimary), desk);
  // The same kind of point off the displays, but the flag asks for the nearest: 6000 lies beyond
  // the right edge at 5440, next to the laptop.
  EXPECT_EQ(monitor_from_point(6000, 100, win32::kMonitorDefaultToNearest), laptop);

  ASSERT_EQ(simctl("unplug laptop"), "");
  // This point was on the laptop until the unplug. Its old handle stops working too, and the
  // virtual screen shrinks to the width of the remaining display.
  EXPECT_EQ(monitor_from_point(3000, 100, win32::kMonitorDefaultToNull), 0u);
  EXPECT_FALSE(get_monitor_info(laptop));
  EXPECT_EQ(enum_display_monitors(), std::vector<Hmonitor>{desk});
  EXPECT_EQ(get_system_metrics(win32::kSmCxVirtualScreen), 2560);
}

}  // namespace
}  // namespace vorn::sim
