/*
 * Holds back, passes on or drops a renderer's notices depending on the gate's state. One mutex
 * covers both the state and the sink call, so a notice and a change of state cannot overlap.
 */
#include "renderer_host/renderer_event_gate.h"

#include <atomic>

namespace vorn::renderer_host {
namespace {

std::uint64_t next_gate_sequence() {
  // Atomic, because gates may be created on several threads at once.
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1);
}

}  // namespace

RendererEventGate::RendererEventGate(GroupNoticeSink sink, std::uint32_t group_id)
    : sink_(std::move(sink)), sequence_(next_gate_sequence()), group_id_(group_id) {}

void RendererEventGate::report(RendererNotice notice) {
  std::lock_guard lock(mutex_);
  switch (state_) {
    case State::Buffering: buffered_.push_back(std::move(notice)); break;
    case State::Open: forward(std::move(notice)); break;
    case State::Closed: break;
  }
}

void RendererEventGate::open() {
  std::lock_guard lock(mutex_);
  // The lock stays held until the backlog is out, so a notice reported meanwhile waits and cannot
  // overtake it.
  std::vector<RendererNotice> pending = std::move(buffered_);
  buffered_.clear();
  state_ = State::Open;
  for (RendererNotice& notice : pending) forward(std::move(notice));
}

void RendererEventGate::close() {
  // Waits for a sink call in progress to finish.
  std::lock_guard lock(mutex_);
  buffered_.clear();
  state_ = State::Closed;
}

bool RendererEventGate::is_open() {
  std::lock_guard lock(mutex_);
  return state_ == State::Open;
}

void RendererEventGate::forward(RendererNotice notice) {
  sink_(GroupNotice{std::move(notice), sequence_, group_id_});
}

}  // namespace vorn::renderer_host
