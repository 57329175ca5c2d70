#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "config/group_config.h"
#include "mapping/mapping_event.h"
#include "renderer_host/renderer_event_gate.h"
#include "renderer_host/renderer_handle.h"
#include "window_migration/window_migration.h"

namespace vorn::mapping {

// One group of a running session.
struct MappingGroupRuntime {
  GroupReadyInfo ready;
  std::optional<std::string> target_id;                       // absent for a stream-only group
  std::optional<window_migration::WindowMigration> snapshot;  // a mirror group's windows
  MappingEventSink sink;  // the session's; every new gate of the group takes it
  // Never empty; replaced at every renderer attempt.
  std::shared_ptr<renderer_host::RendererEventGate> gate;
  std::optional<renderer_host::RendererHandle> renderer;  // only a mirror group has one
  config::RenderingOptions rendering;

  std::uint32_t group_id() const { return ready.group_id; }
};

}  // namespace vorn::mapping
