#pragma once

// A scripted stand-in for the graphics seam: adapters with output rectangles, a duplication that
// plays a list of frames on a ManualClock, an HRESULT for the n-th call of any call name, and a
// log of the copies, draws and presents the renderer makes, by texture label.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gpu_renderer/graphics_api.h"
#include "support/manual_clock.h"

namespace vorn::gpu_renderer::testing {

struct ScriptedFrame {
  HResult result = kSOk;  // kDxgiErrorWaitTimeout waits the time-out on the clock
  core::Duration arrives_after{};
  FrameInfo info{.last_present_time = 1};
  TextureDesc texture{.width = 100, .height = 50};
  bool resource = true;
  std::vector<MoveRect> moves;
  std::vector<Region> dirty;
  HResult rects_result = kSOk;  // of both rectangle reads
};

// A frame with new content whose metadata holds `moves` and `dirty`.
ScriptedFrame changed_frame(std::vector<MoveRect> moves, std::vector<Region> dirty,
                            TextureDesc texture = TextureDesc{.width = 100, .height = 50});

class ScriptedGraphics final : public GraphicsSystem {
 public:
  ScriptedGraphics(test::ManualClock& clock, std::atomic<bool>& stop)
      : clock_(clock), stop_(stop) {}

  HResult create_factory1(std::unique_ptr<Factory>& factory) override;

  // Adapters, each with the desktop rectangles of its outputs.
  std::vector<std::vector<Rect>> adapters{{Rect{0, 0, 100, 50}}};
  // The frames the duplication plays; once they are played the stop flag is set.
  std::deque<ScriptedFrame> frames;
  // call name -> (1-based call number, HRESULT): that call of that name fails.
  std::map<std::string, std::pair<int, HResult>, std::less<>> failures;
  HResult removed_reason = kSOk;
  // Call names that succeed without handing back their object.
  std::set<std::string, std::less<>> hand_back_nothing;

  // "copy back<-acquired", "region source<-acquired (l, t)-(r, b)", "draw source->cached
  // whole", "draw source->cached 2 regions", "present 1", "removed_reason", "duplicate (adapter
  // index, output index)".
  std::vector<std::string> log;
  std::vector<std::uint32_t> acquire_timeouts_ms;

  // A duplication of the scripted output, for tests of the frame loop's parts.
  std::unique_ptr<Duplication> make_duplication();

  // Used by the scripted objects.
  HResult call(std::string_view name);
  test::ManualClock& clock() { return clock_; }
  std::atomic<bool>& stop() { return stop_; }

 private:
  test::ManualClock& clock_;
  std::atomic<bool>& stop_;
  std::map<std::string, int, std::less<>> calls_;
};

}  // namespace vorn::gpu_renderer::testing
