/*
 * Lets the worker tests read what the worker sends and what it logs. Reports are drained from the
 * controller's inbox without waiting, and log records are returned by stage as pairs of level and
 * message. Both show only what has arrived so far, so the tests read them after shutdown. The log
 * reader must be built before the worker is spawned, because it skips the records that it counts
 * at that moment.
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/channel.h"
#include "mapping/controller_records.h"
#include "support/diagnostics_capture.h"

namespace vorn::streaming_host::testing {

using diagnostics::Level;

// The reports that reached the controller, in order.
inline std::vector<mapping::SunshineReport> reports(
    core::Receiver<mapping::ControllerMessage>& inbox) {
  std::vector<mapping::SunshineReport> out;
  // Messages of other kinds are taken from the inbox too and dropped.
  while (auto message = inbox.try_receive()) {
    auto* sunshine = std::get_if<mapping::ControllerMessage::Sunshine>(&message->value);
    if (sunshine != nullptr) out.push_back(std::move(sunshine->report));
  }
  return out;
}

// The worker's log records written since the test began (the log is the process's).
class SunshineLog {
 public:
  SunshineLog() {
    for (const char* stage : {"instance", "stop-all", "shutdown"})
      before_[stage] = capture_.records("sunshine", stage).size();
  }

  std::vector<std::pair<Level, std::string>> operator()(const std::string& stage) const {
    std::vector<std::pair<Level, std::string>> out;
    const auto records = capture_.records("sunshine", stage);
    // Only the three stages counted in the constructor can be asked for; at() throws for another
    // one.
    for (std::size_t i = before_.at(stage); i < records.size(); ++i) {
      EXPECT_EQ(records[i].mapping_session_id, "-");
      out.emplace_back(records[i].level, records[i].message);
    }
    return out;
  }

 private:
  test::DiagnosticsCapture capture_;
  std::map<std::string, std::size_t> before_;
};

}  // namespace vorn::streaming_host::testing
