/*
 * Tests the path from a list of requested monitors to the named section that carries it. The list
 * check and the byte layout are tested on plain values, the access rules as SDDL text, and the
 * gate on real named sections. The gate tests share a fixture that opens the section by name,
 * apart from the gate object, to see what others would see. The last test plays the driver: it
 * writes an identity record into the section and reads it back.
 */
#include "virtual_display/session_section.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver_protocol/identities.h"
#include "platform/user_security.h"
#include "support/object_scope.h"

namespace vorn::virtual_display {
namespace {

using driver_protocol::DriverIdentity;
using driver_protocol::read_driver_identities;

// Turns success into an empty string, so one comparison covers both outcomes: an expected "" means
// that the call must succeed.
template <class Result>
std::string message(const Result& result) {
  return result ? std::string() : result.error();
}

const VirtualMode k1080p{1920, 1080, 60000, 1001};
// The width is one above the limit of 16384.
const VirtualMode kBadMode{16385, 10, 60, 1};

std::vector<RequestedMonitor> monitors_on(std::initializer_list<std::uint32_t> connectors) {
  std::vector<RequestedMonitor> list;
  for (auto c : connectors) list.push_back({c, k1080p});
  return list;
}

// One list and the message it must give; an empty message means that the list is accepted.
struct ListCase {
  std::string_view label;
  std::vector<RequestedMonitor> monitors;
  std::string_view message;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the case.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.label; }

class CheckRequestedMonitors : public testing::TestWithParam<ListCase> {};

TEST_P(CheckRequestedMonitors, NamesTheFirstFaultInOrder) {
  EXPECT_EQ(message(check_requested_monitors(GetParam().monitors)), GetParam().message);
}

// "Seventeen" repeats connector 15, since 17 different connectors do not fit in 0 to 15. It still
// gets the count message, so the count is checked before the entries. Within an entry the order is
// range, mode, duplicate.
INSTANTIATE_TEST_SUITE_P(
    Writer, CheckRequestedMonitors,
    testing::Values(
        ListCase{"Empty", {}, "at least one virtual display is required"},
        ListCase{"Seventeen",
                 monitors_on({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15}),
                 "at most 16 virtual displays are supported"},
        ListCase{"Sixteen", monitors_on({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
                 ""},
        ListCase{"DuplicateConnector", monitors_on({3, 3}), "connector index 3 is duplicated"},
        // The range check of an entry comes before its mode check.
        ListCase{
            "ConnectorOutOfRange", {{16, kBadMode}}, "connector index must be between 0 and 15"},
        ListCase{"BadMode", {{2, kBadMode}}, "virtual dimensions must be between 1 and 16384"},
        // A later entry's mode is checked before its duplicate connector.
        ListCase{"DuplicateWithBadMode",
                 {{3, k1080p}, {3, kBadMode}},
                 "virtual dimensions must be between 1 and 16384"},
        // Entries are checked in list order: the earlier fault wins.
        ListCase{"EarlierFaultFirst",
                 {{4, k1080p}, {4, k1080p}, {16, k1080p}},
                 "connector index 4 is duplicated"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The caller must keep offset + count within the image, because memcpy checks nothing.
std::vector<std::uint8_t> bytes_of(const driver_protocol::SectionImage& image, std::size_t offset,
                                   std::size_t count) {
  std::vector<std::uint8_t> out(count);
  std::memcpy(out.data(), image.data() + offset, count);
  return out;
}

TEST(SectionImage, LaysOutHeaderAndEntriesInListOrderWithTheRestZero) {
  const std::vector<RequestedMonitor> list{{5, {1920, 1080, 60000, 1001}},
                                           {1, {2560, 1440, 60, 1}}};
  const driver_protocol::SectionImage image = build_section_image(list);
  ASSERT_EQ(image.size(), 592u);
  EXPECT_EQ(bytes_of(image, 0, 16), (std::vector<std::uint8_t>{0x38, 0x47, 0x4F, 0x56, 8, 0, 0, 0,
                                                               2, 0, 0, 0, 0, 0, 0, 0}));
  // Five little-endian 32-bit fields: connector 5, then 0x0780 = 1920, 0x0438 = 1080, 0xEA60 =
  // 60000 and 0x03E9 = 1001.
  EXPECT_EQ(bytes_of(image, 16, 20),
            (std::vector<std::uint8_t>{5, 0, 0,    0,    0x80, 0x07, 0,    0,    0x38, 0x04,
                                       0, 0, 0x60, 0xEA, 0,    0,    0xE9, 0x03, 0,    0}));
  // The second entry starts at 16 + 20 = 36. Its connector 1 follows connector 5, so entries are
  // not sorted; 0x0A00 = 2560 and 0x05A0 = 1440.
  EXPECT_EQ(bytes_of(image, 36, 20),
            (std::vector<std::uint8_t>{1, 0, 0,  0, 0x00, 0x0A, 0, 0, 0xA0, 0x05,
                                       0, 0, 60, 0, 0,    0,    1, 0, 0,    0}));
  // The two entries end at 16 + 2 * 20 = 56.
  for (std::size_t i = 56; i < image.size(); ++i)
    ASSERT_EQ(image[i], std::byte{0}) << "offset " << i;
}

TEST(SectionSecurity, GrantsTheUserSystemLocalServiceAndAdministratorsOnly) {
  auto sid = platform::current_user_sid();
  ASSERT_TRUE(sid.has_value()) << sid.error().to_display();
  const std::string sddl = session_section_sddl(*sid);
  // P keeps inherited entries out of the DACL. The comparison is exact, so the order of the four
  // entries counts too.
  EXPECT_EQ(sddl, "D:P(A;;GA;;;" + *sid + ")(A;;GA;;;SY)(A;;GA;;;LS)(A;;GA;;;BA)");
  // The system accepts the text and gives the same DACL back.
  auto descriptor = platform::SecurityDescriptor::from_sddl(sddl);
  ASSERT_TRUE(descriptor.has_value()) << descriptor.error().to_display();
  auto round_trip = descriptor->to_sddl();
  ASSERT_TRUE(round_trip.has_value()) << round_trip.error().to_display();
  EXPECT_EQ(*round_trip, sddl);
}

class SessionGateTest : public testing::Test {
 protected:
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. If the section
  // is missing, the test is marked failed and an all-zero image comes back.
  driver_protocol::SectionImage contents() {
    auto section = platform::NamedSection::open(name_, platform::SectionAccess::Read);
    EXPECT_TRUE(section.has_value() && section->has_value());
    driver_protocol::SectionImage image{};
    if (section && *section) {
      auto view =
          (*section)->map(platform::SectionAccess::Read, driver_protocol::kSessionSectionSize);
      std::memcpy(image.data(), view->bytes().data(), image.size());
    }
    return image;
  }
  // The outer result tells whether the open call worked, the inner one whether a section was
  // found. False covers both an error and a missing section.
  bool section_exists() {
    auto section = platform::NamedSection::open(name_, platform::SectionAccess::Read);
    return section.has_value() && section->has_value();
  }

  // Must stay above name_, whose initializer uses it: members are initialized in order of
  // declaration.
  test::ObjectScope scope_;
  const std::string name_ = scope_.name("VornSessionGateTest");
};

TEST_F(SessionGateTest, WritesTheListAndAdmitsOneSessionAtATime) {
  const auto first_list = monitors_on({0, 2});
  {
    auto gate = create_session_gate(first_list, name_);
    ASSERT_TRUE(gate.has_value()) << gate.error();
    EXPECT_EQ(contents(), build_section_image(first_list));

    auto second = create_session_gate(monitors_on({7}), name_);
    EXPECT_EQ(message(second), "another VORN mapping session is already running");
    // The refused session, which asked for connector 7, has not overwritten the holder's list.
    EXPECT_EQ(contents(), build_section_image(first_list));
  }
  // The gate went out of scope with the block above, and the section went with it.
  EXPECT_FALSE(section_exists());
  auto after = create_session_gate(monitors_on({7}), name_);
  ASSERT_TRUE(after.has_value()) << after.error();
  EXPECT_EQ(contents(), build_section_image(monitors_on({7})));
}

TEST_F(SessionGateTest, AnInvalidListCreatesNothing) {
  EXPECT_EQ(message(create_session_gate({}, name_)), "at least one virtual display is required");
  // The list is refused before a section with this name comes into being.
  EXPECT_FALSE(section_exists());
}

TEST_F(SessionGateTest, ReadsNothingWithoutASection) {
  // A missing section is a success with an empty list, not an error.
  auto identities = read_driver_identities(name_);
  ASSERT_TRUE(identities.has_value()) << identities.error();
  EXPECT_TRUE(identities->empty());
}

TEST_F(SessionGateTest, ReadsWhatTheDriverPublishedInTheSection) {
  // The gate must live to the end of the test, since the section disappears with it.
  auto gate = create_session_gate(monitors_on({4, 1}), name_);
  ASSERT_TRUE(gate.has_value()) << gate.error();
  auto section = platform::NamedSection::open(name_, platform::SectionAccess::ReadWrite);
  ASSERT_TRUE(section.has_value() && section->has_value());
  auto view =
      (*section)->map(platform::SectionAccess::ReadWrite, driver_protocol::kSessionSectionSize);
  ASSERT_TRUE(view.has_value());
  // Fills the record at index 1 only. The one at index 0 stays as the gate left it and must not
  // appear in the result.
  const driver_protocol::IdentityRecordRef record(
      driver_protocol::SectionBytes(view->bytes().data(), driver_protocol::kSessionSectionSize), 1);
  record.adapter_luid_low().store(0xABCD);
  // The high half is stored as raw bits and read back as a signed number: 0xFFFFFFFF becomes -1.
  record.adapter_luid_high_bits().store(0xFFFFFFFF);
  record.target_id().store(257);
  record.sequence().store(2);

  auto identities = read_driver_identities(name_);
  ASSERT_TRUE(identities.has_value()) << identities.error();
  EXPECT_EQ(*identities, (std::vector<DriverIdentity>{{1, 0xABCD, -1, 257}}));
}

}  // namespace
}  // namespace vorn::virtual_display
