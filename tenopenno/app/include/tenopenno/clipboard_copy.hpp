// Copying a text that may be megabytes: its size is known before it is built, and a text the
// clipboard would refuse is refused at once, without building it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tenopenno {

// Whether the clipboard takes a text of `bytes` bytes, else false with the reason in SDL_GetError.
using ClipboardCheck = bool (*)(std::size_t bytes);
// The clipboard's own check: any size where it has no limit.
bool clipboard_takes(std::size_t bytes);

// Puts the text `make` builds on the clipboard. `bytes` is its size, or at least that: when
// `check` refuses it, nothing is built; an empty text leaves the clipboard as it was. Returns why
// nothing was copied, nothing when it was.
std::optional<std::string> copy_to_clipboard(std::size_t bytes, const std::function<std::string()>& make,
    ClipboardCheck check = clipboard_takes);

}
