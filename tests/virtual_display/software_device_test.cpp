/*
 * Tests how a virtual display device is created, waited for, cancelled and closed, without
 * touching the system. FakeDevices stands in for the platform: it records the description and the
 * closed handles, and calls sw_device_created from a thread of its own. Time comes from a
 * ManualClock where a report or a cancel must arrive during the wait, and from an InstantClock
 * where nothing arrives before the call returns. The closed handles show in each outcome whether
 * the device was released, and how often.
 */
#include "virtual_display/software_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "support/manual_clock.h"

namespace vorn::virtual_display {
namespace {

using namespace std::chrono_literals;

// A clock on which a wait that nobody satisfies ends at its deadline at once, so the ten-second
// creation deadline passes in 200 instant slices.
class InstantClock final : public core::Clock {
 public:
  core::TimePoint now() override { return now_; }
  void sleep_for(core::Duration d) override { now_ += d; }
  // Leaves the lock held and the condition variable alone, so it suits only tests in which no
  // other thread has to report during the wait. A wait counts only if done() is false at its
  // start.
  bool wait_until(std::unique_lock<std::mutex>&, std::condition_variable&, core::TimePoint deadline,
                  const std::function<bool()>& done) override {
    if (done()) return true;
    ++waits;
    // Time never runs backwards, even for a deadline that has already passed.
    now_ = std::max(now_, deadline);
    return done();
  }
  core::TimePoint start() const { return core::TimePoint{}; }
  int waits = 0;

 private:
  core::TimePoint now_{};
};

// Software devices that report their creation as a test tells them to. On a manual clock the
// reporting thread is a participant, so time stands still until it has reported.
class FakeDevices final : public SoftwareDeviceApi {
 public:
  // The reporting thread uses this object, so it must end before the members are destroyed.
  ~FakeDevices() override { join(); }
  explicit FakeDevices(test::ManualClock* clock = nullptr) : clock_(clock) {}
  FakeDevices(const FakeDevices&) = delete;
  FakeDevices& operator=(const FakeDevices&) = delete;

  std::uint32_t create(const SoftwareDeviceDescription& description, void* context,
                       SwDeviceHandle* device) override {
    seen_description = description;
    // A failing call leaves both the handle and the stored context untouched and starts no report.
    if (create_result != 0) return create_result;
    context_ = context;
    *device = kDevice;
    // Comes last because the reporting thread may run at once and reads context_.
    if (planned_) report_later(planned_->result, planned_->id, planned_->delay);
    return 0;
  }
  void close(SwDeviceHandle device) override {
    std::lock_guard lock(mutex_);
    closed.push_back(device);
  }

  struct Report {
    std::uint32_t result;
    std::u16string id;
    std::chrono::milliseconds delay;
  };
  // The report the platform makes once the device is created.
  void report_on_create(std::uint32_t result, std::u16string id,
                        std::chrono::milliseconds delay = 0ms) {
    planned_ = Report{result, std::move(id), delay};
  }
  // Runs the platform's callback on a thread of its own, `delay` later on the manual clock.
  void report_later(std::uint32_t result, std::u16string id,
                    std::chrono::milliseconds delay = 0ms) {
    auto report = [this, result, id = std::move(id), delay] {
      if (clock_ != nullptr) clock_->sleep_for(delay);
      sw_device_created(kDevice, result, context_, id.c_str());
    };
    // Join an earlier reporter first: assigning to a std::thread that is still joinable ends the
    // program. Without a manual clock the delay is ignored.
    reporter_ = clock_ != nullptr ? test::start_participant(*clock_, std::move(report))
                                  : std::thread(std::move(report));
  }
  void join() {
    if (reporter_.joinable()) reporter_.join();
  }
  std::vector<SwDeviceHandle> closed_devices() {
    std::lock_guard lock(mutex_);
    return closed;
  }

  // A made-up value that the fake passes on and records but never dereferences.
  static inline const SwDeviceHandle kDevice = reinterpret_cast<SwDeviceHandle>(0x5D);
  std::uint32_t create_result = 0;
  SoftwareDeviceDescription seen_description{};
  bool create_called() const { return context_ != nullptr; }

 private:
  // Null when the test does not use a manual clock; must outlive the reporting thread.
  test::ManualClock* clock_;
  void* context_ = nullptr;
  std::optional<Report> planned_;
  std::thread reporter_;
  // Guards closed.
  std::mutex mutex_;
  std::vector<SwDeviceHandle> closed;
};

TEST(CreateVirtualDisplay, DescribesTheDeviceTheDriverIsBoundTo) {
  test::ManualClock clock;
  FakeDevices devices(&clock);
  devices.report_on_create(0, u"SWD\\VORN\\VirtualDisplay-01");
  std::atomic<bool> cancel{false};
  auto device = create_virtual_display(cancel, clock, devices);
  ASSERT_TRUE(device.has_value()) << device.error().to_display();
  const auto& d = devices.seen_description;
  EXPECT_EQ(d.enumerator_name, u"VORN");
  EXPECT_EQ(d.parent_device_instance, u"HTREE\\ROOT\\0");
  EXPECT_EQ(d.instance_id, u"VirtualDisplay-01");
  // The length is given because a view made from the bare literal would stop at the first null.
  // The ID has 20 characters, and the two nulls that end the list make 22.
  EXPECT_EQ(d.hardware_ids, std::u16string_view(u"VORN\\IndirectDisplay\0\0", 22));
  EXPECT_EQ(d.container_id.data1, 0x71D2C4B2u);
  EXPECT_EQ(d.container_id.data4[7], 0x2C);
  EXPECT_EQ(d.capability_flags, 0xBu);
  EXPECT_EQ(d.device_description, u"VORN Virtual Display");
  EXPECT_EQ(d.device_location, u"Software device");
}

TEST(CreateVirtualDisplay, ReturnsTheDeviceWithinOneSliceOfTheReport) {
  test::ManualClock clock;
  FakeDevices devices(&clock);
  const auto start = clock.now();
  // Planned before the call, because create() starts the report and the call then blocks until it
  // arrives.
  devices.report_on_create(0, u"SWD\\VORN\\VirtualDisplay-01", 5ms);
  std::atomic<bool> cancel{false};
  {
    auto device = create_virtual_display(cancel, clock, devices);
    ASSERT_TRUE(device.has_value()) << device.error().to_display();
    EXPECT_EQ(device->handle(), FakeDevices::kDevice);
    // Exactly 5 ms: the report itself ends the wait, not the end of the 50 ms slice.
    EXPECT_EQ(clock.elapsed_since(start), 5ms);
    EXPECT_TRUE(devices.closed_devices().empty());
  }
  // The session's device closes when it is dropped.
  EXPECT_EQ(devices.closed_devices(), std::vector<SwDeviceHandle>{FakeDevices::kDevice});
}

TEST(CreateVirtualDisplay, AFailingCreateCallIsReturnedAsItIs) {
  FakeDevices devices;
  devices.create_result = 0x8007007F;
  std::atomic<bool> cancel{false};
  InstantClock clock;
  auto device = create_virtual_display(cancel, clock, devices);
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error().hresult(), 0x8007007Fu);
  // No device came into being, so there is none to close.
  EXPECT_TRUE(devices.closed_devices().empty());
}

struct ReportCase {
  std::string_view label;
  std::uint32_t result;
  std::u16string id;
  std::uint32_t expected_hresult;
};

void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.label; }

class FailedReport : public testing::TestWithParam<ReportCase> {};

// create() succeeds here and hands out a handle; the failure comes only with the report. The
// device must therefore be closed, and exactly once.
TEST_P(FailedReport, ClosesTheDeviceAndReturnsTheHresult) {
  test::ManualClock clock;
  FakeDevices devices(&clock);
  devices.report_on_create(GetParam().result, GetParam().id);
  std::atomic<bool> cancel{false};
  auto device = create_virtual_display(cancel, clock, devices);
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error().hresult(), GetParam().expected_hresult);
  EXPECT_EQ(devices.closed_devices(), std::vector<SwDeviceHandle>{FakeDevices::kDevice});
}

// In the second case the platform reports success, but the ID ends in 0xD800, a high surrogate
// without its partner, and that alone makes the creation fail.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, FailedReport,
    testing::Values(ReportCase{"CreationFailed", 0x80070005, u"", 0x80070005},
                    ReportCase{"InstanceIdNotUtf16", 0, std::u16string{u'S', 0xD800}, 0x80070057}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(CreateVirtualDisplay, ACancelBeforeTheCallWinsOverALaterSuccess) {
  FakeDevices devices;
  // Set before the call, yet the device is still created: it shows up among the closed ones below.
  std::atomic<bool> cancel{true};
  InstantClock clock;
  auto device = create_virtual_display(cancel, clock, devices);
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error().hresult(), 0x800704C7u);
  // The cancel flag is looked at before the first wait.
  EXPECT_EQ(clock.waits, 0);
  EXPECT_EQ(devices.closed_devices(), std::vector<SwDeviceHandle>{FakeDevices::kDevice});
  // The success reported after the caller gave up is dropped.
  devices.report_later(0, u"SWD\\VORN\\VirtualDisplay-01");
  // Makes sure that the callback has run before the handles are checked again. It gets the context
  // of a call that has already returned, so that context must still be usable.
  devices.join();
  EXPECT_EQ(devices.closed_devices(), std::vector<SwDeviceHandle>{FakeDevices::kDevice});
}

TEST(CreateVirtualDisplay, ACancelDuringTheWaitIsSeenWithinASlice) {
  test::ManualClock clock;
  FakeDevices devices(&clock);
  std::atomic<bool> cancel{false};
  const auto start = clock.now();
  // Cancels 60 ms into the wait; time stands still until it has.
  std::thread canceller = test::start_participant(clock, [&] {
    clock.sleep_for(60ms);
    cancel = true;
  });
  auto device = create_virtual_display(cancel, clock, devices);
  // Joined before the assertions: a failing ASSERT leaves the function, and destroying a joinable
  // thread would end the program.
  canceller.join();
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error().hresult(), 0x800704C7u);
  // Seen within one 50 ms slice of the cancel.
  EXPECT_GE(clock.elapsed_since(start), 60ms);
  // 60 ms until the cancel plus one slice of 50 ms. With slices ending at 50 and 100 ms, the
  // cancel is noticed at 100 ms.
  EXPECT_LE(clock.elapsed_since(start), 110ms);
  EXPECT_EQ(devices.closed_devices(), std::vector<SwDeviceHandle>{FakeDevices::kDevice});
}

TEST(CreateVirtualDisplay, TimesOutAfterTenSecondsInFiftyMillisecondSlices) {
  // Plans no report, so every wait runs to its deadline.
  FakeDevices devices;
  std::atomic<bool> cancel{false};
  InstantClock clock;
  auto device = create_virtual_display(cancel, clock, devices);
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error().hresult(), 0x800705B4u);
  EXPECT_EQ(clock.now() - clock.start(), 10s);
  // 10 s / 50 ms = 200 waits, none of them satisfied.
  EXPECT_EQ(clock.waits, 200);
  EXPECT_EQ(devices.closed_devices(), std::vector<SwDeviceHandle>{FakeDevices::kDevice});

  // The report arrives after the caller gave up: it is dropped, and the device stays closed once.
  devices.report_later(0, u"SWD\\VORN\\VirtualDisplay-01");
  devices.join();
  EXPECT_EQ(devices.closed_devices(), std::vector<SwDeviceHandle>{FakeDevices::kDevice});
}

}  // namespace
}  // namespace vorn::virtual_display
