/*
 * Runs a renderer body on its own thread and brings its result back through a block shared by the
 * thread and its handle. The body's result is written before the thread ends and read after the
 * join, so it needs no lock.
 */
#include "renderer_host/renderer_launch.h"

#include <exception>

#include "core/thread_id.h"
#include "platform/thread_name.h"

namespace vorn::renderer_host {

// Kept apart from the handle, which may be moved while the thread is still writing.
struct RendererOwnerThread::Shared {
  std::optional<RendererOwnerResult> result;  // empty when the body ended abnormally
};

RendererOwnerThread::RendererOwnerThread(std::thread thread, std::shared_ptr<Shared> shared,
                                         std::uint64_t id)
    : thread_(std::move(thread)), shared_(std::move(shared)), runtime_id_(id) {}

RendererOwnerThread::~RendererOwnerThread() {
  if (thread_.joinable()) thread_.join();
}

std::expected<RendererOwnerThread, std::string> RendererOwnerThread::start(
    std::function<RendererOwnerResult()> body) {
  auto shared = std::make_shared<Shared>();
  // Numbered here, so that the starter goes on without waiting for the thread to run.
  const std::uint64_t runtime_id = core::reserve_runtime_thread_id();
  std::thread thread;
  // The std::thread constructor throws when the system cannot start a thread; callers get that as
  // an error text.
  try {
    thread = std::thread([shared, body = std::move(body), runtime_id]() mutable {
      core::adopt_runtime_thread_id(runtime_id);
      platform::set_current_thread_name("vorn-renderer");
      // An exception leaving a thread function would terminate the process.
      try {
        shared->result = body();
      } catch (...) {
        shared->result.reset();
      }
    });
  } catch (const std::system_error& error) {
    return std::unexpected("failed to start renderer owner thread: " + std::string(error.what()));
  }
  return RendererOwnerThread(std::move(thread), std::move(shared), runtime_id);
}

std::string RendererOwnerThread::debug_owner() const {
  return runtime_id_ ? "Some(" + core::debug_thread_id(*runtime_id_) + ")" : "None";
}

RendererOwnerResult RendererOwnerThread::join() {
  if (thread_.joinable()) thread_.join();
  if (!shared_ || !shared_->result) {
    return std::unexpected(std::string("renderer thread panicked while stopping"));
  }
  // Returns a copy, so joining again gives the same result.
  return *shared_->result;
}

}  // namespace vorn::renderer_host
