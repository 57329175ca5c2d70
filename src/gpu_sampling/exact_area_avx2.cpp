// The AVX2 kernel: eight columns at a time. Compiled for AVX2 and FMA and only chosen on a
// processor that has both.

#include "gpu_sampling/defringe_kernels.h"
#include "gpu_sampling/exact_area_kernels.h"
#include "gpu_sampling/exact_area_planar.h"
#include "gpu_sampling/lanczos.h"
#include "gpu_sampling/simd8.h"

namespace vorn::gpu_sampling::exact_area {

const Kernel kAvx2Kernel{"avx2",
                         planar::filter<Simd8>,
                         combine_row<Simd8>,
                         defringe::texel_values<Simd8>,
                         defringe::draw_lanes<Simd8>,
                         lanczos::draw_horizontal_avx2,
                         lanczos::draw_vertical_avx2};

}  // namespace vorn::gpu_sampling::exact_area
