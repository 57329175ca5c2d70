// The simulated desktop session as the desktop calls and the notification registrations see it.
#include "sim/desktop_session.h"

#include <gtest/gtest.h>

#include "platform/process_info.h"
#include "simctl.h"
#include "support/scoped_root.h"

namespace vorn::sim {
namespace {

// The window class needs a procedure; passing each message on keeps the test's window free of
// behaviour of its own.
std::int64_t plain_proc(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                        std::int64_t lparam) {
  return def_window_proc(window, message, wparam, lparam);
}

TEST(DesktopSession, TheInputDesktopFollowsLockAndUnlock) {
  test::ScopedRoot root(default_machine());
  // The same handle is asked again after the lock and after the unlock, so a changed answer comes
  // from the session and not from a newly opened desktop.
  const auto thread_desktop = get_thread_desktop(platform::current_thread_id());
  ASSERT_TRUE(thread_desktop);
  EXPECT_EQ(desktop_name(*thread_desktop), std::string(kDefaultDesktop));
  EXPECT_EQ(desktop_receives_input(*thread_desktop), true);

  lock_session();
  EXPECT_TRUE(desktop_session().locked);
  EXPECT_EQ(desktop_receives_input(*thread_desktop), false);
  const auto input = open_input_desktop();
  ASSERT_TRUE(input);
  EXPECT_EQ(desktop_name(*input), std::string(kSecureDesktop));
  EXPECT_TRUE(close_desktop(*input));
  // Closing ends the handle, so a second close of it fails. The thread's own desktop handle, which
  // was not opened here, refuses to be closed and still answers after the unlock.
  EXPECT_FALSE(close_desktop(*input));  // closed once
  EXPECT_FALSE(close_desktop(*thread_desktop));

  unlock_session();
  EXPECT_FALSE(desktop_session().locked);
  EXPECT_EQ(desktop_receives_input(*thread_desktop), true);
}

// This process keeps the state it read; what another process changes meanwhile is what the
// next read sees.
TEST(DesktopSession, AChangeByAnotherProcessIsSeenAtTheNextRead) {
  test::ScopedRoot root(default_machine());
  EXPECT_FALSE(desktop_session().locked);
  // simctl returns what the command printed as its complaint, so an empty string means it
  // succeeded.
  ASSERT_EQ(testing_simctl::simctl("lock"), "");
  DesktopSession session = desktop_session();
  EXPECT_TRUE(session.locked);
  EXPECT_EQ(session.input_desktop, kSecureDesktop);
  EXPECT_EQ(session.changes, 1u);
  ASSERT_EQ(testing_simctl::simctl("suspend"), "");
  session = desktop_session();
  EXPECT_TRUE(session.suspended);
  EXPECT_EQ(session.changes, 2u);
  ASSERT_EQ(testing_simctl::simctl("unlock"), "");
  session = desktop_session();
  // Unlocking brings back the default desktop but leaves the suspension alone: the two parts of
  // the state change independently.
  EXPECT_FALSE(session.locked);
  EXPECT_EQ(session.input_desktop, kDefaultDesktop);
  EXPECT_EQ(session.changes, 3u);
  EXPECT_TRUE(session.suspended);

  // The other process changes the state as this one left it.
  switch_desktop(kSecureDesktop);
  ASSERT_EQ(testing_simctl::simctl("resume"), "");
  session = desktop_session();
  EXPECT_FALSE(session.suspended);
  EXPECT_EQ(session.input_desktop, kSecureDesktop);
  // Lock, suspend and unlock brought the count to 3. The desktop switch and the resume together
  // add only one more.
  EXPECT_EQ(session.changes, 4u);
}

TEST(DesktopSession, RegistrationsEndWithTheirWindow) {
  test::ScopedRoot root(default_machine());
  ASSERT_TRUE(register_class("SessionTest", plain_proc));
  const auto window = create_window({.ex_style = 0,
                                     .class_name = "SessionTest",
                                     .title = "",
                                     .style = 0,
                                     .x = 0,
                                     .y = 0,
                                     .width = 0,
                                     .height = 0,
                                     .parent = 0});
  ASSERT_TRUE(window);
  ASSERT_TRUE(wts_register_session_notification(*window));
  const auto power = register_suspend_resume_notification(*window);
  ASSERT_TRUE(power);
  EXPECT_EQ(desktop_session().session_registrations, 1u);
  EXPECT_EQ(desktop_session().power_registrations, 1u);
  // Ending the power registration by hand leaves the session registration as the only one still
  // held when the window is destroyed.
  EXPECT_TRUE(unregister_suspend_resume_notification(*power));
  EXPECT_EQ(unregister_suspend_resume_notification(*power).error().code(),
            win32::kErrorInvalidHandle);

  ASSERT_TRUE(destroy_window(*window));
  // No call unregistered the session notification; destroying the window took the count from 1 to
  // 0. The dead handle cannot be registered again.
  EXPECT_EQ(desktop_session().session_registrations, 0u);
  EXPECT_FALSE(wts_register_session_notification(*window));
  (void)unregister_class("SessionTest");
}

}  // namespace
}  // namespace vorn::sim
