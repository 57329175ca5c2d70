#include "platform/named_section.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/object_scope.h"

namespace vorn::platform {
namespace {

constexpr std::size_t kSize = 592;

SecurityDescriptor owner_only() {
  auto sid = current_user_sid();
  EXPECT_TRUE(sid.has_value());
  auto descriptor = SecurityDescriptor::from_sddl("D:P(A;;GA;;;" + sid.value_or("") + ")");
  EXPECT_TRUE(descriptor.has_value()) << descriptor.error().to_display();
  return std::move(*descriptor);
}

class NamedSectionTest : public testing::Test {
 protected:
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
  EXPECT_EQ(view->bytes()[0], std::byte{42});
}

TEST_F(NamedSectionTest, ExistsExactlyWhileAHandleIsOpen) {
  EXPECT_EQ(NamedSection::open(name_, SectionAccess::Read).value(), std::nullopt);
  {
    auto created = NamedSection::create(name_, kSize, security_);
    ASSERT_TRUE(created.has_value());
    created->section.map(SectionAccess::ReadWrite, kSize)->bytes()[7] = std::byte{1};
    auto opened = NamedSection::open(name_, SectionAccess::ReadWrite);
    ASSERT_TRUE(opened.has_value() && opened->has_value());
  }
  EXPECT_EQ(NamedSection::open(name_, SectionAccess::Read).value(), std::nullopt);
  auto again = NamedSection::create(name_, kSize, security_);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->already_existed);
  EXPECT_EQ(again->section.map(SectionAccess::Read, kSize)->bytes()[7], std::byte{0});
}

TEST_F(NamedSectionTest, AReadHandleCannotMapForWriting) {
  auto created = NamedSection::create(name_, kSize, security_);
  ASSERT_TRUE(created.has_value());
  auto opened = NamedSection::open(name_, SectionAccess::Read);
  ASSERT_TRUE(opened.has_value() && opened->has_value());
  EXPECT_FALSE((*opened)->map(SectionAccess::ReadWrite, kSize).has_value());
}

TEST(SecurityDescriptor, RejectsMalformedSddl) {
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
