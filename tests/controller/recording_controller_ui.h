/*
 * Stands in for the user interface in tests by appending each status to a public vector, which
 * tests read or clear directly, or view through accessors that pick out the summaries.
 */
#pragma once

#include <optional>
#include <vector>

#include "controller/controller_status.h"

namespace vorn::controller::testing_support {

// Keeps every status the controller posts, in posting order.
class RecordingControllerUi final : public ControllerUi {
 public:
  void post(ControllerStatus status) override { posted.push_back(std::move(status)); }

  std::vector<ControllerStatus::Summary> summaries() const {
    std::vector<ControllerStatus::Summary> out;
    for (const ControllerStatus& s : posted)
      if (const auto* summary = std::get_if<ControllerStatus::Summary>(&s.value))
        out.push_back(*summary);
    return out;
  }
  // Statuses of another kind, such as a frame rate posted later, don't hide the latest summary.
  std::optional<ControllerStatus::Summary> last_summary() const {
    auto all = summaries();
    if (all.empty()) return std::nullopt;
    return all.back();
  }

  std::vector<ControllerStatus> posted;
};

}  // namespace vorn::controller::testing_support
