/*
 * Joins the three shader texts, table first, into one string built on the first call and shared
 * afterwards.
 */
#include "gpu_sampling/shader_texts.h"

namespace vorn::gpu_sampling {

const std::string& high_quality_program_text() {
  static const std::string text = [] {
    std::string joined(ewa_table_text());
    joined += '\n';
    joined += lanczos_ewa_text();
    joined += '\n';
    joined += defringe_text();
    return joined;
  }();
  return text;
}

}  // namespace vorn::gpu_sampling
