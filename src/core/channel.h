#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>

#include "core/clock.h"

namespace vorn::core {

// An unbounded multi-producer, single-consumer channel. A send fails (handing the value back)
// once the receiver is gone; a receive reports Disconnected once every sender is gone and the
// queue is empty.
template <class T>
class Sender;
template <class T>
class Receiver;

enum class ReceiveError { Timeout, Disconnected };

namespace channel_detail {

template <class T>
struct State {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 1;
  bool receiver_alive = true;
};

}  // namespace channel_detail

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) { add_sender(); }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // Queues `value`, or returns it when the receiver has been dropped.
  std::expected<void, T> send(T value) const {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return std::unexpected(std::move(value));
      state_->queue.push_back(std::move(value));
    }
    state_->ready.notify_one();
    return {};
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> make_channel<T>();
  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  void add_sender() {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void release() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      --state_->senders;
    }
    state_->ready.notify_all();
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Receiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->queue.clear();
  }

  // The next value, waiting on `clock` until `deadline`.
  std::expected<T, ReceiveError> receive_until(Clock& clock, TimePoint deadline) {
    std::unique_lock lock(state_->mutex);
    const bool woke = clock.wait_until(lock, state_->ready, deadline, [this] {
      return !state_->queue.empty() || state_->senders == 0;
    });
    return take(woke);
  }

  // The next value if one is queued now.
  std::expected<T, ReceiveError> try_receive() {
    std::unique_lock lock(state_->mutex);
    return take(!state_->queue.empty() || state_->senders == 0);
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> make_channel<T>();
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  // With the mutex held.
  std::expected<T, ReceiveError> take(bool woke) {
    if (!state_->queue.empty()) {
      T value = std::move(state_->queue.front());
      state_->queue.pop_front();
      return value;
    }
    return std::unexpected(woke ? ReceiveError::Disconnected : ReceiveError::Timeout);
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

}  // namespace vorn::core
