#pragma once

#include <memory>

namespace vorn::tray_host::test_support {

// A logon session of the test's own for the named objects, so that tests running at the same
// time do not meet: a fresh simulated machine root on Linux; on Windows the tests of one
// executable run one after another in the real session.
class FreshSession {
 public:
  FreshSession();
  ~FreshSession();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vorn::tray_host::test_support
