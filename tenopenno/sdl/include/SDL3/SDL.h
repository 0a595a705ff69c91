// Our SDL3-shaped layer over SDL2, used only where the real SDL3 is not installed (Debian 12).
//
// The program is written against SDL3's names and meanings; this header gives exactly the subset it
// uses, with SDL3's contracts: functions report success as bool true, ticks are 64-bit, rectangles
// and pointer coordinates are float, events carry SDL3's field names, text input is off until asked
// for, and the open-file dialog exists (through zenity). Names that SDL2 also declares with another
// signature or return convention are redirected by macro to wrappers in namespace teno_sdl3; SDL2
// types whose layout differs from SDL3 (events, vertices) are renamed out of the way before SDL2's
// header is read. No symbol is defined under an SDL name, since libSDL2 exports those.
//
// This file and its source are the only place in the program that names SDL2.
#pragma once

// The program asks for the few things this layer adds to SDL3 only where it is built on the layer.
#define TENO_SDL3_LAYER 1

#define SDL_Event teno_sdl2_Event
#define SDL_CommonEvent teno_sdl2_CommonEvent
#define SDL_WindowEvent teno_sdl2_WindowEvent
#define SDL_KeyboardEvent teno_sdl2_KeyboardEvent
#define SDL_TextInputEvent teno_sdl2_TextInputEvent
#define SDL_MouseMotionEvent teno_sdl2_MouseMotionEvent
#define SDL_MouseButtonEvent teno_sdl2_MouseButtonEvent
#define SDL_MouseWheelEvent teno_sdl2_MouseWheelEvent
#define SDL_QuitEvent teno_sdl2_QuitEvent
#define SDL_UserEvent teno_sdl2_UserEvent
#define SDL_Vertex teno_sdl2_Vertex
#include <SDL2/SDL.h>
#undef SDL_Event
#undef SDL_CommonEvent
#undef SDL_WindowEvent
#undef SDL_KeyboardEvent
#undef SDL_TextInputEvent
#undef SDL_MouseMotionEvent
#undef SDL_MouseButtonEvent
#undef SDL_MouseWheelEvent
#undef SDL_QuitEvent
#undef SDL_UserEvent
#undef SDL_Vertex

#include <cstddef>
#include <cstdint>

// ---- Types that SDL3 has and SDL2 lacks or shapes differently ----

typedef Uint32 SDL_WindowID;
typedef Uint32 SDL_MouseButtonFlags;
typedef Uint64 SDL_WindowFlags_t;

struct SDL_FColor {
    float r, g, b, a;
};

// Vertex colours are floats 0..1 in SDL3 (bytes in SDL2).
struct SDL_Vertex {
    SDL_FPoint position;
    SDL_FColor color;
    SDL_FPoint tex_coord;
};

enum SDL_EventType_3 : Uint32 {
    SDL_EVENT_FIRST = 0,
    SDL_EVENT_QUIT = 0x100,
    SDL_EVENT_WINDOW_SHOWN = 0x202,
    SDL_EVENT_WINDOW_HIDDEN,
    SDL_EVENT_WINDOW_EXPOSED,
    SDL_EVENT_WINDOW_MOVED,
    SDL_EVENT_WINDOW_RESIZED,
    SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED,
    SDL_EVENT_WINDOW_METAL_VIEW_RESIZED,
    SDL_EVENT_WINDOW_MINIMIZED,
    SDL_EVENT_WINDOW_MAXIMIZED,
    SDL_EVENT_WINDOW_RESTORED,
    SDL_EVENT_WINDOW_MOUSE_ENTER,
    SDL_EVENT_WINDOW_MOUSE_LEAVE,
    SDL_EVENT_WINDOW_FOCUS_GAINED,
    SDL_EVENT_WINDOW_FOCUS_LOST,
    SDL_EVENT_WINDOW_CLOSE_REQUESTED,
    SDL_EVENT_KEY_DOWN = 0x300,
    SDL_EVENT_KEY_UP,
    SDL_EVENT_TEXT_EDITING,
    SDL_EVENT_TEXT_INPUT,
    SDL_EVENT_MOUSE_MOTION = 0x400,
    SDL_EVENT_MOUSE_BUTTON_DOWN,
    SDL_EVENT_MOUSE_BUTTON_UP,
    SDL_EVENT_MOUSE_WHEEL,
    SDL_EVENT_USER = 0x8000,
    SDL_EVENT_LAST = 0xFFFF,
};

struct SDL_CommonEvent {
    Uint32 type;
    Uint32 reserved;
    Uint64 timestamp;
};

struct SDL_QuitEvent {
    Uint32 type;
    Uint32 reserved;
    Uint64 timestamp;
};

struct SDL_WindowEvent {
    Uint32 type;
    Uint32 reserved;
    Uint64 timestamp;
    SDL_WindowID windowID;
    Sint32 data1;
    Sint32 data2;
};

struct SDL_KeyboardEvent {
    Uint32 type;
    Uint32 reserved;
    Uint64 timestamp;
    SDL_WindowID windowID;
    Uint32 which;
    SDL_Scancode scancode;
    SDL_Keycode key;
    Uint16 mod;
    Uint16 raw;
    bool down;
    bool repeat;
};

// text stays valid until the next SDL_PollEvent, as in SDL3.
struct SDL_TextInputEvent {
    Uint32 type;
    Uint32 reserved;
    Uint64 timestamp;
    SDL_WindowID windowID;
    const char* text;
};

struct SDL_MouseMotionEvent {
    Uint32 type;
    Uint32 reserved;
    Uint64 timestamp;
    SDL_WindowID windowID;
    Uint32 which;
    SDL_MouseButtonFlags state;
    float x, y;
    float xrel, yrel;
};

struct SDL_MouseButtonEvent {
    Uint32 type;
    Uint32 reserved;
    Uint64 timestamp;
    SDL_WindowID windowID;
    Uint32 which;
    Uint8 button;
    bool down;
    Uint8 clicks;
    Uint8 padding;
    float x, y;
};

struct SDL_MouseWheelEvent {
    Uint32 type;
    Uint32 reserved;
    Uint64 timestamp;
    SDL_WindowID windowID;
    Uint32 which;
    float x, y;
    Uint32 direction;
    float mouse_x, mouse_y;
};

struct SDL_UserEvent {
    Uint32 type;
    Uint32 reserved;
    Uint64 timestamp;
    SDL_WindowID windowID;
    Sint32 code;
    void* data1;
    void* data2;
};

union SDL_Event {
    Uint32 type;
    SDL_CommonEvent common;
    SDL_QuitEvent quit;
    SDL_WindowEvent window;
    SDL_KeyboardEvent key;
    SDL_TextInputEvent text;
    SDL_MouseMotionEvent motion;
    SDL_MouseButtonEvent button;
    SDL_MouseWheelEvent wheel;
    SDL_UserEvent user;
    Uint8 padding[128];
};

struct SDL_DialogFileFilter {
    const char* name;
    const char* pattern; // ";"-separated extensions, or "*"
};
// filelist: NULL on error (see SDL_GetError), an empty list on cancel, else absolute paths ending
// with NULL. May be called on another thread.
typedef void (*SDL_DialogFileCallback)(void* userdata, const char* const* filelist, int filter);

// ---- Constants under their SDL3 names ----

#define SDL_KMOD_NONE KMOD_NONE
#define SDL_KMOD_LSHIFT KMOD_LSHIFT
#define SDL_KMOD_RSHIFT KMOD_RSHIFT
#define SDL_KMOD_SHIFT KMOD_SHIFT
#define SDL_KMOD_LCTRL KMOD_LCTRL
#define SDL_KMOD_RCTRL KMOD_RCTRL
#define SDL_KMOD_CTRL KMOD_CTRL
#define SDL_KMOD_LALT KMOD_LALT
#define SDL_KMOD_RALT KMOD_RALT
#define SDL_KMOD_ALT KMOD_ALT
#define SDL_KMOD_GUI KMOD_GUI

// SDL3's upper-case letter keys have the values of SDL2's lower-case ones.
#define SDLK_A SDLK_a
#define SDLK_B SDLK_b
#define SDLK_C SDLK_c
#define SDLK_D SDLK_d
#define SDLK_E SDLK_e
#define SDLK_F SDLK_f
#define SDLK_G SDLK_g
#define SDLK_H SDLK_h
#define SDLK_I SDLK_i
#define SDLK_J SDLK_j
#define SDLK_K SDLK_k
#define SDLK_L SDLK_l
#define SDLK_M SDLK_m
#define SDLK_N SDLK_n
#define SDLK_O SDLK_o
#define SDLK_P SDLK_p
#define SDLK_Q SDLK_q
#define SDLK_R SDLK_r
#define SDLK_S SDLK_s
#define SDLK_T SDLK_t
#define SDLK_U SDLK_u
#define SDLK_V SDLK_v
#define SDLK_W SDLK_w
#define SDLK_X SDLK_x
#define SDLK_Y SDLK_y
#define SDLK_Z SDLK_z

#define SDL_SYSTEM_CURSOR_DEFAULT SDL_SYSTEM_CURSOR_ARROW
#define SDL_SYSTEM_CURSOR_TEXT SDL_SYSTEM_CURSOR_IBEAM
#define SDL_SYSTEM_CURSOR_POINTER SDL_SYSTEM_CURSOR_HAND
#define SDL_SYSTEM_CURSOR_EW_RESIZE SDL_SYSTEM_CURSOR_SIZEWE
#define SDL_SYSTEM_CURSOR_NS_RESIZE SDL_SYSTEM_CURSOR_SIZENS

#define SDL_HINT_APP_ID "SDL_APP_ID"

// ---- Wrappers with SDL3's contracts ----

namespace teno_sdl3 {

bool Init(Uint32 flags); // also stops text input, which SDL2 starts with video
void Quit();             // also ends the open-file dialogs still on screen
bool SetAppMetadata(const char* name, const char* version, const char* identifier);
bool SetError(const char* format, ...) SDL_PRINTF_VARARG_FUNC(1);
Uint64 GetTicks();
const char* GetBasePath(); // owned by the layer, never freed by the caller

SDL_Window* CreateWindow(const char* title, int w, int h, Uint64 flags);
bool SetWindowTitle(SDL_Window* window, const char* title);
bool SetWindowIcon(SDL_Window* window, SDL_Surface* icon);
bool RaiseWindow(SDL_Window* window);
bool GetWindowSize(SDL_Window* window, int* w, int* h);
bool StartTextInput(SDL_Window* window);
bool StopTextInput(SDL_Window* window);
bool TextInputActive(SDL_Window* window);

bool PollEvent(SDL_Event* event);
bool WaitEventTimeout(SDL_Event* event, Sint32 timeout_ms);
bool PushEvent(SDL_Event* event);
SDL_MouseButtonFlags GetMouseState(float* x, float* y);

bool SetCursor(SDL_Cursor* cursor);
void DestroyCursor(SDL_Cursor* cursor);
bool SetClipboardText(const char* text);
// Not an SDL3 call: whether SDL_SetClipboardText takes a text of `bytes` bytes, else false with the
// reason in SDL_GetError. Asked before a text of megabytes is built, so that one the clipboard
// would refuse is never built.
bool ClipboardTakes(std::size_t bytes);
// Also large texts, which X11 owners send in pieces; "" with the reason in SDL_GetError when the
// clipboard could not be read.
char* GetClipboardText();
bool OpenURL(const char* url);

// name NULL picks the default driver; otherwise the named one ("software", "opengl", ...).
SDL_Renderer* CreateRenderer(SDL_Window* window, const char* name);
void DestroyRenderer(SDL_Renderer* renderer); // its textures become dead handles, as in SDL3
const char* GetRendererName(SDL_Renderer* renderer);
bool GetCurrentRenderOutputSize(SDL_Renderer* renderer, int* w, int* h);
bool SetRenderViewport(SDL_Renderer* renderer, const SDL_Rect* rect);
bool SetRenderClipRect(SDL_Renderer* renderer, const SDL_Rect* rect);
bool SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
bool SetRenderDrawBlendMode(SDL_Renderer* renderer, SDL_BlendMode mode);
bool RenderClear(SDL_Renderer* renderer);
bool RenderPresent(SDL_Renderer* renderer);
bool RenderFillRect(SDL_Renderer* renderer, const SDL_FRect* rect);
bool RenderRect(SDL_Renderer* renderer, const SDL_FRect* rect);
bool RenderLine(SDL_Renderer* renderer, float x1, float y1, float x2, float y2);
bool RenderTexture(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect* src, const SDL_FRect* dst);
bool RenderGeometry(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Vertex* vertices, int num_vertices,
    const int* indices, int num_indices);
SDL_Surface* RenderReadPixels(SDL_Renderer* renderer, const SDL_Rect* rect); // ARGB8888; caller destroys

SDL_Texture* CreateTextureFromSurface(SDL_Renderer* renderer, SDL_Surface* surface);
void DestroyTexture(SDL_Texture* texture); // a dead or unknown handle is ignored, as in SDL3
bool GetTextureSize(SDL_Texture* texture, float* w, float* h);
bool SetTextureBlendMode(SDL_Texture* texture, SDL_BlendMode mode);
bool SetTextureAlphaMod(SDL_Texture* texture, Uint8 alpha);
bool SetTextureColorMod(SDL_Texture* texture, Uint8 r, Uint8 g, Uint8 b);

SDL_Surface* CreateSurface(int w, int h, Uint32 format);
bool SaveBMP(SDL_Surface* surface, const char* file);

// Runs zenity with an argument list (no shell) on a worker thread and calls back from there.
void ShowOpenFileDialog(SDL_DialogFileCallback callback, void* userdata, SDL_Window* window,
    const SDL_DialogFileFilter* filters, int nfilters, const char* default_location, bool allow_many);
// The same for a file to write; zenity asks before a file that exists is replaced.
void ShowSaveFileDialog(SDL_DialogFileCallback callback, void* userdata, SDL_Window* window,
    const SDL_DialogFileFilter* filters, int nfilters, const char* default_location);

} // namespace teno_sdl3

#ifndef TENO_SDL_LAYER_IMPL
#define SDL_Init teno_sdl3::Init
#define SDL_Quit teno_sdl3::Quit
#define SDL_SetAppMetadata teno_sdl3::SetAppMetadata
#define SDL_SetError teno_sdl3::SetError
#define SDL_GetTicks teno_sdl3::GetTicks
#define SDL_GetBasePath teno_sdl3::GetBasePath
#define SDL_CreateWindow teno_sdl3::CreateWindow
#define SDL_SetWindowTitle teno_sdl3::SetWindowTitle
#define SDL_SetWindowIcon teno_sdl3::SetWindowIcon
#define SDL_RaiseWindow teno_sdl3::RaiseWindow
#define SDL_GetWindowSize teno_sdl3::GetWindowSize
#define SDL_StartTextInput teno_sdl3::StartTextInput
#define SDL_StopTextInput teno_sdl3::StopTextInput
#define SDL_TextInputActive teno_sdl3::TextInputActive
#define SDL_PollEvent teno_sdl3::PollEvent
#define SDL_WaitEventTimeout teno_sdl3::WaitEventTimeout
#define SDL_PushEvent teno_sdl3::PushEvent
#define SDL_GetMouseState teno_sdl3::GetMouseState
#define SDL_SetCursor teno_sdl3::SetCursor
#define SDL_DestroyCursor teno_sdl3::DestroyCursor
#define SDL_SetClipboardText teno_sdl3::SetClipboardText
#define SDL_GetClipboardText teno_sdl3::GetClipboardText
#define SDL_OpenURL teno_sdl3::OpenURL
#define SDL_CreateRenderer teno_sdl3::CreateRenderer
#define SDL_DestroyRenderer teno_sdl3::DestroyRenderer
#define SDL_GetRendererName teno_sdl3::GetRendererName
#define SDL_GetCurrentRenderOutputSize teno_sdl3::GetCurrentRenderOutputSize
#define SDL_SetRenderViewport teno_sdl3::SetRenderViewport
#define SDL_SetRenderClipRect teno_sdl3::SetRenderClipRect
#define SDL_SetRenderDrawColor teno_sdl3::SetRenderDrawColor
#define SDL_SetRenderDrawBlendMode teno_sdl3::SetRenderDrawBlendMode
#define SDL_RenderClear teno_sdl3::RenderClear
#define SDL_RenderPresent teno_sdl3::RenderPresent
#define SDL_RenderFillRect teno_sdl3::RenderFillRect
#define SDL_RenderRect teno_sdl3::RenderRect
#define SDL_RenderLine teno_sdl3::RenderLine
#define SDL_RenderTexture teno_sdl3::RenderTexture
#define SDL_RenderGeometry teno_sdl3::RenderGeometry
#define SDL_RenderReadPixels teno_sdl3::RenderReadPixels
#define SDL_CreateTextureFromSurface teno_sdl3::CreateTextureFromSurface
#define SDL_DestroyTexture teno_sdl3::DestroyTexture
#define SDL_GetTextureSize teno_sdl3::GetTextureSize
#define SDL_SetTextureBlendMode teno_sdl3::SetTextureBlendMode
#define SDL_SetTextureAlphaMod teno_sdl3::SetTextureAlphaMod
#define SDL_SetTextureColorMod teno_sdl3::SetTextureColorMod
#define SDL_CreateSurface teno_sdl3::CreateSurface
#define SDL_DestroySurface SDL_FreeSurface
#undef SDL_SaveBMP
#define SDL_SaveBMP teno_sdl3::SaveBMP
#define SDL_ShowOpenFileDialog teno_sdl3::ShowOpenFileDialog
#define SDL_ShowSaveFileDialog teno_sdl3::ShowSaveFileDialog
#endif
