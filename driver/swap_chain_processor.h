#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "driver/idd_host.h"

namespace vorn::driver {

// Why a processor is stopped. Only while the monitor lives on may a stuck thread be left behind
// to end by itself; a monitor that goes away waits for its thread.
enum class StopReason { Reassigned, Unassigned, MonitorRemoved };

// Keeps one assigned swap chain flowing: a thread takes and returns every frame unread.
class SwapChainProcessor {
 public:
  // Binds a render device on the render adapter to the swap chain and starts the thread; the
  // record is stored in `state`. False when any step fails (nothing is left behind).
  static bool Start(IddHost& host, MonitorState& state, IddCxSwapChain swap_chain,
                    AdapterLuid render_adapter, IddEvent* next_surface);
  // Takes the processor out of `state` (nothing when it holds none), signals the thread and
  // frees the record once the thread has ended. On a reassignment or an unassignment the wait
  // ends after 5000 ms and a thread still running is left to free the record itself.
  static void Stop(MonitorState& state, StopReason reason, core::Clock& clock);

  // The ownership word: who frees the record.
  static constexpr std::uint32_t kShared = 0;     // both sides may still
  static constexpr std::uint32_t kHandedOff = 1;  // the stopper left it to the thread
  static constexpr std::uint32_t kFinished = 2;   // the thread has finished with it
  static constexpr std::uint32_t kDeleting = 3;   // the thread is deleting its own swap chain

 private:
  SwapChainProcessor(IddHost& host, IddCxSwapChain swap_chain, std::unique_ptr<RenderDevice> device,
                     IddEvent* next_surface, std::unique_ptr<IddEvent> terminate)
      : host_(host),
        swap_chain_(swap_chain),
        device_(std::move(device)),
        next_surface_(next_surface),
        terminate_(std::move(terminate)) {}

  void Run();
  void Drain();
  void Finish();
  void Free();

  IddHost& host_;
  IddCxSwapChain swap_chain_;
  std::unique_ptr<RenderDevice> device_;
  IddEvent* next_surface_;  // owned by the framework
  std::unique_ptr<IddEvent> terminate_;
  std::thread thread_;
  std::atomic<std::uint32_t> ownership_{kShared};
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
};

}  // namespace vorn::driver
