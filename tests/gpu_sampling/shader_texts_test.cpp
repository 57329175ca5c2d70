/*
 * Pins the EWA weight table and the shader texts that go with it. The table is checked both as C++
 * values and as digits in the shader text, so a change to one alone is noticed.
 */
#include "gpu_sampling/shader_texts.h"

#include <gtest/gtest.h>

#include "gpu_sampling/ewa_table.h"

namespace vorn::gpu_sampling {
namespace {

TEST(EwaTable, HoldsTheKernelValuesAtTheSpotsThatPinIt) {
  EXPECT_EQ(ewa_lut(0), 1.0f);
  EXPECT_FLOAT_EQ(ewa_lut(1), 0.999649524689f);
  // The last entry sits at the support radius, deep in the window's tail.
  EXPECT_NEAR(ewa_lut(255), -0.000251143355854f, 2e-9f);
  EXPECT_FLOAT_EQ(kEwaRadius, 3.65387701988f);
  EXPECT_FLOAT_EQ(kEwaFirst, 1.07883012295f);
}

TEST(EwaTable, TheProgramTextCarriesTheSameValues) {
  const std::string_view text = ewa_table_text();
  EXPECT_NE(text.find("static const float EWA_LUT[256]"), std::string_view::npos);
  EXPECT_NE(text.find("{\n    1.0, 0.9996495246887207, 0.9985985159873962,"),
            std::string_view::npos);
  // This digit string differs from the -0.000251143355854 expected for entry 255 above by about
  // 1.7e-9, which is why that check allows 2e-9.
  EXPECT_NE(text.find(", -0.00025114501477219164\n};"), std::string_view::npos);
}

TEST(ShaderTexts, TheHighQualityProgramJoinsItsThreeTextsByLineFeeds) {
  const std::string expected = std::string(ewa_table_text()) + "\n" +
                               std::string(lanczos_ewa_text()) + "\n" +
                               std::string(defringe_text());
  EXPECT_EQ(high_quality_program_text(), expected);
  // The return type and the bracket make the search match a definition, not a mere mention of the
  // name.
  for (std::string_view entry : kHighQualityEntryPoints) {
    EXPECT_NE(high_quality_program_text().find(std::string("float4 ") + std::string(entry) + "("),
              std::string::npos)
        << entry;
  }
  EXPECT_NE(sampling_program_text().find("VertexOutput vertex_main("), std::string_view::npos);
  EXPECT_NE(sampling_program_text().find("float4 pixel_main("), std::string_view::npos);
}

}  // namespace
}  // namespace vorn::gpu_sampling
