#include "platform/scoped_resource.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorn::platform {
namespace {

// Values 1 and up hold something; every close is recorded.
std::vector<int> closed;

struct CountedTraits {
  using Value = int;
  static int empty() noexcept { return 0; }
  static bool holds(int value) noexcept { return value > 0; }
  static void close(int value) noexcept { closed.push_back(value); }
};

using Counted = ScopedResource<CountedTraits>;

TEST(ScopedResourceTest, EachHeldValueIsClosedOnceByItsLastOwner) {
  closed.clear();
  {
    Counted first(1);
    Counted second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), 1);
    Counted third(2);
    third = std::move(second);  // closes 2, takes 1
    EXPECT_EQ(closed, std::vector<int>{2});
    third.reset(3);  // closes 1
    EXPECT_EQ(closed, (std::vector<int>{2, 1}));
    Counted none(0);
    Counted invalid(-1);
    EXPECT_FALSE(none);
    EXPECT_FALSE(invalid);
  }
  // 3 at the end of its owner's scope; the empty and invalid values are never closed.
  EXPECT_EQ(closed, (std::vector<int>{2, 1, 3}));
}

TEST(ScopedResourceTest, ReleaseHandsTheValueOverWithoutClosingIt) {
  closed.clear();
  int handed = 0;
  {
    Counted owner(7);
    handed = owner.release();
    EXPECT_FALSE(owner);
    EXPECT_EQ(owner.get(), 0);
  }
  EXPECT_EQ(handed, 7);
  EXPECT_TRUE(closed.empty());
}

}  // namespace
}  // namespace vorn::platform
