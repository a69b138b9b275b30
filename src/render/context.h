// OpenGL contexts: the attributes every Ossuvane context is made with, and
// a headless context for captures and tests.
#pragma once

#include <optional>
#include <string>
#include <variant>

struct SDL_Window;

namespace render {

// Asks SDL for an OpenGL 4.1 core, forward-compatible, double-buffered
// context with no depth buffer of its own (the renderer draws into
// framebuffers it owns; Target::blit_to_screen copies the finished image).
// Call before creating the window.
void request_gl_attributes();

// A hidden 1x1 window with a current OpenGL 4.1 core context. When SDL's
// video is not yet running it is started on the "offscreen" driver (EGL,
// no display server) and stopped again with the context.
class HeadlessContext {
public:
    static std::variant<HeadlessContext, std::string> create();

    HeadlessContext(HeadlessContext&& other) noexcept;
    HeadlessContext& operator=(HeadlessContext&& other) noexcept;
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;
    ~HeadlessContext();

private:
    HeadlessContext() = default;
    void release();

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool owns_video_ = false;
};

}  // namespace render
