#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace vorn::tray_host {

// What the notification-area host shows, shared between the host and the UI's status code. The
// fields belong to `mutex`.
struct TrayStatus {
  std::mutex mutex;
  std::string status_text = "Stopped";
  // The frame-rate meter's state word: frame rate and its flags.
  std::uint64_t meter_word = 0;
  // The host window; status posts go nowhere while it is null.
  void* host_window = nullptr;
};

}  // namespace vorn::tray_host
