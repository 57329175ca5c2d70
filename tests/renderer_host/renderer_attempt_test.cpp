/*
 * Checks that the suffix for an incomplete cleanup is a fixed lead-in followed by the cause,
 * unchanged.
 */
#include "renderer_host/renderer_attempt.h"

#include <gtest/gtest.h>

namespace vorn::renderer_host {
namespace {

TEST(RendererCleanup, SuffixNamesTheFailedCleanup) {
  EXPECT_EQ(cleanup_incomplete_suffix("renderer join failed"),
            "; cleanup was incomplete: renderer join failed");
}

}  // namespace
}  // namespace vorn::renderer_host
