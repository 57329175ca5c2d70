#include "driver/swap_chain_processor.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "platform/thread_name.h"

namespace vorn::driver {

bool SwapChainProcessor::Start(IddHost& host, MonitorState& state, IddCxSwapChain swap_chain,
                               AdapterLuid render_adapter, IddEvent* next_surface) {
  auto device = host.create_render_device(render_adapter);
  if (!device) return false;
  if (hr_failed(host.swap_chain_set_device(swap_chain, **device))) return false;
  auto terminate = host.create_event();
  if (terminate == nullptr) return false;
  std::unique_ptr<SwapChainProcessor> record(new SwapChainProcessor(
      host, swap_chain, std::move(*device), next_surface, std::move(terminate)));
  try {
    record->thread_ = std::thread(&SwapChainProcessor::Run, record.get());
  } catch (const std::system_error&) {
    return false;
  }
  state.processor = record.release();
  return true;
}

void SwapChainProcessor::Run() {
  platform::set_current_thread_name("vorn-swapchain");
  try {
    Drain();
  } catch (...) {
    // A failure of the host ends the drain like any failed swap-chain call.
  }
  Finish();
}

void SwapChainProcessor::Drain() {
  while (!terminate_->is_signalled()) {
    std::unique_ptr<AcquiredSurface> surface;
    const HResult hr = host_.swap_chain_release_and_acquire_buffer(swap_chain_, &surface);
    if (hr == kEPending) {
      if (host_.wait_for_either(*next_surface_, *terminate_) != 0) return;
      continue;
    }
    if (hr_failed(hr)) return;
    surface.reset();  // the frame is never read
    if (hr_failed(host_.swap_chain_finished_processing_frame(swap_chain_))) return;
  }
}

void SwapChainProcessor::Finish() {
  std::uint32_t word = kShared;
  if (ownership_.compare_exchange_strong(word, kDeleting)) {
    host_.delete_swap_chain(swap_chain_);
    swap_chain_ = nullptr;
    word = kDeleting;
    if (ownership_.compare_exchange_strong(word, kFinished)) {
      std::lock_guard lock(mutex_);
      ended_ = true;
      ended_cv_.notify_all();
      return;
    }
  }
  // Handed off: the stopper has gone, and a swap chain handed off before this thread reached it
  // may already belong to a new assignment, so it is left alone.
  thread_.detach();
  Free();
}

void SwapChainProcessor::Stop(MonitorState& state, StopReason reason, core::Clock& clock) {
  SwapChainProcessor* record = std::exchange(state.processor, nullptr);
  if (record == nullptr) return;
  record->terminate_->set();
  bool ended;
  {
    std::unique_lock lock(record->mutex_);
    const auto done = [record] { return record->ended_; };
    if (reason == StopReason::MonitorRemoved) {
      record->ended_cv_.wait(lock, done);
      ended = true;
    } else {
      ended = clock.wait_until(lock, record->ended_cv_,
                               clock.now() + std::chrono::milliseconds(5000), done);
    }
  }
  if (!ended) {
    std::uint32_t word = record->ownership_.load();
    while (word != kFinished && !record->ownership_.compare_exchange_weak(word, kHandedOff)) {
    }
    if (word != kFinished) return;  // the thread frees the record when it ends
  }
  record->Free();
}

void SwapChainProcessor::Free() {
  if (thread_.joinable()) thread_.join();
  delete this;
}

}  // namespace vorn::driver
