// Runs the HLSL programs, compiled to SPIR-V by glslang, through Vulkan on Mesa's software
// device (lavapipe) with the same render plan as the pipeline, and compares the images with
// the CPU reference. The GPU quantises bilinear weights and computes sin, sqrt and division
// with its own precision, so the images may differ by up to 2 levels of 255 (on lavapipe they
// differ by at most 1).

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "gpu_sampling/cpu_pipeline.h"
#include "gpu_sampling/cpu_programs.h"
#include "test_images.h"

namespace vorn::gpu_sampling {
namespace {

using testing::make_image;
using testing::render_reference;
using testing::Rgb;

// A Vulkan structure with its type set and every other member zero.
template <class T>
T make(VkStructureType type) {
  // The empty braces zero the whole structure, which leaves pNext null and the flags 0. The code
  // below sets only the members that differ from that.
  T value{};
  value.sType = type;
  return value;
}

// Throws on everything but VK_SUCCESS, so positive status codes such as VK_INCOMPLETE count as
// failures too. A call that may return one has to be tested by hand.
void check(VkResult result, const char* what) {
  if (result != VK_SUCCESS)
    throw std::runtime_error(std::string(what) + " failed: " + std::to_string(result));
}

// A file that cannot be opened reads as empty and ends in the same error as a damaged one. SPIR-V
// consists of 32-bit words, hence the test for a multiple of 4, and the copy into a word vector
// gives the alignment that pCode needs.
std::vector<std::uint32_t> read_spirv(const std::string& name) {
  std::ifstream file(std::string(VORN_SPIRV_DIR) + "/" + name + ".spv", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.empty() || bytes.size() % 4 != 0) throw std::runtime_error("bad SPIR-V " + name);
  std::vector<std::uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  return words;
}

// One image with its memory and view, always in the general layout.
struct GpuImage {
  // A null handle marks a slot that was never filled; render_on_gpu relies on this when it cleans
  // up.
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  // Selects the render pass and the pipeline when the image is drawn into.
  VkFormat format = VK_FORMAT_UNDEFINED;
  // Sets the extent of copies, the framebuffer and the viewport.
  Size size;
};

// A host-visible buffer that stays mapped from its creation until its memory is freed, so callers
// can read and write through `mapped` directly.
struct Buffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  void* mapped = nullptr;
};

// Owns the device and everything that can be reused between draws. Shader modules, render passes
// and pipelines are made on first use and kept until the destructor. Each piece of work is
// submitted and waited for at once, so temporary objects can be destroyed right after it. Images
// belong to the caller, who must destroy them before the device goes.
class VulkanDevice {
 public:
  VulkanDevice() {
    // Only Mesa's software device: no other driver is asked to start.
    setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    auto app = make<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.apiVersion = VK_API_VERSION_1_0;
    auto instance_info = make<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    instance_info.pApplicationInfo = &app;
    check(vkCreateInstance(&instance_info, nullptr, &instance_), "vkCreateInstance");
    // Asks for one device only. With several present the call fills in the first and returns
    // VK_INCOMPLETE, which is fine here.
    std::uint32_t count = 1;
    VkResult r = vkEnumeratePhysicalDevices(instance_, &count, &physical_);
    if ((r != VK_SUCCESS && r != VK_INCOMPLETE) || count == 0)
      throw std::runtime_error("no Vulkan device");
    // The first call only fetches the number of families, and the second fills an array of that
    // size.
    std::uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &families, nullptr);
    std::vector<VkQueueFamilyProperties> props(families);
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &families, props.data());
    // Takes the first family with graphics support. Such a queue can also do transfers, so a
    // single queue serves draws and copies alike.
    for (std::uint32_t i = 0; i < families; ++i) {
      if (props[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
        family_ = i;
        break;
      }
    }
    const float priority = 1.0f;
    auto queue_info = make<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queue_info.queueFamilyIndex = family_;
    queue_info.queueCount = 1;
    queue_info.pQueuePriorities = &priority;
    auto device_info = make<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    device_info.queueCreateInfoCount = 1;
    device_info.pQueueCreateInfos = &queue_info;
    check(vkCreateDevice(physical_, &device_info, nullptr, &device_), "vkCreateDevice");
    vkGetDeviceQueue(device_, family_, 0, &queue_);
    auto pool_info = make<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    pool_info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool_info.queueFamilyIndex = family_;
    check(vkCreateCommandPool(device_, &pool_info, nullptr, &pool_), "vkCreateCommandPool");
    // Has to come after device creation, since all it makes are children of device_.
    create_layouts();
  }

  // Children go before their parents: everything made from the device first, then the device, then
  // the instance. Destroying the command and descriptor pools also frees whatever was allocated
  // from them.
  ~VulkanDevice() {
    vkDeviceWaitIdle(device_);
    for (auto& [key, pipeline] : pipelines_) vkDestroyPipeline(device_, pipeline, nullptr);
    for (auto& [format, pass] : render_passes_) vkDestroyRenderPass(device_, pass, nullptr);
    for (auto& [name, module] : modules_) vkDestroyShaderModule(device_, module, nullptr);
    vkDestroyPipelineLayout(device_, pipeline_layout_, nullptr);
    vkDestroyDescriptorSetLayout(device_, set_layout_, nullptr);
    vkDestroyDescriptorPool(device_, descriptor_pool_, nullptr);
    vkDestroySampler(device_, sampler_, nullptr);
    vkDestroyCommandPool(device_, pool_, nullptr);
    vkDestroyDevice(device_, nullptr);
    vkDestroyInstance(instance_, nullptr);
  }

  std::string device_name() const {
    VkPhysicalDeviceProperties p{};
    vkGetPhysicalDeviceProperties(physical_, &p);
    return p.deviceName;
  }

  // Creates the image, binds memory to it, makes the view and moves it to the general layout, in
  // that order, because a view needs an image that already has memory.
  GpuImage create_image(Size size, VkFormat format) {
    GpuImage img;
    img.format = format;
    img.size = size;
    auto info = make<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height),
                   1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // All four uses are allowed, so the same function serves the source, the intermediates and the
    // target.
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                 VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    check(vkCreateImage(device_, &info, nullptr, &img.image), "vkCreateImage");
    VkMemoryRequirements req{};
    vkGetImageMemoryRequirements(device_, img.image, &req);
    // No memory property is asked for, as the host never maps an image; pixels travel through
    // staging buffers.
    img.memory = allocate(req, 0);
    check(vkBindImageMemory(device_, img.image, img.memory, 0), "vkBindImageMemory");
    auto view = make<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    view.image = img.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    check(vkCreateImageView(device_, &view, nullptr, &img.view), "vkCreateImageView");
    // A new image has an undefined layout. This one transition is enough for its whole life,
    // because copies, sampling and render passes all use the general layout.
    submit([&](VkCommandBuffer cb) { barrier(cb, img.image, VK_IMAGE_LAYOUT_UNDEFINED); });
    return img;
  }

  // The view goes before its image, and the image before the memory it is bound to. Resetting the
  // struct turns the handles back to null.
  void destroy(GpuImage& img) {
    vkDeviceWaitIdle(device_);
    vkDestroyImageView(device_, img.view, nullptr);
    vkDestroyImage(device_, img.image, nullptr);
    vkFreeMemory(device_, img.memory, nullptr);
    img = {};
  }

  // The copy covers img.size while the buffer is sized from `pixels`, so both must have the same
  // dimensions and the image four bytes per pixel.
  void upload(const GpuImage& img, const Bgra8Image& pixels) {
    Buffer staging = create_buffer(pixels.bytes().size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    std::memcpy(staging.mapped, pixels.bytes().data(), pixels.bytes().size());
    submit([&](VkCommandBuffer cb) {
      const VkBufferImageCopy region = copy_region(img.size);
      vkCmdCopyBufferToImage(cb, staging.buffer, img.image, VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    });
    // submit has already waited for the copy, so the device no longer uses the buffer.
    destroy(staging);
  }

  // Has the same four-bytes-per-pixel condition as upload: the float intermediate needs 16 bytes
  // per pixel and would not fit this buffer.
  Bgra8Image download(const GpuImage& img) {
    Bgra8Image pixels(img.size);
    Buffer staging = create_buffer(pixels.bytes().size(), VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    submit([&](VkCommandBuffer cb) {
      const VkBufferImageCopy region = copy_region(img.size);
      vkCmdCopyImageToBuffer(cb, img.image, VK_IMAGE_LAYOUT_GENERAL, staging.buffer, 1, &region);
    });
    // The mapping is read only after submit has returned, when the copy has finished.
    std::memcpy(pixels.bytes().data(), staging.mapped, pixels.bytes().size());
    destroy(staging);
    return pixels;
  }

  // One pass: `fragment` from `input` into `output`, one scissored full-screen triangle per
  // region, with ScaleParameters in the uniform buffer.
  void draw(const std::string& fragment, const GpuImage& input, const GpuImage& output,
            const ScaleParameters& scale, const RegionList& regions) {
    Buffer parameters = create_buffer(sizeof scale, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    std::memcpy(parameters.mapped, &scale, sizeof scale);
    VkDescriptorSet set = VK_NULL_HANDLE;
    auto alloc = make<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    alloc.descriptorPool = descriptor_pool_;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &set_layout_;
    // Each draw takes one set from the pool and gives it back at the end, so the pool's limit of
    // four is not used up by a long plan.
    check(vkAllocateDescriptorSets(device_, &alloc, &set), "vkAllocateDescriptorSets");
    const VkDescriptorBufferInfo buffer_info{parameters.buffer, 0, sizeof scale};
    // Image and sampler are separate descriptors, as in HLSL. Each leaves the other's handle null,
    // since the descriptor type decides which fields are read.
    const VkDescriptorImageInfo image_info{VK_NULL_HANDLE, input.view, VK_IMAGE_LAYOUT_GENERAL};
    const VkDescriptorImageInfo sampler_info{sampler_, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL};
    VkWriteDescriptorSet writes[3]{};
    for (auto& w : writes) {
      w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
      w.dstSet = set;
      w.descriptorCount = 1;
    }
    // The binding numbers and types here must agree with the set layout from create_layouts and
    // with the bindings in the compiled programs.
    writes[0].dstBinding = 0;
    writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    writes[0].pBufferInfo = &buffer_info;
    writes[1].dstBinding = 1;
    writes[1].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    writes[1].pImageInfo = &image_info;
    writes[2].dstBinding = 2;
    writes[2].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
    writes[2].pImageInfo = &sampler_info;
    vkUpdateDescriptorSets(device_, 3, writes, 0, nullptr);

    // The framebuffer and the cached pipeline both use the pass for this output format, which
    // keeps them compatible.
    const VkRenderPass pass = render_pass(output.format);
    auto fb_info = make<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    fb_info.renderPass = pass;
    fb_info.attachmentCount = 1;
    fb_info.pAttachments = &output.view;
    fb_info.width = static_cast<std::uint32_t>(output.size.width);
    fb_info.height = static_cast<std::uint32_t>(output.size.height);
    fb_info.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    check(vkCreateFramebuffer(device_, &fb_info, nullptr, &framebuffer), "vkCreateFramebuffer");

    submit([&](VkCommandBuffer cb) {
      auto begin = make<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
      begin.renderPass = pass;
      begin.framebuffer = framebuffer;
      // The render area is the whole output. What limits the drawing is the scissor, and the load
      // operation keeps the pixels outside it.
      begin.renderArea = {{0, 0}, {fb_info.width, fb_info.height}};
      vkCmdBeginRenderPass(cb, &begin, VK_SUBPASS_CONTENTS_INLINE);
      // On first use this builds the pipeline in the middle of recording. That is allowed, because
      // creating objects adds nothing to the command buffer.
      vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline(fragment, output.format));
      vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_layout_, 0, 1, &set, 0,
                              nullptr);
      // The viewport spans the whole output for every region, so a pixel gets the same position
      // and uv whether it is drawn in a small region or in a full frame.
      const VkViewport viewport{
          0, 0, static_cast<float>(output.size.width), static_cast<float>(output.size.height),
          0, 1};
      vkCmdSetViewport(cb, 0, 1, &viewport);
      for (const Region& r : regions) {
        // Turns corners into offset and extent: (5, 5)-(15, 15) becomes offset (5, 5) with extent
        // 10 x 10. The regions must lie at non-negative positions and have right >= left and
        // bottom >= top, otherwise the unsigned extent wraps to a huge number.
        const VkRect2D scissor{{r.left, r.top},
                               {static_cast<std::uint32_t>(r.right - r.left),
                                static_cast<std::uint32_t>(r.bottom - r.top)}};
        vkCmdSetScissor(cb, 0, 1, &scissor);
        // Three vertices without a vertex buffer; the vertex program works out the corners from
        // the vertex index.
        vkCmdDraw(cb, 3, 1, 0, 0);
      }
      vkCmdEndRenderPass(cb);
    });
    // The framebuffer, the set and the buffer were all used by the commands above, and may go only
    // because submit waited for them.
    vkDestroyFramebuffer(device_, framebuffer, nullptr);
    check(vkFreeDescriptorSets(device_, descriptor_pool_, 1, &set), "vkFreeDescriptorSets");
    destroy(parameters);
  }

 private:
  // Builds the objects shared by all pipelines. The set layout comes before the pipeline layout,
  // which refers to it.
  void create_layouts() {
    auto sampler = make<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    sampler.magFilter = VK_FILTER_LINEAR;
    sampler.minFilter = VK_FILTER_LINEAR;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    // Clamping makes a bilinear sample near the border repeat the edge texel instead of mixing in
    // the opposite side.
    sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.maxLod = VK_LOD_CLAMP_NONE;
    check(vkCreateSampler(device_, &sampler, nullptr, &sampler_), "vkCreateSampler");

    VkDescriptorSetLayoutBinding bindings[3]{};
    const VkDescriptorType types[3] = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
                                       VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
                                       VK_DESCRIPTOR_TYPE_SAMPLER};
    // The index is both the binding number and the position in `types`, so the order of that array
    // fixes the numbering draw writes to.
    for (std::uint32_t i = 0; i < 3; ++i) {
      bindings[i].binding = i;
      bindings[i].descriptorType = types[i];
      bindings[i].descriptorCount = 1;
      // Only the fragment stage may read these resources; a vertex program that used the constants
      // would need its own stage bit here.
      bindings[i].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    auto layout =
        make<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    layout.bindingCount = 3;
    layout.pBindings = bindings;
    check(vkCreateDescriptorSetLayout(device_, &layout, nullptr, &set_layout_),
          "vkCreateDescriptorSetLayout");
    auto pipeline_layout =
        make<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    pipeline_layout.setLayoutCount = 1;
    pipeline_layout.pSetLayouts = &set_layout_;
    check(vkCreatePipelineLayout(device_, &pipeline_layout, nullptr, &pipeline_layout_),
          "vkCreatePipelineLayout");
    // Four descriptors of each type match the limit of four sets, as every set takes one of each.
    const VkDescriptorPoolSize sizes[3] = {{types[0], 4}, {types[1], 4}, {types[2], 4}};
    auto pool = make<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    // Without this flag sets could not be returned one by one, as draw does.
    pool.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    pool.maxSets = 4;
    pool.poolSizeCount = 3;
    pool.pPoolSizes = sizes;
    check(vkCreateDescriptorPool(device_, &pool, nullptr, &descriptor_pool_),
          "vkCreateDescriptorPool");
  }

  // Reads and creates a module only the first time its name is asked for. A failure throws before
  // the map is touched, so no null entry stays behind.
  VkShaderModule module(const std::string& name) {
    if (auto it = modules_.find(name); it != modules_.end()) return it->second;
    const std::vector<std::uint32_t> words = read_spirv(name);
    auto info = make<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // The code size is in bytes although the pointer is to words.
    info.codeSize = words.size() * 4;
    info.pCode = words.data();
    VkShaderModule m = VK_NULL_HANDLE;
    check(vkCreateShaderModule(device_, &info, nullptr, &m), "vkCreateShaderModule");
    return modules_[name] = m;
  }

  // Keeps one pass per format, since the format is the only thing that varies between them.
  VkRenderPass render_pass(VkFormat format) {
    if (auto it = render_passes_.find(format); it != render_passes_.end()) return it->second;
    VkAttachmentDescription attachment{};
    attachment.format = format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;  // pixels outside the scissors stay
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Equal layouts on both sides mean that the pass changes no layout. The initial one must not
    // be undefined, as that would allow the loaded pixels to be discarded.
    attachment.initialLayout = VK_IMAGE_LAYOUT_GENERAL;
    attachment.finalLayout = VK_IMAGE_LAYOUT_GENERAL;
    const VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_GENERAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &reference;
    auto info = make<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    info.attachmentCount = 1;
    info.pAttachments = &attachment;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    VkRenderPass pass = VK_NULL_HANDLE;
    check(vkCreateRenderPass(device_, &info, nullptr, &pass), "vkCreateRenderPass");
    return render_passes_[format] = pass;
  }

  // Pipelines are kept per fragment program and output format. The output size is not part of the
  // key, because viewport and scissor are set while recording.
  VkPipeline pipeline(const std::string& fragment, VkFormat format) {
    const auto key = std::make_pair(fragment, format);
    if (auto it = pipelines_.find(key); it != pipelines_.end()) return it->second;
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    // The entry point carries the same name as the SPIR-V file, here and for the fragment stage.
    stages[0].module = module("vertex_main");
    stages[0].pName = "vertex_main";
    stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = module(fragment);
    stages[1].pName = fragment.c_str();
    // Stays empty: no vertex buffers are read.
    auto vertex_input = make<VkPipelineVertexInputStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    auto assembly = make<VkPipelineInputAssemblyStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    auto viewport = make<VkPipelineViewportStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // The counts are still needed with dynamic state; only the rectangles themselves may be left
    // null.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    auto raster = make<VkPipelineRasterizationStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // With culling off, the winding of the full-screen triangle does not matter.
    raster.cullMode = VK_CULL_MODE_NONE;
    // Zero is not a valid line width without a further device feature, so the zeroed member has to
    // be set even though no lines are drawn.
    raster.lineWidth = 1.0f;
    auto multisample = make<VkPipelineMultisampleStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState blend_attachment{};
    // A zero mask would write nothing. Blending itself stays disabled by the zeroed struct, so the
    // program's output replaces the pixel.
    blend_attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                      VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    auto blend = make<VkPipelineColorBlendStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    blend.attachmentCount = 1;
    blend.pAttachments = &blend_attachment;
    const VkDynamicState dynamic_states[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    auto dynamic = make<VkPipelineDynamicStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamic_states;
    auto info = make<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertex_input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = pipeline_layout_;
    info.renderPass = render_pass(format);
    VkPipeline p = VK_NULL_HANDLE;
    check(vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &info, nullptr, &p),
          "vkCreateGraphicsPipelines");
    return pipelines_[key] = p;
  }

  // Takes the first memory type that the resource accepts and that has all the wanted properties.
  // With memoryTypeBits 0b110, type 0 is passed over and type 1 is tried first; flags of 0 accept
  // any permitted type. The caller owns the memory.
  VkDeviceMemory allocate(const VkMemoryRequirements& req, VkMemoryPropertyFlags flags) {
    VkPhysicalDeviceMemoryProperties props{};
    vkGetPhysicalDeviceMemoryProperties(physical_, &props);
    for (std::uint32_t i = 0; i < props.memoryTypeCount; ++i) {
      if ((req.memoryTypeBits & (1u << i)) &&
          (props.memoryTypes[i].propertyFlags & flags) == flags) {
        auto info = make<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        info.allocationSize = req.size;
        info.memoryTypeIndex = i;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        check(vkAllocateMemory(device_, &info, nullptr, &memory), "vkAllocateMemory");
        return memory;
      }
    }
    throw std::runtime_error("no memory type");
  }

  Buffer create_buffer(std::size_t size, VkBufferUsageFlags usage) {
    Buffer b;
    auto info = make<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = usage;
    check(vkCreateBuffer(device_, &info, nullptr, &b.buffer), "vkCreateBuffer");
    VkMemoryRequirements req{};
    vkGetBufferMemoryRequirements(device_, b.buffer, &req);
    // Coherent memory spares the code explicit flushes and invalidations around its copies through
    // the mapping.
    b.memory =
        allocate(req, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    check(vkBindBufferMemory(device_, b.buffer, b.memory, 0), "vkBindBufferMemory");
    // Memory must be bound and mapped before the caller gets the buffer, since callers write to
    // `mapped` at once.
    check(vkMapMemory(device_, b.memory, 0, VK_WHOLE_SIZE, 0, &b.mapped), "vkMapMemory");
    return b;
  }

  // Freeing the memory also ends the mapping. Nothing is waited for here, so the buffer must no
  // longer be in use; submit sees to that.
  void destroy(Buffer& b) {
    vkDestroyBuffer(device_, b.buffer, nullptr);
    vkFreeMemory(device_, b.memory, nullptr);
    b = {};
  }

  // The buffer row length stays 0, which means tightly packed rows of the image's width. The copy
  // covers the only mip level and layer.
  static VkBufferImageCopy copy_region(Size size) {
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {static_cast<std::uint32_t>(size.width),
                          static_cast<std::uint32_t>(size.height), 1};
    return region;
  }

  // Moves an image from the given layout to the general one. The stage and access masks are as
  // broad as possible, which costs speed but asks no knowledge of what ran before.
  static void barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from) {
    auto b = make<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    b.oldLayout = from;
    b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    // Both family fields must say "ignored", because zero would name a real queue family.
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                         0, 0, nullptr, 0, nullptr, 1, &b);
  }

  // Records with `record` and waits until the device has finished, so every submission sees
  // the previous one's writes.
  template <class F>
  void submit(F&& record) {
    auto alloc = make<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    alloc.commandPool = pool_;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    check(vkAllocateCommandBuffers(device_, &alloc, &cb), "vkAllocateCommandBuffers");
    auto begin = make<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    check(vkBeginCommandBuffer(cb, &begin), "vkBeginCommandBuffer");
    // Runs between begin and end, so `record` should only add commands. It is called once, before
    // this function returns, and may therefore capture locals by reference.
    record(cb);
    check(vkEndCommandBuffer(cb), "vkEndCommandBuffer");
    auto submit_info = make<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit_info.commandBufferCount = 1;
    submit_info.pCommandBuffers = &cb;
    check(vkQueueSubmit(queue_, 1, &submit_info, VK_NULL_HANDLE), "vkQueueSubmit");
    // The wait comes before the free, as a command buffer must not be freed while the device is
    // executing it.
    check(vkQueueWaitIdle(queue_), "vkQueueWaitIdle");
    vkFreeCommandBuffers(device_, pool_, 1, &cb);
  }

  VkInstance instance_ = VK_NULL_HANDLE;
  // Belongs to the instance and needs no destroy call of its own.
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  std::uint32_t family_ = 0;
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  VkSampler sampler_ = VK_NULL_HANDLE;
  VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout_ = VK_NULL_HANDLE;
  VkDescriptorPool descriptor_pool_ = VK_NULL_HANDLE;
  // The three caches only grow, and the destructor empties them on the device.
  std::map<std::string, VkShaderModule> modules_;
  std::map<VkFormat, VkRenderPass> render_passes_;
  std::map<std::pair<std::string, VkFormat>, VkPipeline> pipelines_;
};

// The returned name is used twice: as the name of the SPIR-V file and as the entry point in it.
// The last return covers a value outside the enumerators.
std::string entry_point(Program program) {
  switch (program) {
    case Program::Sampling: return "pixel_main";
    case Program::Defringe: return "defringe_main";
    case Program::Horizontal: return "horizontal_main";
    case Program::Vertical: return "vertical_main";
    case Program::Upscale: return "upscale_main";
  }
  return "pixel_main";
}

// The render plan of one whole frame, drawn with the HLSL programs.
Bgra8Image render_on_gpu(VulkanDevice& gpu, bool high_performance, const Bgra8Image& source,
                         Size target_size) {
  // A fresh key means that the plan knows of no earlier intermediates, and no region list means
  // the whole frame.
  IntermediatesKey key;
  const RenderPlan plan =
      plan_render_regions(high_performance, key, source.size(), target_size, std::nullopt);
  // Indexed by the value of Surface. Slots the plan does not need keep their null handles.
  GpuImage images[4];
  images[static_cast<int>(Surface::Source)] =
      gpu.create_image(source.size(), VK_FORMAT_B8G8R8A8_UNORM);
  images[static_cast<int>(Surface::Target)] =
      gpu.create_image(target_size, VK_FORMAT_B8G8R8A8_UNORM);
  if (plan.needs_a) {
    images[static_cast<int>(Surface::IntermediateA)] =
        gpu.create_image(source.size(), VK_FORMAT_B8G8R8A8_UNORM);
  }
  // The horizontal pass changes only the width, so B has the target's width and the source's
  // height: 96x64 to 64x43 needs 64x64. Its float format keeps values between the two passes from
  // being rounded to 8 bits.
  if (plan.needs_b) {
    images[static_cast<int>(Surface::IntermediateB)] =
        gpu.create_image({target_size.width, source.size().height}, VK_FORMAT_R32G32B32A32_SFLOAT);
  }
  gpu.upload(images[static_cast<int>(Surface::Source)], source);
  // Every pass gets the sizes of the whole frame's source and target, including those that read or
  // write an intermediate.
  const ScaleParameters scale{
      static_cast<float>(source.size().width), static_cast<float>(source.size().height),
      static_cast<float>(target_size.width), static_cast<float>(target_size.height)};
  // The order matters, since a later pass samples what an earlier one wrote.
  for (const Pass& pass : plan.passes) {
    gpu.draw(entry_point(pass.program), images[static_cast<int>(pass.input)],
             images[static_cast<int>(pass.output)], scale, pass.regions);
  }
  Bgra8Image result = gpu.download(images[static_cast<int>(Surface::Target)]);
  // The device outlives this call and does not track images, so they are released here.
  for (GpuImage& img : images) {
    if (img.image != VK_NULL_HANDLE) gpu.destroy(img);
  }
  return result;
}

// Text-like content: fringed strokes on a light background, grey strokes, a coloured block.
Rgb desktop(int x, int y) {
  // The block covers columns 61 to 89 and rows 9 to 39. Its red wraps past 255: 61 * 5 = 305
  // becomes 49.
  if (x > 60 && x < 90 && y > 8 && y < 40) {
    return {static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(200 - y * 3),
            static_cast<std::uint8_t>(90 + x)};
  }
  // The pattern repeats every 13 columns, and each band of 12 rows shifts the phase by 3. In the
  // first band, phases 4, 5, 6 and 9 fall on columns 6, 1, 9 and 7.
  const int phase = (x * 5 + (y / 12) * 3) % 13;
  // The top two rows of each band stay background, like the gap between lines of text.
  if (y % 12 < 2) return {248, 248, 246};
  if (phase == 4) return {250, 180, 100};
  if (phase == 5) return {25, 25, 25};
  if (phase == 6) return {100, 180, 250};
  if (phase == 9) return {90, 90, 90};
  return {248, 248, 246};
}

// The name also becomes part of the test's name, so it may hold only characters that GoogleTest
// allows there.
struct HarnessCase {
  std::string_view name;
  bool high_performance;
  Size source, target;
  int tolerance;  // in UNORM8 levels
};

void PrintTo(const HarnessCase& c, std::ostream* os) { *os << c.name; }

class HlslOnVulkan : public ::testing::TestWithParam<HarnessCase> {
 protected:
  // One device serves all cases of the suite, so drivers start once and compiled pipelines are
  // reused from case to case.
  static void SetUpTestSuite() { gpu_ = std::make_unique<VulkanDevice>(); }
  static void TearDownTestSuite() { gpu_.reset(); }
  static std::unique_ptr<VulkanDevice> gpu_;
};
std::unique_ptr<VulkanDevice> HlslOnVulkan::gpu_;

TEST_P(HlslOnVulkan, MatchesTheCpuReference) {
  const HarnessCase& c = GetParam();
  // Both renderers get the very same source, so a difference can only come from the drawing.
  const Bgra8Image source = make_image(c.source, desktop);
  const Bgra8Image gpu = render_on_gpu(*gpu_, c.high_performance, source, c.target);
  const Bgra8Image cpu = render_reference(c.high_performance, source, c.target);
  // Both images have the size c.target, as max_difference requires. The device name in the message
  // tells which driver produced a mismatch.
  EXPECT_LE(testing::max_difference(gpu, cpu), c.tolerance) << gpu_->device_name();
}

// The cases cover both settings at equal size, reduced and enlarged. BilinearIdentity allows no
// difference at all: at 1:1 the samples fall on texel centres, so no blending or rounding comes
// in.
INSTANTIATE_TEST_SUITE_P(
    Programs, HlslOnVulkan,
    ::testing::Values(HarnessCase{"ExactArea", true, {96, 64}, {64, 43}, 2},
                      HarnessCase{"ExactAreaAtTwo", true, {96, 64}, {48, 32}, 2},
                      HarnessCase{"BilinearIdentity", true, {96, 64}, {96, 64}, 0},
                      HarnessCase{"BilinearReduction", true, {96, 64}, {37, 25}, 2},
                      HarnessCase{"BilinearUpscale", true, {96, 64}, {150, 100}, 2},
                      HarnessCase{"Defringe", false, {96, 64}, {96, 64}, 2},
                      HarnessCase{"Lanczos", false, {96, 64}, {64, 43}, 2},
                      HarnessCase{"LanczosStrong", false, {96, 64}, {29, 19}, 2},
                      HarnessCase{"EwaUpscale", false, {64, 40}, {100, 62}, 2}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vorn::gpu_sampling
