#include "renderer_host/renderer_launch.h"

#include <exception>
#include <future>

#include "core/thread_id.h"
#include "platform/thread_name.h"

namespace vorn::renderer_host {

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
  std::promise<std::uint64_t> id_promise;
  std::future<std::uint64_t> id = id_promise.get_future();
  std::thread thread;
  try {
    thread =
        std::thread([shared, body = std::move(body), id_promise = std::move(id_promise)]() mutable {
          platform::set_current_thread_name("vorn-renderer");
          id_promise.set_value(core::runtime_thread_id());
          try {
            shared->result = body();
          } catch (...) {
            shared->result.reset();
          }
        });
  } catch (const std::system_error& error) {
    return std::unexpected("failed to start renderer owner thread: " + std::string(error.what()));
  }
  const std::uint64_t runtime_id = id.get();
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
  return *shared_->result;
}

}  // namespace vorn::renderer_host
