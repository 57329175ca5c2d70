#pragma once

#include <concepts>
#include <string>
#include <utility>

#include "core/debug_text.h"

namespace vorn::cli {

// The one error object a command ends with. The display text goes to the diagnostics log; the
// debug text is printed after "Error: " when the process ends with it.
class CommandError {
 public:
  // A plain-message error: its debug text is the message, quoted.
  static CommandError plain(std::string message) {
    std::string debug = core::debug_quote(message);
    return CommandError(std::move(message), std::move(debug));
  }

  // Any error value of the system that renders both of its forms.
  template <class E>
  requires requires(const E& e) {
    { e.to_display() } -> std::convertible_to<std::string>;
    { e.to_debug() } -> std::convertible_to<std::string>;
  }
  static CommandError from(const E& error) {
    return CommandError(error.to_display(), error.to_debug());
  }

  const std::string& display() const { return display_; }
  const std::string& debug() const { return debug_; }

 private:
  CommandError(std::string display, std::string debug)
      : display_(std::move(display)), debug_(std::move(debug)) {}

  std::string display_;
  std::string debug_;
};

}  // namespace vorn::cli
