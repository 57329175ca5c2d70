// mirror_reference: what a mirror group should show, drawn outside the renderer, for the
// whole-program cases of the simulated machine.
//
//   mirror_reference render <source-monitor> <target-display-id> <expected.png>
//       the CPU sampling pipeline run once over the source monitor's screenshot, into the
//       size of the target display, in the sampling mode the probe picks (a plan's groups set
//       none), written as vorn_simctl writes screenshots
//   mirror_reference pixels <file.png> <out.rgb>
//       the PNG's pixels, 8-bit RGB rows without padding, for byte-wise comparison

#include <png.h>

#include <cstdio>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "display/display.h"
#include "gpu_sampling/cpu_pipeline.h"
#include "gpu_sampling/gpu_probe.h"
#include "gpu_sampling/row_pool.h"
#include "sim/display_surface.h"

namespace {

using namespace vorn;

constexpr char kUsage[] =
    "usage:\n"
    "  mirror_reference render <source-monitor> <target-display-id> <expected.png>\n"
    "  mirror_reference pixels <file.png> <out.rgb>\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "mirror_reference: %s\n", message.c_str());
  return 1;
}

int render(std::string_view source_monitor, std::string_view target_id, const char* out) {
  auto displays = display::read_displays(false);
  if (!displays) return fail("cannot read the displays: " + displays.error().to_display());
  auto target = display::resolve_physical_display(*displays, target_id);
  if (!target) return fail(target.error());
  auto source = sim::screenshot(source_monitor, core::steady_clock());
  if (!source) return fail(source.error());

  const display::Rect& rect = target->rect;
  sim::Image expected(rect.right - rect.left, rect.bottom - rect.top);
  gpu_sampling::RowPool pool(gpu_sampling::RowPool::hardware_threads());
  gpu_sampling::CpuSamplingPipeline pipeline(gpu_sampling::probe_high_performance_sampling(), pool);
  pipeline.render_regions(
      {source->bgra.data(), {source->width, source->height}, source->stride()},
      {expected.bgra.data(), {expected.width, expected.height}, expected.stride()}, std::nullopt);
  if (auto written = sim::write_png(out, expected); !written) return fail(written.error());
  return 0;
}

// The rows of an 8-bit RGB PNG, as sim::write_png writes them.
std::expected<std::vector<std::uint8_t>, std::string> read_rgb(const char* path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path))
    return std::unexpected(std::string(path) + ": " + image.message);
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rows(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rows.data(), 0, nullptr))
    return std::unexpected(std::string(path) + ": " + image.message);
  return rows;
}

int pixels(const char* png, const char* out) {
  auto rows = read_rgb(png);
  if (!rows) return fail(rows.error());
  std::FILE* file = std::fopen(out, "wb");
  if (!file) return fail(std::string("cannot write ") + out);
  const bool written = std::fwrite(rows->data(), 1, rows->size(), file) == rows->size();
  if (std::fclose(file) != 0 || !written) return fail(std::string("cannot write ") + out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "render") return render(args[1], args[2], argv[4]);
  if (args.size() == 3 && args[0] == "pixels") return pixels(argv[2], argv[3]);
  std::fputs(kUsage, stderr);
  return 2;
}
