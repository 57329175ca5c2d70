#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/system_error.h"

namespace vorn::platform {

struct EventHandle;
struct EventHandleCloser {
  void operator()(EventHandle* handle) const noexcept;
};

// An auto-reset event shared by the processes of one logon session ("Local\..." names),
// initially not signalled. It exists exactly while some process holds it open, so a signaller
// can tell "nobody listens" apart from "the open failed". A signal wakes one wait; signals
// given while nobody waits fold into one.
class NamedEvent {
 public:
  // Creates the event with the session objects' security descriptor, so that the user's
  // non-elevated processes may signal an event an elevated one made. On Windows an existing
  // event is opened; on POSIX an event has one waiting holder, and creating one that another
  // live process holds fails.
  static std::expected<NamedEvent, SystemError> create(std::string_view name);

  // Opens an existing event with the right to signal it only. No such event is the empty
  // optional, not an error.
  static std::expected<std::optional<NamedEvent>, SystemError> open_for_signal(
      std::string_view name);

  std::expected<void, SystemError> signal();
  // Waits without time-out until the event is signalled, which resets it.
  std::expected<void, SystemError> wait();

  // Dropping it closes the handle; a close failure is ignored.
  explicit NamedEvent(EventHandle* handle) : handle_(handle) {}

 private:
  std::unique_ptr<EventHandle, EventHandleCloser> handle_;
};

}  // namespace vorn::platform
