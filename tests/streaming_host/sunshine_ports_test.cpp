/*
 * Checks how an index becomes a base port, 54321 plus 27 per index, and where that arithmetic must
 * give up. The table drives allocate_sunshine_ports at the edges of the 16-bit range; the later
 * tests pass whole plans to reserve_sunshine_ports, where a group's position in the plan serves as
 * its index and only stream-only groups get an entry.
 */
#include "streaming_host/sunshine_ports.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vorn::streaming_host {
namespace {

struct PortCase {
  std::size_t index;
  std::expected<std::uint16_t, std::string> expected;
};

void PrintTo(const PortCase& c, std::ostream* out) { *out << "index " << c.index; }

class PortFamily : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortFamily, GivesTheBaseOrTheFailure) {
  EXPECT_EQ(allocate_sunshine_ports(GetParam().index), GetParam().expected);
}

constexpr std::string_view kNoFamily = "No complete Sunshine port family remains";
constexpr std::string_view kOverflow = "Sunshine port allocation overflowed";

// The indexes sit on both sides of a limit. 414 gives 54321 + 11178 = 65499, the last base
// accepted. 415 gives 65526, which fits 16 bits but is refused for want of a complete family. 416
// gives 65553, past 65535. At 2427 the product 65529 still fits and only the sum overflows; at
// 2428 the product 65556 is already too large. 65536 is the first index that itself exceeds 16
// bits.
INSTANTIATE_TEST_SUITE_P(
    Indexes, PortFamily,
    ::testing::Values(PortCase{0, 54321}, PortCase{1, 54348}, PortCase{15, 54321 + 15 * 27},
                      PortCase{414, 65499}, PortCase{415, std::unexpected(std::string(kNoFamily))},
                      PortCase{416, std::unexpected(std::string(kOverflow))},
                      PortCase{2427, std::unexpected(std::string(kOverflow))},
                      PortCase{2428, std::unexpected(std::string(kOverflow))},
                      PortCase{65535, std::unexpected(std::string(kOverflow))},
                      PortCase{65536, std::unexpected(std::string(
                                          "Too many Sunshine instances for the available port "
                                          "range"))}));

// Without stream_only the route keeps its default, which the reservation tests rely on to get no
// port.
config::MappingGroupRequest group(std::uint32_t id, bool stream_only) {
  config::MappingGroupRequest request;
  request.id = id;
  if (stream_only) request.route.value = config::MappingRoute::StreamOnly{};
  return request;
}

TEST(ReserveSunshinePorts, EveryGroupUsesUpItsIndex) {
  const std::vector<config::MappingGroupRequest> plan{group(7, false), group(3, true),
                                                      group(9, true)};
  const auto ports = reserve_sunshine_ports(plan);
  ASSERT_TRUE(ports.has_value()) << ports.error();
  // Group 7 gets no entry but still consumes index 0, so base 54321 stays unused and group 3
  // starts at 54348. Keys are group ids, not positions.
  EXPECT_EQ(*ports, (std::map<std::uint32_t, std::uint16_t>{{3, 54321 + 27}, {9, 54321 + 54}}));
}

TEST(ReserveSunshinePorts, PlanWithoutStreamOnlyGroupsReservesNothing) {
  const std::vector<config::MappingGroupRequest> plan{group(1, false), group(2, false)};
  EXPECT_EQ(reserve_sunshine_ports(plan), (std::map<std::uint32_t, std::uint16_t>{}));
}

TEST(ReserveSunshinePorts, FirstFailureIsReturned) {
  // Mirror groups up to index 414, then two stream-only groups: the first has no family left.
  std::vector<config::MappingGroupRequest> plan;
  for (std::uint32_t id = 0; id < 415; ++id) plan.push_back(group(id, false));
  plan.push_back(group(500, true));
  plan.push_back(group(501, true));
  // Group 500 sits at index 415 and group 501 at 416, which would give kOverflow, so the text
  // shows which failure was returned.
  EXPECT_EQ(reserve_sunshine_ports(plan), std::unexpected(std::string(kNoFamily)));
}

}  // namespace
}  // namespace vorn::streaming_host
