/*
 * Pins down how the rendering mode is picked: parsing the request text, judging a GL renderer by
 * its name, and the choice that combines the two. The probe handed to the choice is either a
 * renderer name or an error text. Reasons are compared as whole strings, so rewording one breaks
 * the table. The mode keys must also match the page's own union type, order included.
 */
#include "shell/rendering.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/page_types.hpp"

namespace zenvara_app::shell {
namespace {

TEST(Rendering, OnlyTheTwoWordsAreRequests) {
  EXPECT_EQ(parse_rendering_request("gpu"), RenderingRequest::gpu);
  EXPECT_EQ(parse_rendering_request("software"), RenderingRequest::software);
  // Matching is exact: case and surrounding blanks matter, and even "auto" gives nullopt rather
  // than RenderingRequest::automatic.
  for (const auto* text : {"", "GPU", "Software", "auto", "soft", " gpu", "gpu "}) {
    EXPECT_EQ(parse_rendering_request(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(Rendering, ThePageKnowsTheSameModeKeys) {
  std::vector<std::string> keys;
  for (const auto& entry : kRenderingModeKeys) keys.emplace_back(entry.text);
  EXPECT_EQ(test_support::page_union_texts("motion.ts", "Rendering"), keys);
  EXPECT_EQ(rendering_mode_key(RenderingMode::gpu), "gpu");
  EXPECT_EQ(rendering_mode_key(RenderingMode::software), "software");
}

TEST(Rendering, SoftwareRasterizersAreKnownByTheirRendererName) {
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer (swrast)", true},
      {"LLVMPIPE (LLVM 19.1.7, 128 bits)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"virgl (Intel(R) Iris(R) Xe Graphics)", false},
  };
  // The radeonsi name contains "LLVM 15.0.6" and still counts as hardware, so a search for "LLVM"
  // alone would fail here. The upper-case LLVMPIPE entry needs a match that ignores case.
  for (const auto& c : cases) EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
}

TEST(Rendering, TheRequestWinsAndOtherwiseTheRendererDecides) {
  using Probe = std::expected<std::string, std::string>;
  const Probe gpu("Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
  const Probe llvmpipe("llvmpipe (LLVM 15.0.6, 256 bits)");
  // The error text has to reappear in the reason, behind "no GL: ".
  const Probe none = std::unexpected(std::string("Unable to create a GL context"));
  const struct {
    RenderingRequest request;
    // A reference to one of the three probes above, which outlive the table.
    const Probe& probe;
    RenderingMode mode;
    const char* reason;
  } cases[] = {
      {RenderingRequest::automatic, gpu, RenderingMode::gpu,
       "GL renderer \"Mesa Intel(R) UHD Graphics 620 (KBL GT2)\""},
      {RenderingRequest::automatic, llvmpipe, RenderingMode::software,
       "GL renderer \"llvmpipe (LLVM 15.0.6, 256 bits)\" is a software one"},
      {RenderingRequest::automatic, none, RenderingMode::software,
       "no GL: Unable to create a GL context"},
      {RenderingRequest::gpu, llvmpipe, RenderingMode::gpu, "ORBELIN_RENDERING=gpu"},
      {RenderingRequest::gpu, none, RenderingMode::gpu, "ORBELIN_RENDERING=gpu"},
      {RenderingRequest::software, gpu, RenderingMode::software, "ORBELIN_RENDERING=software"},
  };
  for (const auto& c : cases) {
    const auto choice = choose_rendering(c.request, c.probe);
    EXPECT_EQ(choice.mode, c.mode) << c.reason;
    EXPECT_EQ(choice.reason, c.reason);
  }
}

}  // namespace
}  // namespace zenvara_app::shell
