#pragma once

// Implemented by tray_icon.cpp (post_tray_status, declared in tray_icon.h).

#include <cstdint>
#include <mutex>
#include <string>

namespace vorn::tray_host {

class TrayShell;

// What the notification-area host shows, shared between the host and the UI's status code. The
// fields belong to `mutex`.
struct TrayStatus {
  std::mutex mutex;
  std::string status_text = "Stopped";
  // The frame-rate meter's state word: frame rate and its flags.
  std::uint64_t meter_word = 0;
  // The host window and the calls that post to it; status posts go nowhere while it is 0.
  std::uintptr_t host_window = 0;
  TrayShell* shell = nullptr;
};

}  // namespace vorn::tray_host
