// Shared pieces of the render tests: one headless GL 4.1 core context for
// the whole test program, fresh renderer resources per test, read-back
// helpers and the reference curves the images are checked against.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "render/context.h"
#include "render/frame.h"
#include "render/renderer.h"

namespace render_test {

// Sizes small enough for a software rasteriser.
constexpr std::uint32_t W = 160;
constexpr std::uint32_t H = 100;

class GlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (context_) return;
        auto made = render::HeadlessContext::create();
        if (auto* error = std::get_if<std::string>(&made)) {
            context_error_ = *error;
            return;
        }
        // Kept until the process ends: GL drivers unloaded at exit would leave
        // their own allocations unnamed in the leak report.
        context_ = new render::HeadlessContext(std::move(std::get<render::HeadlessContext>(made)));
    }

    void SetUp() override {
        ASSERT_TRUE(context_) << "no headless GL context: " << context_error_;
        auto made = render::make_resources();
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<render::Resources>>(made))
            << std::get<std::string>(made);
        gpu = std::move(std::get<std::unique_ptr<render::Resources>>(made));
    }

    void TearDown() override { gpu.reset(); }

    static render::Target make_target(std::uint32_t width, std::uint32_t height) {
        auto made = render::Target::create(width, height);
        if (auto* error = std::get_if<std::string>(&made)) {
            ADD_FAILURE() << *error;
            std::abort();
        }
        return std::move(std::get<render::Target>(made));
    }

    std::unique_ptr<render::Resources> gpu;

private:
    inline static render::HeadlessContext* context_ = nullptr;
    inline static std::string context_error_;
};

// The resolved HDR image as RGBA floats, GL row order (bottom row first).
inline std::vector<float> read_hdr(const render::Resources& gpu) {
    const render::FrameTargets& t = *gpu.frame_targets;
    std::vector<float> texels(4 * static_cast<std::size_t>(t.width) * t.height);
    glBindTexture(GL_TEXTURE_2D, t.hdr_target.get());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

// Fills the resolved HDR image with `rgba` texels (GL row order).
inline void fill_hdr(render::Resources& gpu, const std::vector<float>& rgba) {
    const render::FrameTargets& t = *gpu.frame_targets;
    glBindTexture(GL_TEXTURE_2D, t.hdr_target.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(t.width),
                    static_cast<GLsizei>(t.height), GL_RGBA, GL_FLOAT, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Linear 0..1 to the 8-bit sRGB code.
inline int srgb8(float linear) {
    const double c = std::clamp(static_cast<double>(linear), 0.0, 1.0);
    const double s = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<int>(std::lround(s * 255.0));
}

// The fitted filmic curve of the composite.
inline double aces(double x) {
    return std::clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

// The composite's corner darkening at screen coordinate (ux, uy), 0..1.
inline double vignette(double ux, double uy) {
    const double q = 16.0 * ux * (1.0 - ux) * uy * (1.0 - uy);
    return 0.76 + 0.24 * std::pow(q, 0.16);
}

}  // namespace render_test
