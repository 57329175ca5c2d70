/*
 * Checks how published_identities reads driver identities from a section image: it refuses a bad
 * header or entry, skips records that are not complete, and refuses duplicate targets. The fixture
 * writes a valid header and three entries, for connectors 3, 0 and 9, and each test then publishes
 * records or overwrites one field before it reads. An entry sits at its slot, while its record is
 * found by connector number.
 */
#include "driver_protocol/identities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

namespace vorn::driver_protocol {
namespace {

// Empty text stands for success, so one comparison checks both that a read failed and why.
template <class Result>
std::string message(const Result& result) {
  return result ? std::string() : result.error();
}

// A section image with records written directly, for the reader's rules.
class ReaderRules : public testing::Test {
 protected:
  void SetUp() override {
    put_u32(0, kSessionMagic);
    put_u32(4, kSessionVersion);
    put_u32(8, 3);
    const std::uint32_t connectors[] = {3, 0, 9};
    for (std::size_t slot = 0; slot < 3; ++slot)
      put_u32(kEntriesOffset + slot * kEntrySize, connectors[slot]);
  }
  SectionBytes bytes() { return SectionBytes(image_.data(), image_.size()); }
  // The sequence gives the record's state: 0 was never written, an odd number such as 3 is being
  // written, and an even one such as 4 is complete.
  void publish(std::uint32_t connector, std::uint32_t sequence, std::uint32_t luid_low,
               std::uint32_t target) {
    const IdentityRecordRef record(bytes(), connector);
    record.sequence().store(sequence);
    record.adapter_luid_low().store(luid_low);
    record.target_id().store(target);
  }
  void put_u32(std::size_t offset, std::uint32_t value) {
    std::memcpy(image_.data() + offset, &value, 4);
  }

  SectionImage image_{};
};

TEST_F(ReaderRules, ListsPublishedRecordsInEntryOrderAndSkipsPendingOnes) {
  publish(3, 4, 0x10, 30);
  publish(0, 3, 0x10, 0);  // being written
  publish(9, 6, 0x10, 90);
  auto identities = published_identities(bytes());
  ASSERT_TRUE(identities.has_value()) << identities.error();
  EXPECT_EQ(*identities, (std::vector<DriverIdentity>{{3, 0x10, 0, 30}, {9, 0x10, 0, 90}}));
}

TEST_F(ReaderRules, SkipsARecordNeverWritten) {
  publish(3, 0, 0x10, 30);
  EXPECT_TRUE(published_identities(bytes())->empty());
}

TEST_F(ReaderRules, SkipsARecordRewrittenWhileItWasRead) {
  publish(3, 4, 0x10, 30);
  publish(9, 4, 0x10, 90);
  // Acts as a writer that finishes a rewrite during the read. The sequence goes from 4 to 6, both
  // even, so only comparing it before and after the read can reveal the change.
  auto identities = published_identities(bytes(), [&](std::uint32_t connector) {
    if (connector == 3) IdentityRecordRef(bytes(), 3).sequence().store(6);
  });
  ASSERT_TRUE(identities.has_value());
  EXPECT_EQ(*identities, (std::vector<DriverIdentity>{{9, 0x10, 0, 90}}));
}

TEST_F(ReaderRules, FailsOnDuplicateTargetIdentities) {
  publish(3, 4, 0x10, 30);
  publish(9, 8, 0x10, 30);
  EXPECT_EQ(message(published_identities(bytes())),
            "driver published duplicate Windows target identities");
}

// A target number is unique only within its adapter, so 30 on 0x10 and 30 on 0x11 are two
// identities.
TEST_F(ReaderRules, SameTargetOnAnotherAdapterIsNoDuplicate) {
  publish(3, 4, 0x10, 30);
  publish(9, 8, 0x11, 30);
  EXPECT_EQ(published_identities(bytes())->size(), 2u);
}

TEST_F(ReaderRules, RejectsAnEntryWithAConnectorOutOfRange) {
  // Replaces the second entry's connector, 0. No record is published, so an entry is checked even
  // when nothing was written for it.
  put_u32(kEntriesOffset + kEntrySize, 16);
  EXPECT_EQ(message(published_identities(bytes())), "driver identity connector is out of range");
}

struct HeaderCase {
  std::size_t offset;
  std::uint32_t value;
};

void PrintTo(const HeaderCase& c, std::ostream* out) {
  *out << "offset " << c.offset << " = " << c.value;
}

class ReaderHeader : public ReaderRules, public testing::WithParamInterface<HeaderCase> {};

TEST_P(ReaderHeader, RejectsAHeaderOfAnotherProtocol) {
  put_u32(GetParam().offset, GetParam().value);
  EXPECT_EQ(message(published_identities(bytes())), "invalid driver identity protocol header");
}

// The last two cases are for the entry count at offset 8: neither 0 nor 17 is accepted.
INSTANTIATE_TEST_SUITE_P(Fields, ReaderHeader,
                         testing::Values(HeaderCase{0, 0x564F4739}, HeaderCase{4, 7},
                                         HeaderCase{8, 0}, HeaderCase{8, 17}));

}  // namespace
}  // namespace vorn::driver_protocol
