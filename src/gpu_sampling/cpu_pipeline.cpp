/*
 * Plans a render, draws its passes in plan order between the source, the target and two
 * intermediates, and hands the rows of each region to the pool. Tap tables move from the list of
 * the last render to that of the current one, so repeated geometry is not computed again.
 */
#include "gpu_sampling/cpu_pipeline.h"

#include <algorithm>
#include <utility>

namespace vorn::gpu_sampling {

const RenderPlan& CpuSamplingPipeline::render_regions(ConstBgra8View source, Bgra8View target,
                                                      const std::optional<RegionList>& regions) {
  plan_ = plan_render_regions(high_performance_, key_, source.size, target.size, regions);
  if (plan_.rebuild_intermediates) {
    // A has the source's size. B has the target's width but the source's height, because the
    // horizontal pass resizes only the width. An unneeded intermediate is replaced by an empty
    // one.
    intermediate_a_ = plan_.needs_a ? Bgra8Image(source.size) : Bgra8Image();
    intermediate_b_ =
        plan_.needs_b ? Rgba32fImage({target.size.width, source.size.height}) : Rgba32fImage();
  }
  drawn_taps_.clear();
  for (const Pass& pass : plan_.passes) draw(pass, source, target);
  // Entries this render did not use stay behind in the old list, which the next render clears, so
  // the cache holds one render's geometry at a time.
  std::swap(kept_taps_, drawn_taps_);
  return plan_;
}

// The reference points into drawn_taps_, which the next call may reallocate, so it must be used up
// before then.
const PassTaps& CpuSamplingPipeline::taps_for(Program program, const ScaleParameters& scale,
                                              const Region& scissor, std::int32_t input_width) {
  const auto kept = std::find_if(kept_taps_.begin(), kept_taps_.end(), [&](const KeptTaps& k) {
    return k.program == program && k.scale == scale && k.scissor == scissor &&
           k.input_width == input_width;
  });
  if (kept != kept_taps_.end()) {
    drawn_taps_.push_back(std::move(*kept));
    kept_taps_.erase(kept);
  } else {
    drawn_taps_.push_back({program, scale, scissor, input_width,
                           make_pass_taps(program, scale, scissor, input_width)});
  }
  return drawn_taps_.back().taps;
}

void CpuSamplingPipeline::draw(const Pass& pass, ConstBgra8View source, Bgra8View target) {
  PassInput input;
  switch (pass.input) {
    case Surface::Source: input.bgra8 = source; break;
    case Surface::IntermediateA: input.bgra8 = intermediate_a_.view(); break;
    case Surface::IntermediateB: input.rgba32f = &intermediate_b_; break;
    case Surface::Target: break;  // never read
  }
  PassOutput output;
  switch (pass.output) {
    case Surface::Target: output.bgra8 = target; break;
    case Surface::IntermediateA: output.bgra8 = intermediate_a_.view(); break;
    case Surface::IntermediateB: output.rgba32f = &intermediate_b_; break;
    case Surface::Source: break;  // never written
  }
  const ScaleParameters scale{
      static_cast<float>(source.size.width), static_cast<float>(source.size.height),
      static_cast<float>(target.size.width), static_cast<float>(target.size.height)};
  for (const Region& scissor : pass.regions) {
    const PassTaps& taps = taps_for(pass.program, scale, scissor, input.bgra8.size.width);
    const CpuPass cpu_pass(pass.program, input, output, scale, scissor, taps);
    // The pool's ranges count from 0, so scissor.top is added to get target rows.
    pool_.run(scissor.bottom - scissor.top, [&](std::int32_t begin, std::int32_t end) {
      cpu_pass.run_rows(scissor.top + begin, scissor.top + end);
    });
  }
}

}  // namespace vorn::gpu_sampling
