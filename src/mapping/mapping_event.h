#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "config/virtual_mode.h"
#include "core/rotation.h"
#include "renderer_host/renderer_event_gate.h"
#include "topology/topology_apply.h"

namespace vorn::mapping {

// What a group announces when it is ready.
struct GroupReadyInfo {
  std::string source;                        // the id of the group's virtual display
  std::string device;                        // its GDI device name
  std::optional<std::string> mirror_target;  // absent: the group is stream-only
  std::optional<std::string> sunshine_id;    // the virtual display's streaming-host id
  config::VirtualMode mode;                  // the requested mode
  std::uint32_t group_id = 0;
  core::Rotation rotation = core::Rotation::Deg0;  // the request's rotation

  friend bool operator==(const GroupReadyInfo&, const GroupReadyInfo&) = default;
};

// What a session reports through its event sink.
struct MappingEvent {
  struct GroupReady {
    GroupReadyInfo info;
    friend bool operator==(const GroupReady&, const GroupReady&) = default;
  };
  // A text on the topology apply's progress.
  struct Progress {
    std::string text;
    friend bool operator==(const Progress&, const Progress&) = default;
  };
  // A renderer's notice, forwarded by the renderer's event gate.
  using GroupNotice = renderer_host::GroupNotice;

  std::variant<GroupReady, Progress, GroupNotice> value;

  friend bool operator==(const MappingEvent&, const MappingEvent&) = default;
};

// The session's event sink: one shared callable, called from the starting thread, the recovery
// worker and renderer threads. It must return quickly; renderer threads wait for it.
class MappingEventSink {
 public:
  explicit MappingEventSink(std::function<void(MappingEvent)> handler)
      : handler_(std::make_shared<const std::function<void(MappingEvent)>>(std::move(handler))) {}

  void operator()(MappingEvent event) const { (*handler_)(std::move(event)); }

  // The same sink as a renderer gate's and as the topology apply's progress report.
  renderer_host::GroupNoticeSink notices() const {
    return [handler = handler_](renderer_host::GroupNotice notice) {
      (*handler)(MappingEvent{std::move(notice)});
    };
  }
  topology::ProgressSink progress() const {
    return [handler = handler_](std::string text) {
      (*handler)(MappingEvent{MappingEvent::Progress{std::move(text)}});
    };
  }

 private:
  std::shared_ptr<const std::function<void(MappingEvent)>> handler_;
};

}  // namespace vorn::mapping
