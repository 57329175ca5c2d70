/*
 * Feeds hand-built adapter inventories through the sampling decision, checking both the flag and
 * its log text, then runs the real probe from two threads at once. The decision cases supply their
 * own inventories, so their results do not depend on the machine. The concurrent test counts log
 * records through an observer, and its count of one requires that nothing in the process has
 * probed earlier.
 */
#include "gpu_sampling/gpu_probe.h"

#include <gtest/gtest.h>

#include <thread>

#include "gpu_sampling/renderer_log.h"

namespace vorn::gpu_sampling {
namespace {

// The inventory holds either the list of adapters or the error text of a failed enumeration; an
// adapter's last field is empty when its memory could not be inspected.
struct ProbeCase {
  std::string_view name;
  AdapterInventory inventory;
  bool high_performance;
  std::string_view log_text;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class SamplingDefaultDecision : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(SamplingDefaultDecision, FollowsTheAdaptersMemory) {
  const ProbeCase& c = GetParam();
  const SamplingDefault decision = decide_sampling_default(c.inventory);
  EXPECT_EQ(decision.high_performance, c.high_performance);
  EXPECT_EQ(sampling_default_log_text(decision), c.log_text);
}

// Only the hardware adapter known not to have unified memory turns high performance off; the
// software adapter listed after it does not turn it back on. Hardware with an unknown flag, an
// empty list and a failed factory all give true.
INSTANTIATE_TEST_SUITE_P(
    Machines, SamplingDefaultDecision,
    ::testing::Values(
        ProbeCase{"DiscretePlusSoftware",
                  std::vector<AdapterMemory>{{"Discrete GPU", false, false},
                                             {"Basic Render", true, std::nullopt}},
                  false,
                  "high-performance=false; Discrete GPU: software=false, unified=Some(false); "
                  "Basic Render: software=true, unified=None"},
        ProbeCase{"IntegratedOnly", std::vector<AdapterMemory>{{"Integrated GPU", false, true}},
                  true,
                  "high-performance=true; Integrated GPU: software=false, unified=Some(true)"},
        ProbeCase{"UninspectableHardware",
                  std::vector<AdapterMemory>{{"Odd GPU", false, std::nullopt}}, true,
                  "high-performance=true; Odd GPU: software=false, unified=None"},
        ProbeCase{"NoAdapters", std::vector<AdapterMemory>{}, true, "high-performance=true; "},
        ProbeCase{"FactoryFailed", std::unexpected(std::string("Unspecified error (0x80004005)")),
                  true, "high-performance=true; probe failed: Unspecified error (0x80004005)"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(InspectionWarning, NamesTheAdapterAndTheError) {
  EXPECT_EQ(inspection_warning_text("GPU X", "Not implemented (0x80004001)"),
            "could not inspect memory architecture for GPU X: Not implemented (0x80004001)");
}

TEST(ProbeHighPerformanceSampling, RunsOnceForConcurrentFirstCallers) {
  std::vector<RendererLogRecord> records;
  std::mutex mutex;
  // Only the decision's Info record: adapters that cannot be inspected add Warn records.
  set_renderer_log_observer([&](const RendererLogRecord& r) {
    // Either probing thread may log, so the push is serialised.
    std::lock_guard lock(mutex);
    if (r.level == LogLevel::Info) records.push_back(r);
  });
  bool first = false;
  bool second = false;
  std::thread a([&] { first = probe_high_performance_sampling(); });
  std::thread b([&] { second = probe_high_performance_sampling(); });
  a.join();
  b.join();
  // The observer is still set here, so a probe that ran again would add a second Info record and
  // fail the count below.
  EXPECT_EQ(probe_high_performance_sampling(), first);
  // The observer holds references to records and mutex, so it is removed before they go out of
  // scope.
  set_renderer_log_observer(nullptr);
  EXPECT_EQ(first, second);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].stage, "sampling-default");
  // Only the prefix is compared, since the adapters listed after it differ between machines.
  EXPECT_EQ(
      records[0].message.rfind(first ? "high-performance=true; " : "high-performance=false; ", 0),
      0u)
      << records[0].message;
}

}  // namespace
}  // namespace vorn::gpu_sampling
