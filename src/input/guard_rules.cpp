/*
 * Decides what a single mouse event means to a guard and what is to be sent or stored for it, as
 * pure functions of their arguments. An event's origin comes from its injected flag and token, its
 * staleness from the suppress mark. For a captured cursor, captured_replay gives the input to send
 * and the held bits to change, and release_button_ups later turns those bits back into button-ups.
 * The captured position starts at captured_centre and advances with step_captured_position.
 */
#include "input/guard_rules.h"

#include <algorithm>
#include <limits>

namespace vorn::input {
namespace {

// Adds in 64 bits, since overflow of a signed 32-bit sum is undefined.
std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = std::int64_t{a} + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t encode_axis(std::int32_t value, std::int32_t origin, std::int32_t size) {
  // Dividing by size - 1 lets the last pixel reach full scale: with origin 0 and size 1920, 1919
  // gives 65535 and 960 gives 32784. A size of 1 or less divides by 1 instead of 0.
  const std::int64_t divisor = std::max<std::int64_t>(std::int64_t{size} - 1, 1);
  const std::int64_t scaled = (std::int64_t{value} - origin) * 65535 / divisor;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, 0, 65535));
}

// The high word of a hook's mouseData, sign-extended as a wheel delta is.
std::uint32_t high_word_signed(std::uint32_t mouse_data) {
  // A wheel turned back one notch arrives as 0xFF880000; its high word 0xFF88 is -120 and comes
  // out as 0xFFFFFF88.
  return static_cast<std::uint32_t>(
      static_cast<std::int32_t>(static_cast<std::int16_t>(mouse_data >> 16)));
}

std::uint8_t x_button_bit(std::uint32_t mouse_data) {
  switch (mouse_data >> 16) {
    case 1: return held_button::kX1;
    case 2: return held_button::kX2;
    default: return 0;
  }
}

}  // namespace

std::uint64_t make_guard_token(const std::array<std::uint8_t, 8>& random) {
  std::uint32_t low = 0;
  // Starts at index 3 so that random[0] ends up lowest: bytes 1, 2, 3, 4 give 0x04030201. The last
  // four bytes do not enter the token.
  for (int i = 3; i >= 0; --i) low = (low << 8) | random[static_cast<std::size_t>(i)];
  return (std::uint64_t{kGuardTokenTag} << 32) | low;
}

InputOrigin classify_input(bool injected, std::uint64_t extra_info,
                           std::optional<std::uint64_t> own_token) {
  // Comes first because a device driver may set extra info too; without the injected flag it says
  // nothing about a guard.
  if (!injected) return InputOrigin::kPhysical;
  if ((extra_info >> 32) != kGuardTokenTag) return InputOrigin::kForeign;
  return own_token && *own_token == extra_info ? InputOrigin::kOwnGuard : InputOrigin::kOtherGuard;
}

bool is_stale_event(std::uint64_t suppress_mark, std::uint64_t now_tick64,
                    std::uint32_t event_time) {
  if (suppress_mark == 0) return false;
  const std::uint64_t placed = suppress_mark - 1;
  // A tick read before the placement counts as age 0, as the unsigned difference would wrap to a
  // huge age.
  const std::uint64_t age = now_tick64 > placed ? now_tick64 - placed : 0;
  if (age > 1000) return false;
  // The signed 32-bit difference survives the wrap of the event clock: with placed at 0x100000005,
  // an event at 0xFFFFFFF0 gives -21 and is stale. An event in the same tick as the placement
  // gives 0 and is stale as well.
  return static_cast<std::int32_t>(event_time - static_cast<std::uint32_t>(placed)) <= 0;
}

Point encode_absolute(Point point, std::int32_t vx, std::int32_t vy, std::int32_t cx,
                      std::int32_t cy) {
  return {encode_axis(point.x, vx, cx), encode_axis(point.y, vy, cy)};
}

// The position is left to the caller, who must supply absolute coordinates to match kBase. Wheel
// messages change no held bits, as they have no matching release.
std::optional<CapturedReplay> captured_replay(std::uint32_t message,
                                              std::uint32_t hook_mouse_data) {
  constexpr std::uint32_t kBase = mouse_flags::kAbsolute | mouse_flags::kVirtualDesk;
  using namespace mouse_message;
  switch (message) {
    case kLeftDown: return CapturedReplay{kBase | mouse_flags::kLeftDown, 0, held_button::kLeft, 0};
    case kLeftUp: return CapturedReplay{kBase | mouse_flags::kLeftUp, 0, 0, held_button::kLeft};
    case kRightDown:
      return CapturedReplay{kBase | mouse_flags::kRightDown, 0, held_button::kRight, 0};
    case kRightUp: return CapturedReplay{kBase | mouse_flags::kRightUp, 0, 0, held_button::kRight};
    case kMiddleDown:
      return CapturedReplay{kBase | mouse_flags::kMiddleDown, 0, held_button::kMiddle, 0};
    case kMiddleUp:
      return CapturedReplay{kBase | mouse_flags::kMiddleUp, 0, 0, held_button::kMiddle};
    case kWheel:
      return CapturedReplay{kBase | mouse_flags::kWheel, high_word_signed(hook_mouse_data), 0, 0};
    case kXDown:
      // The hook reports the X button in the high word, while SendInput expects it as the plain
      // value 1 or 2. A different number is still replayed but sets no held bit.
      return CapturedReplay{kBase | mouse_flags::kXDown, hook_mouse_data >> 16,
                            x_button_bit(hook_mouse_data), 0};
    case kXUp:
      return CapturedReplay{kBase | mouse_flags::kXUp, hook_mouse_data >> 16, 0,
                            x_button_bit(hook_mouse_data)};
    case kHWheel:
      return CapturedReplay{kBase | mouse_flags::kHWheel, high_word_signed(hook_mouse_data), 0, 0};
    default: return std::nullopt;
  }
}

// Each button keeps its fixed slot, and a button that is not held leaves its slot empty. X1 and X2
// share one flag and are told apart by mouse_data.
std::array<std::optional<ButtonUp>, 5> release_button_ups(std::uint8_t held) {
  constexpr std::uint32_t kBase = mouse_flags::kAbsolute | mouse_flags::kVirtualDesk;
  std::array<std::optional<ButtonUp>, 5> ups;
  if (held & held_button::kLeft) ups[0] = ButtonUp{kBase | mouse_flags::kLeftUp, 0};
  if (held & held_button::kRight) ups[1] = ButtonUp{kBase | mouse_flags::kRightUp, 0};
  if (held & held_button::kMiddle) ups[2] = ButtonUp{kBase | mouse_flags::kMiddleUp, 0};
  if (held & held_button::kX1) ups[3] = ButtonUp{kBase | mouse_flags::kXUp, 1};
  if (held & held_button::kX2) ups[4] = ButtonUp{kBase | mouse_flags::kXUp, 2};
  return ups;
}

Point step_captured_position(Point position, std::int32_t dx, std::int32_t dy, std::int32_t width,
                             std::int32_t height) {
  // Keeps the upper bound from going below 0, which std::clamp requires. With width 1920, a step
  // of 50 from 1900 stops at 1919.
  const std::int32_t max_x = width < 2 ? 0 : width - 1;
  const std::int32_t max_y = height < 2 ? 0 : height - 1;
  return {std::clamp(saturating_add(position.x, dx), 0, max_x),
          std::clamp(saturating_add(position.y, dy), 0, max_y)};
}

Point captured_centre(std::int32_t width, std::int32_t height) {
  return {width < 2 ? 0 : width / 2, height < 2 ? 0 : height / 2};
}

std::optional<std::string_view> release_warning(std::int64_t reason) {
  // The enum has a fixed 64-bit underlying type, so a number without an enumerator is still a
  // valid value and ends in the default.
  switch (static_cast<ReleaseReason>(reason)) {
    case ReleaseReason::kSendInputRejected:
      return "input capture released because SendInput was rejected (possibly UIPI)";
    case ReleaseReason::kForeignInput:
      return "input capture released after foreign injected mouse input";
    case ReleaseReason::kAbsoluteInput:
      return "absolute mouse/touch/pen input is not supported during capture";
    default: return std::nullopt;
  }
}

}  // namespace vorn::input
