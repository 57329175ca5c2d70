/*
 * Gives the session a ScopedRoot that lives exactly as long as the session object.
 */
#include "fresh_session.h"
#include "support/scoped_root.h"

namespace vorn::tray_host::test_support {

struct FreshSession::State {
  test::ScopedRoot root;
};

FreshSession::FreshSession() : state_(std::make_unique<State>()) {}
FreshSession::~FreshSession() = default;

}  // namespace vorn::tray_host::test_support
