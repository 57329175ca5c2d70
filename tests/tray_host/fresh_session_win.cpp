/*
 * Sets up nothing: `state_` stays null and State is empty.
 */
#include "fresh_session.h"

namespace vorn::tray_host::test_support {

struct FreshSession::State {};

FreshSession::FreshSession() = default;
FreshSession::~FreshSession() = default;

}  // namespace vorn::tray_host::test_support
