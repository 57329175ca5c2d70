/*
 * Tests how the driver opens a session: it reads the requested monitors from a named shared
 * section, validates the list, creates the monitors and writes their identities back into the same
 * section. The first tests take the parts alone, namely the limits of a mode, the sequence numbers
 * and the container ids. The fixture then creates a real section under the name its driver was
 * given, so create_section has to run before open_session finds anything. Afterwards the tests
 * compare the host's log with the sequence of each record, where an odd value marks a record as
 * pending and an even one as published.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "driver_protocol/identities.h"
#include "support/manual_clock.h"
#include "support/object_scope.h"
#include "test_host.h"
#include "virtual_display/session_section.h"

namespace vorn::driver {
namespace {

using driver_protocol::IdentityRecordRef;
using driver_protocol::SectionBytes;
using testing_host::TestHost;
using virtual_display::RequestedMonitor;

struct EntryCase {
  VirtualDisplayEntry entry;
  bool valid;
};

void PrintTo(const EntryCase& c, std::ostream* out) {
  *out << "connector " << c.entry.connector_index << " " << c.entry.width << "x" << c.entry.height
       << "@" << c.entry.refresh_numerator << "/" << c.entry.refresh_denominator;
}

class ValidateModeEntryTest : public testing::TestWithParam<EntryCase> {};

TEST_P(ValidateModeEntryTest, KeepsTheDriversLimits) {
  const auto& e = GetParam().entry;
  const auto result = ValidateModeEntry(e.connector_index, e.width, e.height, e.refresh_numerator,
                                        e.refresh_denominator);
  EXPECT_EQ(result.has_value(), GetParam().valid);
  // The entry is compared only when there is one, since a rejected mode gives an empty result that
  // must not be dereferenced.
  if (result) {
    EXPECT_EQ(*result, e);
  }
}

// Most rows sit on or next to a limit. Connector 15 passes and 16 fails, and a refresh of
// 1000000/1000 is exactly 1000 Hz and passes while 1000001/1000 fails. The last two rows both run
// at 1 Hz, so the line rate alone decides: 16384 × 262144 is exactly 2^32, and one step less in
// the numerator gives 4294950912.
INSTANTIATE_TEST_SUITE_P(Limits, ValidateModeEntryTest,
                         testing::Values(EntryCase{{0, 3840, 2160, 120, 1}, true},
                                         EntryCase{{15, 1, 1, 1, 1}, true},
                                         EntryCase{{16, 1920, 1080, 60, 1}, false},
                                         EntryCase{{0, 0, 1080, 60, 1}, false},
                                         EntryCase{{0, 16385, 1080, 60, 1}, false},
                                         EntryCase{{0, 1920, 1080, 0, 1}, false},
                                         EntryCase{{0, 1920, 1080, 60, 0}, false},
                                         EntryCase{{0, 1920, 1080, 1, 2}, false},
                                         EntryCase{{0, 3840, 2160, 1000001, 1000}, false},
                                         EntryCase{{0, 3840, 2160, 1000000, 1000}, true},
                                         // The line rate h × n must stay below 2^32.
                                         EntryCase{{0, 16384, 16384, 262144, 262144}, false},
                                         EntryCase{{0, 16384, 16384, 262143, 262143}, true}));

TEST(BeginIdentityWrite, AlwaysGivesAnOddValueAboveThePublishedOne) {
  driver_protocol::SectionImage image{};
  const SectionBytes bytes(image.data(), image.size());
  const IdentityRecordRef record(bytes, 4);
  // The four pairs fit (old + 2) | 1. An even 6 becomes 9, and an odd 9, left by a write that was
  // not finished, becomes 11, so the value rises and stays odd in both cases.
  for (auto [old, next] : {std::pair{0u, 3u}, {3u, 5u}, {6u, 9u}, {9u, 11u}}) {
    record.sequence().store(old);
    EXPECT_EQ(BeginIdentityWrite(bytes, 4), next) << "from " << old;
    EXPECT_EQ(record.sequence().load(), next);
  }
}

TEST(MakeContainerId, XorsTheConnectorIntoTheTemplate) {
  const Guid zero = MakeContainerId(0);
  EXPECT_EQ(zero,
            (Guid{0x67453031, 0x7BA9, 0x4D45, {0x8F, 0x0B, 0x72, 0x1D, 0xB4, 0x61, 0x62, 0x42}}));
  EXPECT_EQ(MakeContainerId(1).data1, 0x67453030u);
  // The low byte 0x31 XOR 0x0F gives 0x3E. The connector reaches no other byte checked here, and
  // the last one stays 0x42.
  EXPECT_EQ(MakeContainerId(15).data1, 0x6745303Eu);
  EXPECT_EQ(MakeContainerId(15).data4[7], 0x42);
}

// A session section that a test fills, and a driver with its test framework.
class SessionClient : public testing::Test {
 protected:
  // The driver is constructed from the host, so the host can learn of the driver only after both
  // exist.
  void SetUp() override { host_.driver = &driver_; }

  void create_section(std::initializer_list<std::uint32_t> connectors) {
    std::vector<RequestedMonitor> list;
    for (auto c : connectors) list.push_back({c, {1920, 1080, 60, 1}});
    create_section_with(virtual_display::build_section_image(list));
  }
  // An ASSERT that fails in here ends this helper and not the calling test, which would then go on
  // without a view.
  void create_section_with(const driver_protocol::SectionImage& image) {
    auto sid = platform::current_user_sid();
    ASSERT_TRUE(sid.has_value());
    auto security =
        platform::SecurityDescriptor::from_sddl(virtual_display::session_section_sddl(*sid));
    ASSERT_TRUE(security.has_value());
    auto created =
        platform::NamedSection::create(name_, driver_protocol::kSessionSectionSize, *security);
    ASSERT_TRUE(created.has_value());
    auto view = created->section.map(platform::SectionAccess::ReadWrite,
                                     driver_protocol::kSessionSectionSize);
    ASSERT_TRUE(view.has_value());
    std::memcpy(view->bytes().data(), image.data(), image.size());
    // The section stays open for the whole test, because Windows drops a named section once its
    // last handle and view are gone.
    section_.emplace(std::move(created->section));
    view_.emplace(std::move(*view));
  }
  // Needs a mapped view, so a test must have created its section first. The bytes are the shared
  // memory itself, so reads see what the driver has just written.
  SectionBytes bytes() {
    return SectionBytes(view_->bytes().data(), driver_protocol::kSessionSectionSize);
  }
  std::uint32_t sequence(std::uint32_t connector) {
    return IdentityRecordRef(bytes(), connector).sequence().load();
  }
  void put_u32(std::size_t offset, std::uint32_t value) {
    std::memcpy(bytes().data() + offset, &value, 4);
  }

  NtStatus open_session() {
    // Goes straight to OpenSession with a made-up adapter handle and no device, so the log holds
    // nothing from device or adapter setup.
    DeviceState state{nullptr, reinterpret_cast<IddCxAdapter>(0x1)};
    return driver_.OpenSession(state);
  }
  std::vector<std::string> monitor_calls() {
    std::vector<std::string> calls;
    for (auto& entry : host_.log())
      if (entry.starts_with("monitor_") || entry.starts_with("delete_monitor"))
        calls.push_back(entry);
    return calls;
  }

  test::ObjectScope scope_;
  // Declared before the driver, which takes the name in its constructor.
  const std::string name_ = scope_.name("VornDriverSessionTest");
  TestHost host_;
  test::ManualClock clock_;
  Driver driver_{host_, clock_, name_};
  std::optional<platform::NamedSection> section_;
  std::optional<platform::SectionView> view_;
};

TEST_F(SessionClient, WithoutASectionCreatesNoMonitor) {
  EXPECT_EQ(open_session(), kStatusInvalidParameter);
  EXPECT_TRUE(host_.log().empty());
}

struct BadList {
  std::string_view label;
  std::size_t offset;
  std::uint32_t value;
};

void PrintTo(const BadList& c, std::ostream* out) { *out << c.label; }

class SessionClientRejects : public SessionClient, public testing::WithParamInterface<BadList> {};

TEST_P(SessionClientRejects, TheWholeListWithoutTouchingARecord) {
  create_section({0, 1, 2});
  // Breaks one field of a section that was valid until then, so the rejection has a single cause.
  put_u32(GetParam().offset, GetParam().value);
  EXPECT_EQ(open_session(), kStatusInvalidParameter);
  EXPECT_TRUE(host_.log().empty());
  // Sequences still at zero show that the whole list is checked before a record is marked pending.
  for (std::uint32_t c = 0; c < 16; ++c) EXPECT_EQ(sequence(c), 0u) << "connector " << c;
}

// Faults are placed in the second entry so that a valid first entry comes before them. Writing 0
// here repeats the connector of the first entry, and the height lies 8 bytes in, after the
// connector and the width.
constexpr std::size_t kSecondEntry = driver_protocol::kEntriesOffset + driver_protocol::kEntrySize;
INSTANTIATE_TEST_SUITE_P(Faults, SessionClientRejects,
                         testing::Values(BadList{"WrongMagic", 0, 0x564F4739},
                                         BadList{"Version7", 4, 7}, BadList{"Count0", 8, 0},
                                         BadList{"Count17", 8, 17},
                                         BadList{"DuplicateConnector", kSecondEntry, 0},
                                         BadList{"ConnectorOutOfRange", kSecondEntry, 16},
                                         BadList{"HeightTooLarge", kSecondEntry + 8, 16385}),
                         [](const auto& param_info) {
                           return std::string(param_info.param.label);
                         });

TEST_F(SessionClient, RejectsAModeThatOnlyTheProgramAccepts) {
  create_section_with(virtual_display::build_section_image(
      std::vector<RequestedMonitor>{{0, {1920, 16384, 262144, 262144}}}));
  EXPECT_EQ(open_session(), kStatusInvalidParameter);
  EXPECT_TRUE(host_.log().empty());
}

TEST_F(SessionClient, MarksEveryRecordPendingThenCreatesAndPublishesInListOrder) {
  create_section({5, 1});
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pending_at_create;
  // Runs inside the driver's create call and so captures the state of both records at that moment,
  // which the final values no longer show.
  host_.on_monitor_create = [&](std::uint32_t) {
    pending_at_create.push_back({sequence(5), sequence(1)});
  };
  EXPECT_EQ(open_session(), kStatusSuccess);

  EXPECT_EQ(monitor_calls(), (std::vector<std::string>{"monitor_create 5", "monitor_arrival 5",
                                                       "monitor_create 1", "monitor_arrival 1"}));
  // Both records are pending before the first monitor exists; the first is published before the
  // second.
  EXPECT_EQ(pending_at_create,
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 3}, {6, 3}}));
  EXPECT_EQ(sequence(5), 6u);
  EXPECT_EQ(sequence(1), 6u);
  const IdentityRecordRef record(bytes(), 5);
  EXPECT_EQ(record.adapter_luid_low().load(), 0xA100u);
  EXPECT_EQ(record.adapter_luid_high_bits().load(), 2u);
  EXPECT_EQ(record.target_id().load(), 205u);
  std::uint32_t target_at_16 = 0;
  // Reads the field by its raw position to pin the layout itself: records of 16 bytes start at
  // 336, so connector 1 begins at 352 and its target id lies at 364.
  std::memcpy(&target_at_16, bytes().data() + 336 + 16 + 12, 4);
  EXPECT_EQ(target_at_16, 201u);

  // The monitors carry their entries and an EDID-less description of type "other".
  ASSERT_EQ(host_.monitors.size(), 2u);
  EXPECT_EQ(host_.monitors[0]->state.entry, (VirtualDisplayEntry{5, 1920, 1080, 60, 1}));
  const MonitorInfo& info = host_.monitor_infos[0];
  EXPECT_EQ(info.monitor_type, 0xFFFFFFFFu);
  EXPECT_EQ(info.connector_index, 5u);
  EXPECT_EQ(info.description_type, 1u);
  EXPECT_TRUE(info.description.empty());
  EXPECT_EQ(info.container_id, MakeContainerId(5));
}

TEST_F(SessionClient, APublishedIdentityIsWhatTheProgramReads) {
  create_section({5, 1});
  ASSERT_EQ(open_session(), kStatusSuccess);
  auto identities = driver_protocol::read_driver_identities(name_);
  ASSERT_TRUE(identities.has_value()) << identities.error();
  // The identities come back in the order of the list, 5 before 1, and not sorted by connector.
  EXPECT_EQ(*identities, (std::vector<driver_protocol::DriverIdentity>{{5, 0xA100, 2, 205},
                                                                       {1, 0xA100, 2, 201}}));
}

TEST_F(SessionClient, ALaterAdapterRepublishesWithHigherSequences) {
  create_section({2});
  // Puts the record in the state an earlier session leaves behind. The new session moves it from 6
  // to 9 while pending and to 12 once published, so no earlier value is used again.
  IdentityRecordRef(bytes(), 2).sequence().store(6);
  std::uint32_t pending = 0;
  host_.on_monitor_create = [&](std::uint32_t) { pending = sequence(2); };
  EXPECT_EQ(open_session(), kStatusSuccess);
  EXPECT_EQ(pending, 9u);
  EXPECT_EQ(sequence(2), 12u);
}

TEST_F(SessionClient, AMonitorThatCannotBeCreatedStopsTheRestAndStaysPending) {
  create_section({0, 1, 2});
  host_.fail_monitor_create_for = 1;
  EXPECT_EQ(open_session(), static_cast<NtStatus>(0xC0000001));
  EXPECT_EQ(monitor_calls(), (std::vector<std::string>{"monitor_create 0", "monitor_arrival 0",
                                                       "monitor_create 1"}));
  // The first monitor was published before the failure and is kept, as the calls above contain no
  // delete for it.
  EXPECT_EQ(sequence(0), 6u);
  EXPECT_EQ(sequence(1), 3u);
  EXPECT_EQ(sequence(2), 3u);
}

TEST_F(SessionClient, AMonitorThatDoesNotArriveIsDeletedAndStaysPending) {
  create_section({0, 1});
  host_.fail_arrival_for = 0;
  EXPECT_EQ(open_session(), static_cast<NtStatus>(0xC0000002));
  EXPECT_EQ(monitor_calls(), (std::vector<std::string>{"monitor_create 0", "monitor_arrival 0",
                                                       "delete_monitor 0"}));
  // Connector 0 was created but never published, and connector 1 was marked pending up front but
  // its creation was not tried.
  EXPECT_EQ(sequence(0), 3u);
  EXPECT_EQ(sequence(1), 3u);
  ASSERT_EQ(host_.monitors.size(), 1u);
  EXPECT_TRUE(host_.monitors[0]->deleted);
}

}  // namespace
}  // namespace vorn::driver
