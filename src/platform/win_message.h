#pragma once

// The message records of the user32 seams (a struct with window, message, wparam, lparam and
// time, the window an integer handle), to and from MSG; for *_win.cpp files only.

#include <windows.h>

#include <optional>

namespace vorn::platform {

// PeekMessageW for any window of the thread, no filter, PM_REMOVE.
template <class Message>
std::optional<Message> peek_any_message() {
  MSG msg{};
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return std::nullopt;
  return Message{reinterpret_cast<decltype(Message::window)>(msg.hwnd), msg.message, msg.wParam,
                 msg.lParam, msg.time};
}

template <class Message>
MSG to_msg(const Message& message) {
  MSG msg{};
  msg.hwnd = reinterpret_cast<HWND>(message.window);
  msg.message = message.message;
  msg.wParam = message.wparam;
  msg.lParam = message.lparam;
  msg.time = message.time;
  return msg;
}

}  // namespace vorn::platform
