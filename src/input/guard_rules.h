#pragma once

// The input guard's per-event rules, free of any system call (guard_rules.cpp): the token
// that marks the guard's own injected input, the stale-move test, the absolute coordinates of
// injected events, the replay of captured buttons and the raw-motion step of the captured
// cursor.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "input/rect_mapping.h"

namespace vorn::input {

// The high half of every guard's token, in every process of the system.
constexpr std::uint32_t kGuardTokenTag = 0x564F524E;

// The tag and the low half of 8 random bytes (read as one little-endian word).
std::uint64_t make_guard_token(const std::array<std::uint8_t, 8>& random);

// Who put a mouse event in the input stream, by its injected flag and dwExtraInfo.
enum class InputOrigin : std::uint8_t {
  kPhysical,    // not injected
  kOwnGuard,    // injected with this thread's guard's token
  kOtherGuard,  // injected with the tag but another token (or no guard on this thread)
  kForeign,     // injected by another program
};
InputOrigin classify_input(bool injected, std::uint64_t extra_info,
                           std::optional<std::uint64_t> own_token);

// An event stamped `event_time` (32-bit tick) is stale when the guard placed the cursor after
// it (mark - 1 is the tick of that placement) and the placement is at most 1000 ms old.
bool is_stale_event(std::uint64_t suppress_mark, std::uint64_t now_tick64,
                    std::uint32_t event_time);

// Desktop pixel to the 0..65535 scale of MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK over
// the virtual screen (vx, vy, cx, cy).
Point encode_absolute(Point point, std::int32_t vx, std::int32_t vy, std::int32_t cx,
                      std::int32_t cy);

namespace mouse_flags {
constexpr std::uint32_t kMove = 0x0001, kLeftDown = 0x0002, kLeftUp = 0x0004, kRightDown = 0x0008,
                        kRightUp = 0x0010, kMiddleDown = 0x0020, kMiddleUp = 0x0040,
                        kXDown = 0x0080, kXUp = 0x0100, kWheel = 0x0800, kHWheel = 0x1000,
                        kVirtualDesk = 0x4000, kAbsolute = 0x8000;
}  // namespace mouse_flags

namespace held_button {
constexpr std::uint8_t kLeft = 1, kRight = 2, kMiddle = 4, kX1 = 8, kX2 = 16;
}  // namespace held_button

namespace mouse_message {
constexpr std::uint32_t kMove = 0x200, kLeftDown = 0x201, kLeftUp = 0x202, kRightDown = 0x204,
                        kRightUp = 0x205, kMiddleDown = 0x207, kMiddleUp = 0x208, kWheel = 0x20A,
                        kXDown = 0x20B, kXUp = 0x20C, kHWheel = 0x20E;
}  // namespace mouse_message

// How a physical button or wheel message is replayed on the source while captured.
struct CapturedReplay {
  std::uint32_t flags = 0;       // dwFlags, absolute on the virtual desk
  std::uint32_t mouse_data = 0;  // mouseData
  std::uint8_t set_held = 0;     // held-button bits a successful replay sets
  std::uint8_t clear_held = 0;   // ... or clears
  friend bool operator==(const CapturedReplay&, const CapturedReplay&) = default;
};
// None for a message the table does not replay (moves among them).
std::optional<CapturedReplay> captured_replay(std::uint32_t message, std::uint32_t hook_mouse_data);

// The button-ups that release `held` on the source, in the order left, right, middle, X1, X2.
struct ButtonUp {
  std::uint32_t flags;
  std::uint32_t mouse_data;
  friend bool operator==(const ButtonUp&, const ButtonUp&) = default;
};
std::array<std::optional<ButtonUp>, 5> release_button_ups(std::uint8_t held);

// The captured position after relative raw motion: saturating add, then held inside the
// target (a side below 2 pixels holds the coordinate at 0).
Point step_captured_position(Point position, std::int32_t dx, std::int32_t dy, std::int32_t width,
                             std::int32_t height);

// The start of the captured position for a target of that size: its centre, 0 on a side
// below 2 pixels.
Point captured_centre(std::int32_t width, std::int32_t height);

// The capture-release request (WM_APP + 1) and its reasons.
constexpr std::uint32_t kCaptureReleaseMessage = 0x8001;
enum class ReleaseReason : std::int64_t {
  kOtherGuard = 0,
  kSendInputRejected = 1,
  kForeignInput = 2,
  kAbsoluteInput = 3,
};
// The warning a release prints (without "warning: "), none for a silent one.
std::optional<std::string_view> release_warning(std::int64_t reason);

}  // namespace vorn::input
