/*
 * Creates, opens and maps named shared memory and checks when its contents and its name live and
 * die. A test creates or opens a section by name, maps a view from the handle and compares bytes
 * seen through separate handles. Opening has a two-level result: an error, or success that holds
 * either a section or nothing when the name is absent. Since a name lasts as long as some handle
 * to it, the scopes and resets in the tests are part of what they check. Two plain tests cover the
 * security descriptor and the user's SID that creation relies on.
 */
#include "platform/named_section.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <optional>

#include "support/object_scope.h"

namespace vorn::platform {
namespace {

// Views are mapped at this size, so the byte offsets used below, the highest being 100 to 103,
// must stay under it.
constexpr std::size_t kSize = 592;

// The SDDL text is a protected access list (D:P), which inherits nothing, with one entry that
// allows (A) generic all access (GA) to the current user's SID. No other account is granted
// anything.
SecurityDescriptor owner_only() {
  auto sid = current_user_sid();
  EXPECT_TRUE(sid.has_value());
  auto descriptor = SecurityDescriptor::from_sddl("D:P(A;;GA;;;" + sid.value_or("") + ")");
  EXPECT_TRUE(descriptor.has_value()) << descriptor.error().to_display();
  return std::move(*descriptor);
}

class NamedSectionTest : public testing::Test {
 protected:
  // Must be declared before name_, whose initializer calls it: members are initialized in order of
  // declaration.
  test::ObjectScope scope_;
  const std::string name_ = scope_.name("VornSectionTest");
  const SecurityDescriptor security_ = owner_only();
};

TEST_F(NamedSectionTest, IsSharedBetweenHandlesAndStartsZeroed) {
  auto created = NamedSection::create(name_, kSize, security_);
  ASSERT_TRUE(created.has_value()) << created.error().to_display();
  EXPECT_FALSE(created->already_existed);
  auto writer = created->section.map(SectionAccess::ReadWrite, kSize);
  ASSERT_TRUE(writer.has_value());
  for (std::byte b : writer->bytes()) ASSERT_EQ(b, std::byte{0});
  std::memcpy(writer->bytes().data() + 100, "vorn", 4);

  auto opened = NamedSection::open(name_, SectionAccess::Read);
  // The outer check means the open did not fail, the inner one that the name was found; both are
  // needed before the double dereference below.
  ASSERT_TRUE(opened.has_value() && opened->has_value());
  auto reader = (*opened)->map(SectionAccess::Read, kSize);
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(std::memcmp(reader->bytes().data() + 100, "vorn", 4), 0);
}

TEST_F(NamedSectionTest, ASecondCreateOpensTheExistingSectionUntouched) {
  auto first = NamedSection::create(name_, kSize, security_);
  ASSERT_TRUE(first.has_value());
  auto view = first->section.map(SectionAccess::ReadWrite, kSize);
  ASSERT_TRUE(view.has_value());
  view->bytes()[0] = std::byte{42};

  auto second = NamedSection::create(name_, kSize, security_);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->already_existed);
  // Read through the first view: had the second create cleared or replaced the contents, 42 would
  // be gone.
  EXPECT_EQ(view->bytes()[0], std::byte{42});
}

TEST_F(NamedSectionTest, ExistsExactlyWhileAHandleIsOpen) {
  // A missing name must be a success without a section; an error would make value() throw.
  EXPECT_EQ(NamedSection::open(name_, SectionAccess::Read).value(), std::nullopt);
  {
    auto created = NamedSection::create(name_, kSize, security_);
    ASSERT_TRUE(created.has_value());
    // The view is a temporary that ends with this statement, so afterwards just the handles in
    // this block hold the section. Leaving the block closes them, which is what the next open
    // depends on.
    created->section.map(SectionAccess::ReadWrite, kSize)->bytes()[7] = std::byte{1};
    auto opened = NamedSection::open(name_, SectionAccess::ReadWrite);
    ASSERT_TRUE(opened.has_value() && opened->has_value());
  }
  EXPECT_EQ(NamedSection::open(name_, SectionAccess::Read).value(), std::nullopt);
  auto again = NamedSection::create(name_, kSize, security_);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->already_existed);
  // Byte 7 was set to 1 in the earlier section, so 0 here shows that the new one did not take over
  // old memory.
  EXPECT_EQ(again->section.map(SectionAccess::Read, kSize)->bytes()[7], std::byte{0});
}

TEST_F(NamedSectionTest, AReadHandleCannotMapForWriting) {
  auto created = NamedSection::create(name_, kSize, security_);
  ASSERT_TRUE(created.has_value());
  auto opened = NamedSection::open(name_, SectionAccess::Read);
  ASSERT_TRUE(opened.has_value() && opened->has_value());
  EXPECT_FALSE((*opened)->map(SectionAccess::ReadWrite, kSize).has_value());
}

// A reader's view is the section's memory: a write shows in it at once, and a section made
// anew under the same name is read as it is now, not as the one before it was.
TEST_F(NamedSectionTest, AReadViewShowsWritesAtOnceAndASectionMadeAnewAsItIs) {
  // Handles and views end with each pass, so the second pass creates the name afresh. Its zero
  // check would see the 1 written by the first pass if the reader got stale contents.
  for (const std::byte written : {std::byte{1}, std::byte{2}}) {
    auto created = NamedSection::create(name_, kSize, security_);
    ASSERT_TRUE(created.has_value());
    EXPECT_FALSE(created->already_existed);
    auto writer = created->section.map(SectionAccess::ReadWrite, kSize);
    ASSERT_TRUE(writer.has_value());
    auto opened = NamedSection::open(name_, SectionAccess::Read);
    ASSERT_TRUE(opened.has_value() && opened->has_value());
    auto reader = (*opened)->map(SectionAccess::Read, kSize);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(reader->bytes()[9], std::byte{0});
    writer->bytes()[9] = written;
    EXPECT_EQ(reader->bytes()[9], written);
  }
}

// The last handle's close and another open racing: the open either gets the section, which then
// lives on in its handle, or finds it gone; neither waits for the other for ever.
TEST_F(NamedSectionTest, TheLastCloseAndAnOpenRacingLeaveAWholeSectionOrNone) {
  for (int round = 0; round < 100; ++round) {
    auto created = NamedSection::create(name_, kSize, security_);
    ASSERT_TRUE(created.has_value());
    // Held in an optional so that another thread can close the handle at a chosen moment by
    // resetting it.
    std::optional<NamedSection> last(std::move(created->section));
    auto closing = std::async(std::launch::async, [&] { last.reset(); });
    auto opening = std::async(std::launch::async,
                              [&] { return NamedSection::open(name_, SectionAccess::Read); });
    // A bounded wait turns a deadlock between close and open into a failed assertion.
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(opening.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto opened = opening.get();
    ASSERT_TRUE(opened.has_value()) << opened.error().to_display();
    const bool got = opened->has_value();
    // By now the closing thread is done, so the name can exist through the raced handle alone. A
    // second open must therefore agree with the first: found if it got the section, absent if it
    // did not.
    auto again = NamedSection::open(name_, SectionAccess::Read);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->has_value(), got) << "round " << round;
    // Both handles have to go before the last open, and before the next round, which uses the same
    // name.
    again->reset();
    opened->reset();
    EXPECT_EQ(NamedSection::open(name_, SectionAccess::Read).value(), std::nullopt);
  }
}

TEST(SecurityDescriptor, RejectsMalformedSddl) {
  // The same text as in owner_only, cut off before the SID and the closing bracket.
  EXPECT_FALSE(SecurityDescriptor::from_sddl("D:P(A;;GA;;;").has_value());
  EXPECT_FALSE(SecurityDescriptor::from_sddl("not sddl").has_value());
}

TEST(SecurityDescriptor, TheUserSidIsASid) {
  auto sid = current_user_sid();
  ASSERT_TRUE(sid.has_value()) << sid.error().to_display();
  EXPECT_TRUE(sid->starts_with("S-1-")) << *sid;
}

}  // namespace
}  // namespace vorn::platform
