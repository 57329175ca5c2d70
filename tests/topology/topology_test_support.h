/*
 * Builds display rows from a rectangle and a rate, and gathers log lines in a form that tests can
 * compare without the changing process id.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display.h"
#include "platform/process_info.h"
#include "topology/topology_log.h"

namespace vorn::topology::testing_support {

// The native size comes from the rect: {2560, 0, 5440, 1800} gives 2880x1800.
inline display::Display physical_display(std::string id, std::string device, display::Rect rect,
                                         std::uint32_t refresh_numerator = 60,
                                         std::uint32_t refresh_denominator = 1) {
  display::Display d;
  d.id = std::move(id);
  d.name = "Panel";
  d.device_name = std::move(device);
  d.rect = rect;
  d.native_width = static_cast<std::uint32_t>(rect.right - rect.left);
  d.native_height = static_cast<std::uint32_t>(rect.bottom - rect.top);
  d.refresh_numerator = refresh_numerator;
  d.refresh_denominator = refresh_denominator;
  // Worked out once from the rect passed in; later edits to rect do not update it.
  d.primary = rect.left == 0 && rect.top == 0;
  return d;
}

inline display::Display virtual_display(std::uint32_t connector, std::string device,
                                        display::Rect rect, std::uint32_t refresh_numerator = 60,
                                        std::uint32_t refresh_denominator = 1) {
  display::Display d =
      physical_display("vorn:connector:" + std::to_string(connector), std::move(device), rect,
                       refresh_numerator, refresh_denominator);
  d.connector_index = connector;
  d.virtual_display = true;
  return d;
}

// Collects topology lines without their "pid=<this process> " prefix, which it checks.
class LogLines {
 public:
  // The returned function keeps a pointer to this object, which must outlive it and stay in place.
  TopologyLog sink() {
    return [this](const std::string& message) {
      const std::string prefix = "pid=" + std::to_string(platform::current_process_id()) + " ";
      EXPECT_TRUE(message.starts_with(prefix)) << message;
      // EXPECT does not stop here, and substr throws when the start lies beyond the end, so a
      // message shorter than the prefix is stored as empty.
      lines_.push_back(message.substr(std::min(prefix.size(), message.size())));
    };
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace vorn::topology::testing_support
