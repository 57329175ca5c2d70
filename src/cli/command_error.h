#pragma once

#include <concepts>
#include <expected>
#include <string>
#include <utility>

#include "core/debug_text.h"

namespace vorn::cli {

// The one error object a command ends with. The display text goes to the diagnostics log; the
// debug text is printed after "Error: " when the process ends with it. A usage error carries no
// text: the entry prints the usage and ends with exit code 2.
class CommandError {
 public:
  // Arguments that do not form a command.
  static CommandError usage() { return CommandError({}, {}, true); }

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
  bool is_usage() const { return usage_; }

  // The command wrote this failure to the diagnostics log itself; the entry does not repeat it.
  CommandError&& mark_logged() && {
    logged_ = true;
    return std::move(*this);
  }
  bool logged() const { return logged_; }

 private:
  CommandError(std::string display, std::string debug, bool usage = false)
      : display_(std::move(display)), debug_(std::move(debug)), usage_(usage) {}

  std::string display_;
  std::string debug_;
  bool usage_ = false;
  bool logged_ = false;
};

inline std::unexpected<CommandError> usage_error() {
  return std::unexpected(CommandError::usage());
}

}  // namespace vorn::cli
