// The native side of a caption the page draws itself: a window without the window manager's
// frame gets rounded corners (an X11 shape kept up to date), resizing from its edges (a press
// near an edge becomes the window manager's resize drag) and, under KWin, a shadow. GTK main
// thread only.
#pragma once

#include <gtk/gtk.h>

namespace teno_platform::caption {

// Takes the window manager's frame off the window (on X11: decorated for GTK, no decorations
// for the window manager; elsewhere undecorated), shapes it and keeps the shape up to date,
// installs the KWin shadow and the edge-resize gesture. The gesture sees presses before the web
// view does. A second call on the same window only shapes it again: the page calls this once per
// load, and a reload must not add handlers, gestures or X connections.
void install_controls(GtkWindow* window);

namespace round_window {

// Sets the window's X11 shape from its state and size: rounded corners of the desktop's radius,
// no shape while maximised or fullscreen, unchanged when the radius does not fit (r <= 0).
// Does nothing without a GDK window or on a back end other than X11.
void apply(GtkWindow* window);

}

}
