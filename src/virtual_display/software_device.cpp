/*
 * Creates the virtual display device and turns the platform's asynchronous completion callback
 * into a blocking call that can be cancelled. create_virtual_display registers a slot under a
 * number, hands that number to the platform as the context and waits on the slot.
 * sw_device_created, which may run on another thread, looks the number up, stores the outcome and
 * wakes the waiter. The device is owned from the moment its handle exists, so every later failure
 * closes it.
 */
#include "virtual_display/software_device.h"

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "core/utf.h"

namespace vorn::virtual_display {
namespace {

using namespace std::chrono_literals;

constexpr auto kCreationDeadline = 10s;
// Nothing signals the condition variable when `cancel` is set, so this slice bounds how long a
// cancellation goes unseen.
constexpr auto kCancelSlice = 50ms;

// The reported outcome: the device instance id, or a failing HRESULT.
using Outcome = std::variant<std::string, std::uint32_t>;

// Shared by the waiting creator and the callback. The mutex guards `outcome`, which stays empty
// until the callback reports.
struct CreationSlot {
  std::mutex mutex;
  std::condition_variable reported;
  std::optional<Outcome> outcome;
};

// The creations that wait for their callback, by the number given to the platform as the
// callback's context. The creator removes its entry when it returns, so a callback that comes
// late finds nothing and one that never comes leaves nothing behind.
class PendingCreations {
 public:
  std::uintptr_t add(std::shared_ptr<CreationSlot> slot) {
    std::lock_guard lock(mutex_);
    const std::uintptr_t key = next_++;
    slots_.emplace(key, std::move(slot));
    return key;
  }
  // Returns a shared owner, so the slot outlives the lock even if the creator removes its entry
  // right afterwards.
  std::shared_ptr<CreationSlot> find(std::uintptr_t key) {
    std::lock_guard lock(mutex_);
    const auto it = slots_.find(key);
    return it == slots_.end() ? nullptr : it->second;
  }
  void remove(std::uintptr_t key) {
    std::lock_guard lock(mutex_);
    slots_.erase(key);
  }

 private:
  std::mutex mutex_;
  // Keys count up and are not handed out again, so a late callback cannot reach the slot of a
  // newer creation.
  std::uintptr_t next_ = 1;
  std::unordered_map<std::uintptr_t, std::shared_ptr<CreationSlot>> slots_;
};

PendingCreations& pending_creations() {
  static PendingCreations pending;
  return pending;
}

// Removes the creation's entry on every way out of create_virtual_display.
class PendingEntry {
 public:
  explicit PendingEntry(std::shared_ptr<CreationSlot> slot)
      : key_(pending_creations().add(std::move(slot))) {}
  PendingEntry(const PendingEntry&) = delete;
  PendingEntry& operator=(const PendingEntry&) = delete;
  ~PendingEntry() { pending_creations().remove(key_); }
  // The context is a number dressed as a pointer and must never be dereferenced.
  void* context() const { return reinterpret_cast<void*>(key_); }

 private:
  std::uintptr_t key_;
};

// The top bit of an HRESULT marks failure: 0x80070057 fails, while 0 and 1 are successes.
constexpr bool failed(std::uint32_t hresult) { return (hresult & 0x80000000u) != 0; }

// The explicit length 22 of the hardware ids counts 20 characters, the written NUL and the
// literal's own terminator. A view made from the literal alone would end at the first NUL.
const SoftwareDeviceDescription kVirtualDisplayDevice{
    .enumerator_name = u"VORN",
    .parent_device_instance = u"HTREE\\ROOT\\0",
    .instance_id = u"VirtualDisplay-01",
    .hardware_ids = std::u16string_view(u"VORN\\IndirectDisplay\0", 22),
    .container_id = {0x71D2C4B2, 0x0E4E, 0x4A65, {0x93, 0xC5, 0x80, 0xC9, 0xC6, 0x16, 0xF4, 0x2C}},
    // Removable, silent install, driver required.
    .capability_flags = 0xB,
    .device_description = u"VORN Virtual Display",
    .device_location = u"Software device",
};

}  // namespace

void sw_device_created(SwDeviceHandle, std::uint32_t create_result, void* context,
                       const char16_t* device_instance_id) {
  const std::shared_ptr<CreationSlot> slot =
      pending_creations().find(reinterpret_cast<std::uintptr_t>(context));
  if (!slot) return;  // the creator has given up
  // A failing result is kept as the outcome. A success without an id, or with one that is not
  // valid UTF-16, becomes kHResultInvalidArg, so a number in the outcome means failure.
  Outcome outcome = create_result;
  if (!failed(create_result)) {
    std::optional<std::string> id;
    if (device_instance_id != nullptr) id = core::utf16_to_utf8_strict(device_instance_id);
    outcome = id ? Outcome(std::move(*id)) : Outcome(kHResultInvalidArg);
  }
  {
    // Storing under the mutex keeps the report from slipping in between the creator's check and
    // its wait.
    std::lock_guard lock(slot->mutex);
    slot->outcome = std::move(outcome);
  }
  slot->reported.notify_one();
}

std::expected<VirtualDisplayDevice, platform::SystemError> create_virtual_display(
    const std::atomic<bool>& cancel, core::Clock& clock, SoftwareDeviceApi& api) {
  auto slot = std::make_shared<CreationSlot>();
  // Registered before the create call, because the callback may arrive before that call returns.
  const PendingEntry entry(slot);
  SwDeviceHandle handle = nullptr;
  const std::uint32_t created = api.create(kVirtualDisplayDevice, entry.context(), &handle);
  if (failed(created)) return std::unexpected(platform::SystemError::win32(created));
  VirtualDisplayDevice device(api, handle);

  const auto deadline = clock.now() + kCreationDeadline;
  std::optional<Outcome> outcome;
  std::optional<platform::SystemError> failure;
  {
    std::unique_lock lock(slot->mutex);
    for (;;) {
      // The outcome is looked at before cancellation and deadline, so a report that is already
      // there wins over both.
      if (slot->outcome) {
        outcome = std::move(slot->outcome);
        break;
      }
      if (cancel.load()) {
        failure = platform::SystemError::win32(kErrorCancelled);
        break;
      }
      const auto now = clock.now();
      if (now >= deadline) {
        failure = platform::SystemError::win32(kErrorTimeout);
        break;
      }
      // The wait ends at the nearer of the two limits: 9.98 s in, it runs 20 ms to the deadline,
      // not a full slice.
      clock.wait_until(lock, slot->reported, std::min(deadline, now + kCancelSlice),
                       [&] { return slot->outcome.has_value(); });
    }
  }
  if (outcome) {
    if (const auto* hresult = std::get_if<std::uint32_t>(&*outcome))
      failure = platform::SystemError::win32(*hresult);
  }
  // Leaving here destroys `device`, which closes it.
  if (failure) return std::unexpected(*failure);
  // The move into the result empties the local handle, so its destructor closes nothing.
  return device;
}

}  // namespace vorn::virtual_display
