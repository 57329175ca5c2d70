// The AVX-512 kernel: sixteen columns at a time. Compiled for AVX-512F and only chosen on a
// processor that has it.

#include "gpu_sampling/defringe_kernels.h"
#include "gpu_sampling/exact_area_kernels.h"
#include "gpu_sampling/exact_area_planar.h"
#include "gpu_sampling/lanczos.h"
#include "gpu_sampling/simd16.h"

namespace vorn::gpu_sampling::exact_area {

// The Lanczos passes take the AVX2 forms: every processor with AVX-512F has AVX2.
const Kernel kAvx512Kernel{"avx512",
                           planar::filter<Simd16>,
                           combine_row<Simd16>,
                           defringe::texel_values<Simd16>,
                           defringe::draw_lanes<Simd16>,
                           lanczos::draw_horizontal_avx2,
                           lanczos::draw_vertical_avx2};

}  // namespace vorn::gpu_sampling::exact_area
