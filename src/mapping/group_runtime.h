#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "config/group_config.h"
#include "mapping/mapping_event.h"
#include "mapping/renderer_event_gate.h"
#include "mapping/renderer_launch.h"

namespace vorn::mapping {

// A running renderer of a group: what it takes to stop it. Releasing a handle that still holds
// its owner thread stops the renderer first.
class RendererHandle {
 public:
  RendererHandle(std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<RendererWakeEvent> wake,
                 RendererOwnerThread owner);
  RendererHandle(RendererHandle&& other) noexcept;
  RendererHandle& operator=(RendererHandle&&) noexcept;
  ~RendererHandle();

  // Sets the stop flag and signals the wake event without waiting.
  void signal_stop();
  // The debug text of the owner thread's runtime id, "None" once stopped.
  std::string debug_owner() const;

  // request_renderer_stop: signals and joins the owner thread, once.
  std::expected<void, std::string> request_stop();

 private:
  std::shared_ptr<std::atomic<bool>> stop_;
  std::shared_ptr<RendererWakeEvent> wake_;
  std::optional<RendererOwnerThread> owner_;
};

// What window migration keeps of a mirror group: its virtual source id first. The windows on
// the target are not recorded yet: until window migration exists a session moves no windows.
struct GroupWindowSnapshot {
  std::string virtual_source_id;
};

// One group of a running session.
struct MappingGroupRuntime {
  GroupReadyInfo ready;
  std::optional<std::string> target_id;  // absent for a stream-only group
  std::optional<GroupWindowSnapshot> snapshot;
  MappingEventSink sink;                    // the session's; every new gate of the group takes it
  std::shared_ptr<RendererEventGate> gate;  // never empty; replaced at every renderer attempt
  std::optional<RendererHandle> renderer;   // only a mirror group has one
  config::RenderingOptions rendering;

  std::uint32_t group_id() const { return ready.group_id; }
};

}  // namespace vorn::mapping
