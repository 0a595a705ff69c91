#include "x11_clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <climits>
#include <memory>
#include <optional>

namespace teno_sdl3::detail {
namespace {

using Clock = std::chrono::steady_clock;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

struct XFreer {
    void operator()(unsigned char* data) const { XFree(data); }
};

// Waits until `window` gets a SelectionNotify, or a new value of `property` when `property` is
// not None; false when the deadline passes first.
bool wait_for(Display* display, Window window, Atom property, Clock::time_point deadline, void (*pump)(), XEvent* event)
{
    for (;;) {
        while (XPending(display) > 0) {
            XNextEvent(display, event);
            if (event->xany.window != window)
                continue;
            if (property == None && event->type == SelectionNotify)
                return true;
            if (property != None && event->type == PropertyNotify && event->xproperty.atom == property
                && event->xproperty.state == PropertyNewValue)
                return true;
        }
        if (Clock::now() >= deadline)
            return false;
        if (pump)
            pump();
        pollfd ready { ConnectionNumber(display), POLLIN, 0 };
        ::poll(&ready, 1, 10);
    }
}

}

std::expected<std::string, std::string> read_x11_clipboard(void (*pump)(), const ClipboardLimits& limits)
{
    const std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(nullptr));
    if (!connection)
        return std::unexpected(std::string("the X display cannot be reached"));
    Display* display = connection.get();
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    const Atom property = XInternAtom(display, "TENO_CLIPBOARD", False);
    if (XGetSelectionOwner(display, clipboard) == None)
        return std::string();
    // An unmapped window to receive the text; it goes with the connection.
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    XFlush(display);

    XEvent event {};
    if (!wait_for(display, window, None, Clock::now() + limits.patience, pump, &event))
        return std::unexpected(std::string("the program holding the clipboard did not answer"));
    if (event.xselection.property == None)
        return std::unexpected(std::string("the clipboard holds no text"));

    // Reads and deletes the property; deleting it also asks an INCR owner for the next piece.
    std::string text;
    std::optional<std::string> failure;
    auto take = [&](Atom* type) -> std::size_t {
        Atom actual = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &actual, &format,
                &items, &after, &data)
            != Success) {
            failure = "the clipboard could not be read";
            return 0;
        }
        const std::unique_ptr<unsigned char, XFreer> owned(data);
        *type = actual;
        if (actual == incr || format != 8 || !data)
            return 0;
        if (text.size() + items > limits.max_bytes) {
            failure =
                "the clipboard holds more than " + std::to_string(limits.max_bytes / (1024 * 1024)) + " MB of text";
            return 0;
        }
        text.append(reinterpret_cast<const char*>(data), items);
        return items;
    };
    Atom type = None;
    take(&type);
    if (failure)
        return std::unexpected(*failure);
    if (type != incr)
        return text;
    for (;;) {
        if (!wait_for(display, window, property, Clock::now() + limits.patience, pump, &event))
            return std::unexpected(std::string("the program holding the clipboard stopped sending it"));
        const std::size_t piece = take(&type);
        if (failure)
            return std::unexpected(*failure);
        if (piece == 0)
            return text; // the empty piece ends the transfer
    }
}

std::size_t x11_clipboard_room()
{
    const std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(nullptr));
    if (!connection)
        return 0;
    // In 4-byte units, with the big-requests extension or without it; a property's request takes
    // 24 bytes of its own.
    long units = XExtendedMaxRequestSize(connection.get());
    if (units <= 0)
        units = XMaxRequestSize(connection.get());
    constexpr long header_units = 6;
    return units > header_units ? std::size_t(units - header_units) * 4 : 0;
}

}
