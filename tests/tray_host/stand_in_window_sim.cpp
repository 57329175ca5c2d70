#include "sim/shell_windows.h"
#include "stand_in_window.h"

namespace vorn::tray_host::test_support {
namespace {

constexpr std::uint32_t kTaskMessage = 0x8000;  // WM_APP

class SimStandInWindow final : public StandInWindow {
 public:
  SimStandInWindow(sim::ShellWindow window, std::uint32_t open_message)
      : window_(std::move(window)), open_message_(open_message) {}

  void run(const std::function<void()>& on_open) override {
    while (!quit_) {
      auto message = window_.get_message();
      // A window that yields no more messages ends the loop just as quit() does.
      if (!message) return;
      if (message->message == open_message_) on_open();
      if (message->message == kTaskMessage) tasks_.run_all();
    }
  }

  bool post(std::function<void()> task) override {
    tasks_.push(std::move(task));
    return sim::post_message(window_.address(), {kTaskMessage, 0, 0}).has_value();
  }

  void quit() override { quit_ = true; }

 private:
  sim::ShellWindow window_;
  std::uint32_t open_message_;
  // Read between messages, so a quit before run() makes run() return at once.
  bool quit_ = false;
  TaskQueue tasks_;
};

}  // namespace

std::expected<std::unique_ptr<StandInWindow>, std::string> StandInWindow::create(
    std::string_view class_name, std::uint32_t open_message) {
  auto window = sim::ShellWindow::create(class_name);
  if (!window) return std::unexpected(window.error().to_display());
  return std::make_unique<SimStandInWindow>(std::move(*window), open_message);
}

}  // namespace vorn::tray_host::test_support
