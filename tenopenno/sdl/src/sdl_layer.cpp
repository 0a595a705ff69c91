// The SDL3-shaped wrappers over SDL2 declared in SDL3/SDL.h: return conventions, event
// translation, texture bookkeeping, the renderer helpers and opening addresses. Fonts are in
// ttf_layer.cpp, the file dialog in file_dialog.cpp.
#define TENO_SDL_LAYER_IMPL
#include <SDL3/SDL.h>

#include "file_dialog.hpp"
#include "teno_base/process.hpp"
#include "x11_clipboard.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace teno_sdl3 {
namespace {

bool ok(int sdl2_status) { return sdl2_status == 0; }

bool on_x11()
{
    const char* driver = ::SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

// SDL2 frees every texture of a renderer when the renderer goes, and a later SDL_DestroyTexture
// on such a texture reads freed memory; SDL3 checks the handle instead. We keep the live textures
// so that a late destroy of a dead one does nothing. Guarded because SDL allows texture calls from
// the renderer's thread only, but tests create renderers on several threads.
class TextureRegistry {
public:
    void add(SDL_Texture* texture, SDL_Renderer* renderer)
    {
        std::lock_guard lock(m_mutex);
        m_owner[texture] = renderer;
    }
    bool remove(SDL_Texture* texture)
    {
        std::lock_guard lock(m_mutex);
        return m_owner.erase(texture) > 0;
    }
    bool live(SDL_Texture* texture)
    {
        std::lock_guard lock(m_mutex);
        return m_owner.contains(texture);
    }
    void forget_renderer(SDL_Renderer* renderer)
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_owner, [&](const auto& entry) { return entry.second == renderer; });
    }

private:
    std::mutex m_mutex;
    std::unordered_map<SDL_Texture*, SDL_Renderer*> m_owner;
};

TextureRegistry& textures()
{
    static TextureRegistry registry;
    return registry;
}

// SDL3 keeps the text of a text-input event until the next poll; so do we, per thread.
thread_local std::string t_event_text;

Uint64 to_sdl3_ns(Uint32 sdl2_ms) { return Uint64(sdl2_ms) * 1000000u; }

Uint32 window_event_type(Uint8 sdl2_window_event)
{
    switch (sdl2_window_event) {
    case SDL_WINDOWEVENT_SHOWN:
        return SDL_EVENT_WINDOW_SHOWN;
    case SDL_WINDOWEVENT_HIDDEN:
        return SDL_EVENT_WINDOW_HIDDEN;
    case SDL_WINDOWEVENT_EXPOSED:
        return SDL_EVENT_WINDOW_EXPOSED;
    case SDL_WINDOWEVENT_MOVED:
        return SDL_EVENT_WINDOW_MOVED;
    case SDL_WINDOWEVENT_RESIZED:
        return SDL_EVENT_WINDOW_RESIZED;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        return SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED;
    case SDL_WINDOWEVENT_MINIMIZED:
        return SDL_EVENT_WINDOW_MINIMIZED;
    case SDL_WINDOWEVENT_MAXIMIZED:
        return SDL_EVENT_WINDOW_MAXIMIZED;
    case SDL_WINDOWEVENT_RESTORED:
        return SDL_EVENT_WINDOW_RESTORED;
    case SDL_WINDOWEVENT_ENTER:
        return SDL_EVENT_WINDOW_MOUSE_ENTER;
    case SDL_WINDOWEVENT_LEAVE:
        return SDL_EVENT_WINDOW_MOUSE_LEAVE;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        return SDL_EVENT_WINDOW_FOCUS_GAINED;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        return SDL_EVENT_WINDOW_FOCUS_LOST;
    case SDL_WINDOWEVENT_CLOSE:
        return SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    default:
        return SDL_EVENT_FIRST;
    }
}

// Translates one SDL2 event; events the program never reads keep only their type and time.
void translate(const teno_sdl2_Event& in, SDL_Event* out)
{
    std::memset(out, 0, sizeof *out);
    out->common.timestamp = to_sdl3_ns(in.common.timestamp);
    switch (in.type) {
    case SDL_QUIT:
        out->type = SDL_EVENT_QUIT;
        break;
    case SDL_WINDOWEVENT:
        out->type = window_event_type(in.window.event);
        out->window.windowID = in.window.windowID;
        out->window.data1 = in.window.data1;
        out->window.data2 = in.window.data2;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out->type = in.type == SDL_KEYDOWN ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        out->key.windowID = in.key.windowID;
        out->key.scancode = in.key.keysym.scancode;
        out->key.key = in.key.keysym.sym;
        out->key.mod = in.key.keysym.mod;
        out->key.down = in.key.state == SDL_PRESSED;
        out->key.repeat = in.key.repeat != 0;
        break;
    case SDL_TEXTINPUT:
        out->type = SDL_EVENT_TEXT_INPUT;
        out->text.windowID = in.text.windowID;
        t_event_text.assign(in.text.text, strnlen(in.text.text, sizeof in.text.text));
        out->text.text = t_event_text.c_str();
        break;
    case SDL_MOUSEMOTION:
        out->type = SDL_EVENT_MOUSE_MOTION;
        out->motion.windowID = in.motion.windowID;
        out->motion.which = in.motion.which;
        out->motion.state = in.motion.state;
        out->motion.x = float(in.motion.x);
        out->motion.y = float(in.motion.y);
        out->motion.xrel = float(in.motion.xrel);
        out->motion.yrel = float(in.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out->type = in.type == SDL_MOUSEBUTTONDOWN ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
        out->button.windowID = in.button.windowID;
        out->button.which = in.button.which;
        out->button.button = in.button.button;
        out->button.down = in.button.state == SDL_PRESSED;
        out->button.clicks = in.button.clicks;
        out->button.x = float(in.button.x);
        out->button.y = float(in.button.y);
        break;
    case SDL_MOUSEWHEEL:
        out->type = SDL_EVENT_MOUSE_WHEEL;
        out->wheel.windowID = in.wheel.windowID;
        out->wheel.which = in.wheel.which;
        out->wheel.x = in.wheel.preciseX;
        out->wheel.y = in.wheel.preciseY;
        out->wheel.direction = in.wheel.direction;
        out->wheel.mouse_x = float(in.wheel.mouseX);
        out->wheel.mouse_y = float(in.wheel.mouseY);
        break;
    default:
        if (in.type >= SDL_USEREVENT && in.type <= SDL_LASTEVENT) {
            out->type = in.type; // same numbering for user events
            out->user.windowID = in.user.windowID;
            out->user.code = in.user.code;
            out->user.data1 = in.user.data1;
            out->user.data2 = in.user.data2;
        } else {
            out->type = in.type;
        }
        break;
    }
}

SDL_Rect to_rect(const SDL_FRect& r)
{
    return SDL_Rect { int(std::floor(r.x)), int(std::floor(r.y)), int(std::lround(r.w)), int(std::lround(r.h)) };
}

} // namespace

bool Init(Uint32 flags)
{
    if (!ok(::SDL_Init(flags)))
        return false;
    if (flags & SDL_INIT_VIDEO)
        ::SDL_StopTextInput();
    return true;
}

void Quit()
{
    close_file_dialogs();
    ::SDL_Quit();
}

bool SetAppMetadata(const char* name, const char* /*version*/, const char* identifier)
{
    if (name)
        ::SDL_SetHint(SDL_HINT_APP_NAME, name);
    if (identifier)
        ::setenv("SDL_VIDEO_X11_WMCLASS", identifier, 0);
    return true;
}

bool SetError(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    ::SDL_SetError("%s", buffer);
    return false;
}

Uint64 GetTicks() { return ::SDL_GetTicks64(); }

const char* GetBasePath()
{
    static const std::string path = [] {
        char* raw = ::SDL_GetBasePath();
        std::string copy = raw ? raw : "";
        ::SDL_free(raw);
        return copy;
    }();
    return path.empty() ? nullptr : path.c_str();
}

SDL_Window* CreateWindow(const char* title, int w, int h, Uint64 flags)
{
    return ::SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, Uint32(flags));
}

bool SetWindowTitle(SDL_Window* window, const char* title)
{
    if (!window)
        return SetError("Invalid window");
    ::SDL_SetWindowTitle(window, title);
    return true;
}

bool SetWindowIcon(SDL_Window* window, SDL_Surface* icon)
{
    if (!window || !icon)
        return SetError("Invalid window or icon");
    ::SDL_SetWindowIcon(window, icon);
    return true;
}

bool RaiseWindow(SDL_Window* window)
{
    if (!window)
        return SetError("Invalid window");
    ::SDL_RaiseWindow(window);
    return true;
}

bool GetWindowSize(SDL_Window* window, int* w, int* h)
{
    if (!window)
        return SetError("Invalid window");
    ::SDL_GetWindowSize(window, w, h);
    return true;
}

bool StartTextInput(SDL_Window*)
{
    ::SDL_StartTextInput();
    return true;
}

bool StopTextInput(SDL_Window*)
{
    ::SDL_StopTextInput();
    return true;
}

bool TextInputActive(SDL_Window*) { return ::SDL_IsTextInputActive() == SDL_TRUE; }

bool PollEvent(SDL_Event* event)
{
    teno_sdl2_Event raw;
    if (!::SDL_PollEvent(&raw))
        return false;
    if (event)
        translate(raw, event);
    else
        ::SDL_PushEvent(&raw); // SDL3 peeks when given NULL; put it back
    return true;
}

bool WaitEventTimeout(SDL_Event* event, Sint32 timeout_ms)
{
    teno_sdl2_Event raw;
    if (!::SDL_WaitEventTimeout(&raw, timeout_ms))
        return false;
    if (event)
        translate(raw, event);
    return true;
}

bool PushEvent(SDL_Event* event)
{
    teno_sdl2_Event raw;
    std::memset(&raw, 0, sizeof raw);
    raw.type = event->type;
    if (event->type >= SDL_EVENT_USER && event->type <= SDL_EVENT_LAST) {
        raw.user.windowID = event->user.windowID;
        raw.user.code = event->user.code;
        raw.user.data1 = event->user.data1;
        raw.user.data2 = event->user.data2;
    } else if (event->type != SDL_EVENT_QUIT) {
        return SetError("Only quit and user events can be pushed");
    }
    return ::SDL_PushEvent(&raw) == 1;
}

SDL_MouseButtonFlags GetMouseState(float* x, float* y)
{
    int ix = 0, iy = 0;
    Uint32 buttons = ::SDL_GetMouseState(&ix, &iy);
    if (x)
        *x = float(ix);
    if (y)
        *y = float(iy);
    return buttons;
}

bool SetCursor(SDL_Cursor* cursor)
{
    ::SDL_SetCursor(cursor);
    return true;
}

void DestroyCursor(SDL_Cursor* cursor) { ::SDL_FreeCursor(cursor); }

// A text larger than one X request would end the program inside SDL2: it is refused instead, and
// the clipboard keeps what it held.
bool ClipboardTakes(std::size_t bytes)
{
    if (!on_x11())
        return true;
    const std::size_t room = detail::x11_clipboard_room();
    if (room == 0 || bytes <= room)
        return true;
    const double mb = 1024.0 * 1024.0;
    return SetError("the text is too large for the clipboard (%.1f MB, where it takes at most %.1f MB)",
        double(bytes) / mb, double(room) / mb);
}

bool SetClipboardText(const char* text)
{
    return ClipboardTakes(std::strlen(text)) && ok(::SDL_SetClipboardText(text));
}

char* GetClipboardText()
{
    if (!on_x11())
        return ::SDL_GetClipboardText();
    auto text = detail::read_x11_clipboard([] { ::SDL_PumpEvents(); }, {});
    if (!text) {
        ::SDL_SetError("%s", text.error().c_str());
        return ::SDL_strdup("");
    }
    return ::SDL_strdup(text->c_str());
}

// SDL2 would start xdg-open holding every descriptor of ours; started here it holds only the
// standard streams.
bool OpenURL(const char* url)
{
    const auto started = teno_base::process::start({ "xdg-open", url });
    if (!started) {
        SetError("Could not start xdg-open: %s", started.error().c_str());
        return false;
    }
    teno_base::process::reap_in_background(*started);
    return true;
}

SDL_Renderer* CreateRenderer(SDL_Window* window, const char* name)
{
    int index = -1;
    if (name) {
        for (int i = 0; i < ::SDL_GetNumRenderDrivers(); ++i) {
            SDL_RendererInfo info;
            if (ok(::SDL_GetRenderDriverInfo(i, &info)) && std::strcmp(info.name, name) == 0)
                index = i;
        }
        if (index < 0) {
            SetError("Couldn't find render driver named %s", name);
            return nullptr;
        }
    }
    return ::SDL_CreateRenderer(window, index, 0);
}

void DestroyRenderer(SDL_Renderer* renderer)
{
    if (!renderer)
        return;
    textures().forget_renderer(renderer);
    ::SDL_DestroyRenderer(renderer);
}

const char* GetRendererName(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (!renderer || !ok(::SDL_GetRendererInfo(renderer, &info)))
        return nullptr;
    return info.name; // a static string of SDL's
}

bool GetCurrentRenderOutputSize(SDL_Renderer* renderer, int* w, int* h)
{
    return ok(::SDL_GetRendererOutputSize(renderer, w, h));
}

bool SetRenderViewport(SDL_Renderer* renderer, const SDL_Rect* rect)
{
    return ok(::SDL_RenderSetViewport(renderer, rect));
}

bool SetRenderClipRect(SDL_Renderer* renderer, const SDL_Rect* rect)
{
    return ok(::SDL_RenderSetClipRect(renderer, rect));
}

bool SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a)
{
    return ok(::SDL_SetRenderDrawColor(renderer, r, g, b, a));
}

bool SetRenderDrawBlendMode(SDL_Renderer* renderer, SDL_BlendMode mode)
{
    return ok(::SDL_SetRenderDrawBlendMode(renderer, mode));
}

bool RenderClear(SDL_Renderer* renderer) { return ok(::SDL_RenderClear(renderer)); }

bool RenderPresent(SDL_Renderer* renderer)
{
    if (!renderer)
        return SetError("Invalid renderer");
    ::SDL_RenderPresent(renderer);
    return true;
}

bool RenderFillRect(SDL_Renderer* renderer, const SDL_FRect* rect) { return ok(::SDL_RenderFillRectF(renderer, rect)); }

bool RenderRect(SDL_Renderer* renderer, const SDL_FRect* rect) { return ok(::SDL_RenderDrawRectF(renderer, rect)); }

bool RenderLine(SDL_Renderer* renderer, float x1, float y1, float x2, float y2)
{
    return ok(::SDL_RenderDrawLineF(renderer, x1, y1, x2, y2));
}

bool RenderTexture(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect* src, const SDL_FRect* dst)
{
    if (!textures().live(texture))
        return SetError("Invalid texture");
    if (!src)
        return ok(::SDL_RenderCopyF(renderer, texture, nullptr, dst));
    SDL_Rect source = to_rect(*src);
    return ok(::SDL_RenderCopyF(renderer, texture, &source, dst));
}

bool RenderGeometry(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Vertex* vertices, int num_vertices,
    const int* indices, int num_indices)
{
    if (num_vertices < 0 || (num_vertices > 0 && !vertices))
        return SetError("Invalid vertices");
    std::vector<teno_sdl2_Vertex> converted(static_cast<size_t>(num_vertices));
    auto byte = [](float v) { return Uint8(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (int i = 0; i < num_vertices; ++i) {
        const SDL_Vertex& v = vertices[i];
        converted[size_t(i)] = { v.position, { byte(v.color.r), byte(v.color.g), byte(v.color.b), byte(v.color.a) },
            v.tex_coord };
    }
    return ok(::SDL_RenderGeometry(renderer, texture, converted.data(), num_vertices, indices, num_indices));
}

SDL_Surface* RenderReadPixels(SDL_Renderer* renderer, const SDL_Rect* rect)
{
    SDL_Rect area;
    if (rect) {
        area = *rect;
    } else {
        SDL_Rect viewport;
        ::SDL_RenderGetViewport(renderer, &viewport);
        area = { 0, 0, viewport.w, viewport.h };
    }
    SDL_Surface* surface = ::SDL_CreateRGBSurfaceWithFormat(0, area.w, area.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    if (!ok(::SDL_RenderReadPixels(renderer, &area, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch))) {
        ::SDL_FreeSurface(surface);
        return nullptr;
    }
    return surface;
}

SDL_Texture* CreateTextureFromSurface(SDL_Renderer* renderer, SDL_Surface* surface)
{
    SDL_Texture* texture = ::SDL_CreateTextureFromSurface(renderer, surface);
    if (texture)
        textures().add(texture, renderer);
    return texture;
}

void DestroyTexture(SDL_Texture* texture)
{
    if (texture && textures().remove(texture))
        ::SDL_DestroyTexture(texture);
}

bool GetTextureSize(SDL_Texture* texture, float* w, float* h)
{
    int iw = 0, ih = 0;
    if (!textures().live(texture) || !ok(::SDL_QueryTexture(texture, nullptr, nullptr, &iw, &ih)))
        return SetError("Invalid texture");
    if (w)
        *w = float(iw);
    if (h)
        *h = float(ih);
    return true;
}

bool SetTextureBlendMode(SDL_Texture* texture, SDL_BlendMode mode)
{
    return textures().live(texture) && ok(::SDL_SetTextureBlendMode(texture, mode));
}

bool SetTextureAlphaMod(SDL_Texture* texture, Uint8 alpha)
{
    return textures().live(texture) && ok(::SDL_SetTextureAlphaMod(texture, alpha));
}

bool SetTextureColorMod(SDL_Texture* texture, Uint8 r, Uint8 g, Uint8 b)
{
    return textures().live(texture) && ok(::SDL_SetTextureColorMod(texture, r, g, b));
}

SDL_Surface* CreateSurface(int w, int h, Uint32 format)
{
    return ::SDL_CreateRGBSurfaceWithFormat(0, w, h, int(SDL_BITSPERPIXEL(format)), format);
}

bool SaveBMP(SDL_Surface* surface, const char* file)
{
    return ok(::SDL_SaveBMP_RW(surface, ::SDL_RWFromFile(file, "wb"), 1));
}

} // namespace teno_sdl3
