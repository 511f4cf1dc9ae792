// SPDX-License-Identifier: GPL-2.0-or-later
// The window shell on SDL2, OpenGL 3 and the GUI library's SDL2 and OpenGL 3 back ends.
#include "gui/toolkit/shell.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "gui/toolkit/toolkit_internal.h"
#include "gui/toolkit/toolkit_memory.h"

namespace chirpex {

namespace {

using Clock = std::chrono::steady_clock;

// Frames drawn after input: the library settles its layout over two.
constexpr int frames_after_input = 3;
// While a text field has focus its cursor blinks.
constexpr std::chrono::milliseconds cursor_blink{530};
// An update that took this long held the window inside a modal dialog or a long read.
constexpr Uint32 blocked_update_ms = 250;

// The link from repaint requests to the event queue. Job threads may hold the context (and so a
// copy of this link) after the window has closed; then a request does nothing.
struct RepaintLink {
    std::mutex mutex;
    bool open = false;
    Uint32 event_type = 0;

    void post() {
        std::lock_guard lock(mutex);
        if (!open) return;
        SDL_Event event{};
        event.type = event_type;
        SDL_PushEvent(&event);
    }
    void close() {
        std::lock_guard lock(mutex);
        open = false;
    }
};

std::string sdl_error(const char* what) {
    return std::string(what) + ": " + SDL_GetError();
}

// Everything the shell starts, ended in reverse order whatever happens.
struct Session {
    bool sdl = false;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool imgui = false;
    bool sdl_backend = false;
    bool gl_backend = false;
    // The context's atlas, which the context only borrows.
    std::unique_ptr<ImFontAtlas> atlas;
    // Whether the renderer may upload the atlas as coverage alone.
    bool swizzle = false;

    ~Session() {
        if (gl_backend) ImGui_ImplOpenGL3_Shutdown();
        if (sdl_backend) ImGui_ImplSDL2_Shutdown();
        if (imgui) ImGui::DestroyContext();
        if (gl != nullptr) SDL_GL_DeleteContext(gl);
        if (window != nullptr) SDL_DestroyWindow(window);
        if (sdl) SDL_Quit();
    }
};

// Whether the GL context's sampler can spread one channel over all four.
bool samples_with_swizzle() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    int minor = 0;
    if (version != nullptr && std::sscanf(version, "%d.%d", &major, &minor) == 2 &&
        (major > 3 || (major == 3 && minor >= 3))) {
        return true;
    }
    return SDL_GL_ExtensionSupported("GL_ARB_texture_swizzle") == SDL_TRUE ||
           SDL_GL_ExtensionSupported("GL_EXT_texture_swizzle") == SDL_TRUE;
}

// The renderer's device objects. The renderer uploads the font atlas as white pixels carrying
// the glyphs' coverage as alpha; a texture of the coverage alone, sampled as white with the
// coverage as alpha, draws the same from a quarter of the bytes and spares converting them.
void create_renderer_objects(bool swizzle) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    unsigned char* coverage = nullptr;
    int width = 0;
    int height = 0;
    if (swizzle && atlas->TexPixelsRGBA32 == nullptr) {
        atlas->GetTexDataAsAlpha8(&coverage, &width, &height);
    }
    if (coverage == nullptr) {
        ImGui_ImplOpenGL3_CreateDeviceObjects();
        return;
    }
    // The renderer takes whatever white pixels the atlas holds: one such pixel makes its texture
    // object, which then receives the coverage.
    unsigned int white = 0xFFFFFFFFU;
    atlas->TexPixelsRGBA32 = &white;
    atlas->TexWidth = 1;
    atlas->TexHeight = 1;
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    atlas->TexPixelsRGBA32 = nullptr;
    atlas->TexWidth = width;
    atlas->TexHeight = height;

    GLint bound = 0;
    GLint alignment = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glBindTexture(GL_TEXTURE_2D,
                  static_cast<GLuint>(reinterpret_cast<std::intptr_t>(atlas->TexID)));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, coverage);
    const GLint white_with_coverage[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_coverage);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

bool is_input(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
        case SDL_WINDOWEVENT:
        case SDL_DROPFILE:
            return true;
        default:
            return false;
    }
}

// Display and context: the library's video and events, the window and its OpenGL 3 context.
Status open_display(Session& session, const WindowDescription& description) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return Error{sdl_error("cannot open the window")};
    }
    session.sdl = true;
    // Without a display the library falls back to drivers that draw nowhere; a window nobody can
    // see is no window. An explicit SDL_VIDEODRIVER still gets what it asks for.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        return Error{"cannot open the window: no display found"};
    }

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    const auto to_px = [](float points) { return std::max(1, static_cast<int>(points + 0.5F)); };
    session.window =
        SDL_CreateWindow(description.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         to_px(description.inner_size.x), to_px(description.inner_size.y),
                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (session.window == nullptr) return Error{sdl_error("cannot open the window")};
    SDL_SetWindowMinimumSize(session.window, to_px(description.min_inner_size.x),
                             to_px(description.min_inner_size.y));
    session.gl = SDL_GL_CreateContext(session.window);
    if (session.gl == nullptr) return Error{sdl_error("cannot start OpenGL 3")};
    SDL_GL_MakeCurrent(session.window, session.gl);
    SDL_GL_SetSwapInterval(1);
    return {};
}

// Toolkit and fonts: the GUI context over the atlas baked meanwhile, and its two back ends.
// Gives what the atlas already holds, for the layer to take.
Result<std::optional<ui::FontsBakedAhead>> start_toolkit(
    Session& session, std::future<ui::AtlasBakedAhead>& fonts_ahead) {
    IMGUI_CHECKVERSION();
    // The bake has ended before the context exists: while a context exists, every allocation
    // counts itself in it.
    ui::AtlasBakedAhead baked = fonts_ahead.get();
    session.atlas = std::move(baked.atlas);
    ImGui::CreateContext(session.atlas.get());
    session.imgui = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is kept between runs
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    session.sdl_backend = ImGui_ImplSDL2_InitForOpenGL(session.window, session.gl);
    if (!session.sdl_backend) return Error{"cannot start the window's input handling"};
    session.gl_backend = ImGui_ImplOpenGL3_Init("#version 130");
    if (!session.gl_backend) return Error{"cannot start the window's OpenGL renderer"};
    session.swizzle = samples_with_swizzle();
    return std::move(baked.ahead);
}

// The application and what links it to the shell; it must stay where it was made, as the
// context's callbacks refer to it.
struct Application {
    Uint32 repaint_event = 0;
    std::shared_ptr<RepaintLink> link;
    std::optional<Clock::time_point> deadline;  // the earliest repaint asked for
    std::shared_ptr<ToolkitContext> context;
    FrameUpdate update;

    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
};

// Application: the repaint link and the context, the application made on them, and the
// default fonts when it installed none.
Status start_application(Application& app, const AppCreator& create,
                         std::optional<ui::FontsBakedAhead> ahead) {
    app.repaint_event = SDL_RegisterEvents(1);
    if (app.repaint_event == static_cast<Uint32>(-1)) {
        return Error{sdl_error("cannot open the window")};
    }
    app.link = std::make_shared<RepaintLink>();
    app.link->event_type = app.repaint_event;
    app.link->open = true;

    app.context = std::make_shared<ToolkitContext>();
    if (ahead) ui::layer(*app.context).baked_ahead = std::move(ahead);
    app.context->request_repaint = [link = app.link] { link->post(); };
    app.context->request_repaint_after = [&deadline =
                                              app.deadline](std::chrono::milliseconds delay) {
        const Clock::time_point at = Clock::now() + delay;
        if (!deadline || at < *deadline) deadline = at;
    };
    app.update = create(app.context);
    // Baking takes a while: only when the application installed no fonts of its own.
    if (ui::layer(*app.context).baked.empty())
        ui::install_fonts(*app.context, ui::default_font_definitions());
    return {};
}

// One frame: the application's update, drawn over the panel's fill and presented.
void draw_frame(const Session& session, Application& app) {
    ui::LayerState& state = ui::layer(*app.context);
    if (state.fonts_changed) {
        ImGui_ImplOpenGL3_DestroyDeviceObjects();  // made again with the new atlas
        create_renderer_objects(session.swizzle);
        state.fonts_changed = false;
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    const Uint32 update_start = SDL_GetTicks();
    if (app.update) app.update(*app.context);
    if (SDL_GetTicks() - update_start >= blocked_update_ms) {
        // Clicks and keys given to the window while it was held could not see what they
        // would hit (a second Save dialog, say): they are dropped, not replayed.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_KEYDOWN, SDL_MULTIGESTURE);
    }
    ImGui::Render();

    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(session.window, &width, &height);
    glViewport(0, 0, width, height);
    const ImVec4 clear = ui::to_vec4(state.visuals.panel_fill);
    glClearColor(clear.x, clear.y, clear.z, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(session.window);
}

// Loop: frames while input or repaints call for them, asleep otherwise, until the window
// closes.
void run_loop(const Session& session, Application& app) {
    const ImGuiIO& io = ImGui::GetIO();
    int frames_due = frames_after_input;
    bool running = true;

    const auto handle = [&](const SDL_Event& e) {
        ImGui_ImplSDL2_ProcessEvent(&e);
        if (e.type == SDL_QUIT) running = false;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
            e.window.windowID == SDL_GetWindowID(session.window)) {
            running = false;
        }
        if (e.type == app.repaint_event) frames_due = std::max(frames_due, 1);
        if (is_input(e)) frames_due = frames_after_input;
    };

    std::optional<Clock::time_point>& deadline = app.deadline;
    while (running) {
        SDL_Event event;
        if (frames_due == 0) {
            // Idle: sleep until an event comes or the earliest repaint falls due.
            int got = 0;
            if (deadline) {
                const auto wait =
                    std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
                got = wait.count() > 0
                          ? SDL_WaitEventTimeout(&event, static_cast<int>(wait.count()))
                          : SDL_PollEvent(&event);
            } else {
                got = SDL_WaitEvent(&event);
            }
            if (got != 0) handle(event);
        }
        while (running && SDL_PollEvent(&event) != 0) handle(event);
        if (!running) break;
        if (deadline && Clock::now() >= *deadline) {
            deadline.reset();
            frames_due = std::max(frames_due, 1);
        }
        if (frames_due == 0) continue;
        --frames_due;

        draw_frame(session, app);

        ui::LayerState& state = ui::layer(*app.context);
        if (state.needs_another_frame) {
            state.needs_another_frame = false;
            frames_due = std::max(frames_due, 1);
        }
        if (io.WantTextInput) {
            const Clock::time_point at = Clock::now() + cursor_blink;
            if (!deadline || at < *deadline) deadline = at;
        }
    }
}

// Teardown: the application's state goes first, while everything it may still use (audio) is
// up; the session then ends the rest in reverse order.
void close_application(Application& app) {
    app.update = nullptr;
    app.link->close();
    app.context->request_repaint_after = [](std::chrono::milliseconds) {};
    app.context->layer.reset();
}

}  // namespace

Status run_shell(const WindowDescription& description, const AppCreator& create) {
    ui::use_toolkit_allocator();
    // Baking takes about as long as the display connection and the GL context take to come up,
    // so the built-in fonts bake meanwhile; the application takes them unless it installs fonts
    // of its own.
    std::future<ui::AtlasBakedAhead> fonts_ahead =
        std::async(std::launch::async | std::launch::deferred,
                   [] { return ui::bake_atlas_ahead(ui::default_font_definitions()); });
    Session session;
    if (Status opened = open_display(session, description); !opened) return opened;
    Result<std::optional<ui::FontsBakedAhead>> ahead = start_toolkit(session, fonts_ahead);
    if (!ahead) return std::move(ahead).take_error();
    Application app;
    if (Status started = start_application(app, create, std::move(*ahead)); !started) {
        return started;
    }
    run_loop(session, app);
    close_application(app);
    return {};
}

}  // namespace chirpex
