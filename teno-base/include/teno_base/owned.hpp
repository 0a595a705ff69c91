// A pointer that one C function releases, owned: Owned<zip_t, zip_discard>,
// Owned<TTF_Font, TTF_CloseFont>. It is released once, when its owner goes, and never when null.
// The libraries' usual handles have aliases beside their users (teno-glib for GLib and GObject,
// tenopenno's sdl_handles.hpp, teno-container's zip_handles.hpp).
#pragma once

#include <memory>

namespace teno_base {

// The deleter that calls `release` on the pointer.
template <auto release>
struct Release {
    template <class T>
    void operator()(T* pointer) const noexcept
    {
        release(pointer);
    }
};

template <class T, auto release>
using Owned = std::unique_ptr<T, Release<release>>;

// A C function's out-parameter for an owner, as in `g_file_get_contents(path, out(text), &size,
// out(error))`. The call gets the address of a fresh pointer, and the owner takes what the call stored there (or
// null) when the full expression ends. Through `...` pass a plain pointer and own it after the call.
template <class Ptr>
class Out {
public:
    explicit Out(Ptr& owner) noexcept : m_owner(owner) { }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    ~Out() { m_owner.reset(m_stored); }

    operator typename Ptr::pointer *() noexcept { return &m_stored; }

private:
    Ptr& m_owner;
    typename Ptr::pointer m_stored = nullptr;
};

template <class Ptr>
[[nodiscard]] Out<Ptr> out(Ptr& owner) noexcept
{
    return Out<Ptr>(owner);
}

}
