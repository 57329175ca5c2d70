#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "renderer_host/renderer_messages.h"

namespace vorn::renderer_host {

// A renderer's notice as a gate passes it on, with the gate's `sequence`.
struct GroupNotice {
  RendererNotice notice;
  std::uint64_t sequence = 0;
  std::uint32_t group_id = 0;
  friend bool operator==(const GroupNotice&, const GroupNotice&) = default;
};

// Where a gate's notices go. It must return quickly; renderer threads wait for it.
using GroupNoticeSink = std::function<void(GroupNotice)>;

// Carries the notices of one renderer start attempt of a group to its notice sink.
// A new gate buffers until the first frame is in and the starter opens it; a replaced or
// abandoned attempt's gate is closed, so its late notices never reach the sink. The sink is
// called with the gate's mutex held: one gate's notices keep their order, and the sink must not
// call back into the same gate.
class RendererEventGate {
 public:
  // Takes the next process-wide sequence number (the first gate of a process has 1).
  RendererEventGate(GroupNoticeSink sink, std::uint32_t group_id);

  RendererEventGate(const RendererEventGate&) = delete;
  RendererEventGate& operator=(const RendererEventGate&) = delete;

  // Buffering: kept. Open: passed to the sink. Closed: dropped.
  void report(RendererNotice notice);
  // Passes the buffered notices on in order and lets later ones through. Reopens a closed gate
  // (with nothing buffered).
  void open();
  // Drops the buffered notices and every later one.
  void close();
  // Whether notices pass straight to the sink now.
  bool is_open();

  std::uint64_t sequence() const { return sequence_; }
  std::uint32_t group_id() const { return group_id_; }

 private:
  enum class State { Buffering, Open, Closed };

  void forward(RendererNotice notice);  // with mutex_ held

  GroupNoticeSink sink_;
  std::uint64_t sequence_;
  std::uint32_t group_id_;
  std::mutex mutex_;
  State state_ = State::Buffering;
  std::vector<RendererNotice> buffered_;
};

}  // namespace vorn::renderer_host
