/*
 * Sets the OpenGL attributes for SDL and makes a hidden window with a current context, for drawing
 * without a display. A HeadlessContext owns up to three things, acquired in the order video,
 * window, context and released in reverse. Moves hand them over and leave the source empty, so
 * each is released once.
 */
#include "render/context.h"

#include <utility>

#include <SDL.h>
#include <fmt/format.h>

namespace render {

void request_gl_attributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    // The finished image is blitted as encoded bytes with sRGB writes off, so
    // the window's own framebuffer needs no sRGB capability (asking for it
    // can fail where no such visual exists).
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
}

std::variant<HeadlessContext, std::string> HeadlessContext::create() {
    // Filled in step by step: on an early error return its destructor releases whatever was made
    // so far.
    HeadlessContext made;
    // Video that is already running keeps its driver and is not stopped by this object.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        // No display server is needed: SDL's offscreen driver makes EGL contexts.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return fmt::format("headless video: {}", SDL_GetError());
        }
        // Set only after the start succeeded, so a failed start is not paired with a quit.
        made.owns_video_ = true;
    }
    // SDL reads these when it creates the window, so they must be set first.
    request_gl_attributes();
    made.window_ = SDL_CreateWindow("Ossuvane capture", 0, 0, 1, 1,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (made.window_ == nullptr) {
        return fmt::format("headless window: {}", SDL_GetError());
    }
    made.context_ = SDL_GL_CreateContext(made.window_);
    if (made.context_ == nullptr) {
        return fmt::format("OpenGL 4.1 core context: {}", SDL_GetError());
    }
    if (SDL_GL_MakeCurrent(made.window_, made.context_) != 0) {
        return fmt::format("OpenGL 4.1 core context: {}", SDL_GetError());
    }
    return made;
}

HeadlessContext::HeadlessContext(HeadlessContext&& other) noexcept
    : window_(std::exchange(other.window_, nullptr)),
      context_(std::exchange(other.context_, nullptr)),
      owns_video_(std::exchange(other.owns_video_, false)) {}

HeadlessContext& HeadlessContext::operator=(HeadlessContext&& other) noexcept {
    if (this != &other) {
        // What this object holds goes first; overwriting the pointers would leak it.
        release();
        window_ = std::exchange(other.window_, nullptr);
        context_ = std::exchange(other.context_, nullptr);
        owns_video_ = std::exchange(other.owns_video_, false);
    }
    return *this;
}

HeadlessContext::~HeadlessContext() { release(); }

void HeadlessContext::release() {
    // The context goes before its window, and both before the video subsystem they depend on.
    // Clearing the members afterwards makes a second call do nothing.
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (owns_video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    context_ = nullptr;
    window_ = nullptr;
    owns_video_ = false;
}

}  // namespace render
