// The window side of the page's own caption: no frame from the window manager, an X11 shape with
// rounded corners that follows every configure and state change, and a press gesture (capture
// phase, so it sees presses before the web view) that hands presses near an edge to the window
// manager as a resize drag.
#include "teno_platform/controls.hpp"

#include "teno_glib/weak_ref.hpp"
#include "teno_platform/caption.hpp"
#include "teno_platform/shadow.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace teno_platform::caption {

namespace {

// Marks a window whose controls are installed.
constexpr const char* installed_key = "teno-platform-caption-controls";

bool is_x11(GdkWindow* gdk_window)
{
    return std::strstr(G_OBJECT_TYPE_NAME(gdk_window_get_display(gdk_window)), "X11") != nullptr;
}

bool is_fullscreen(GdkWindow* gdk_window)
{
    return (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

gboolean shape_cb(GtkWidget* window, GdkEvent*, gpointer)
{
    round_window::apply(GTK_WINDOW(window));
    return FALSE;
}

int root_coordinate(double value)
{
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(value), low, high));
}

void pressed_cb(GtkGestureMultiPress* gesture, gint, gdouble x, gdouble y, gpointer data)
{
    const auto owned_window = teno_glib::strong_ref<GtkWindow>(data);
    if (!owned_window)
        return;
    GtkWindow* window = owned_window.get();
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    const bool may_resize = gtk_window_get_resizable(window) && !gtk_window_is_maximized(window) && gdk_window
        && !is_fullscreen(gdk_window);
    const auto edge = may_resize ? edge_for(x, y, gtk_widget_get_allocated_width(GTK_WIDGET(window)),
                          gtk_widget_get_allocated_height(GTK_WIDGET(window)))
                                 : std::nullopt;
    GdkEventSequence* sequence = gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture));
    const GdkEvent* last = edge ? gtk_gesture_get_last_event(GTK_GESTURE(gesture), sequence) : nullptr;
    if (last) {
        const teno_glib::Owned<GdkEvent, gdk_event_free> owned_event(gdk_event_copy(last));
        GdkEvent* event = owned_event.get();
        double root_x = 0;
        double root_y = 0;
        if (gdk_event_get_root_coords(event, &root_x, &root_y)) {
            gtk_gesture_set_sequence_state(GTK_GESTURE(gesture), sequence, GTK_EVENT_SEQUENCE_CLAIMED);
            gtk_window_begin_resize_drag(window, static_cast<GdkWindowEdge>(*edge), 1, root_coordinate(root_x),
                root_coordinate(root_y), gdk_event_get_time(event));
            // The window manager grabs the pointer now and the release never reaches us: forget the
            // press, as GTK does after starting its own window drags, so no stale sequence remains.
            gtk_event_controller_reset(GTK_EVENT_CONTROLLER(gesture));
        }
    }
}

// Keeps the gesture until the window goes; releasing this handler releases the gesture. A press
// still held is let go by resetting the gesture: changing a sequence's state from here would run
// GTK's own handlers on a window that is being torn down.
void destroy_cb(GtkWidget*, gpointer gesture) { gtk_event_controller_reset(GTK_EVENT_CONTROLLER(gesture)); }

void install_resize_gesture(GtkWindow* window)
{
    GtkGesture* gesture = gtk_gesture_multi_press_new(GTK_WIDGET(window));
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(gesture), 1);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(gesture), GTK_PHASE_CAPTURE);
    g_signal_connect_data(gesture, "pressed", G_CALLBACK(pressed_cb), teno_glib::new_weak_ref(window),
        teno_glib::free_weak_ref, GConnectFlags(0));
    g_signal_connect_data(
        window, "destroy", G_CALLBACK(destroy_cb), gesture,
        [](gpointer gesture, GClosure*) { g_object_unref(gesture); }, GConnectFlags(0));
}

}

namespace round_window {

void apply(GtkWindow* window)
{
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk_window || !is_x11(gdk_window))
        return;
    if (gtk_window_is_maximized(window) || is_fullscreen(gdk_window)) {
        gdk_window_shape_combine_region(gdk_window, nullptr, 0, 0);
        return;
    }
    const int w = gdk_window_get_width(gdk_window);
    const int h = gdk_window_get_height(gdk_window);
    const int r = std::min({ corner_radius(), w / 2, h / 2 });
    if (r <= 0)
        return;
    const cairo_rectangle_int_t middle { 0, r, w, h - 2 * r };
    cairo_region_t* region = cairo_region_create_rectangle(&middle);
    const std::vector<int> insets = corner_insets(r);
    for (int i = 0; i < r; ++i) {
        const int k = insets[static_cast<size_t>(i)];
        const cairo_rectangle_int_t top { k, i, w - 2 * k, 1 };
        const cairo_rectangle_int_t bottom { k, h - 1 - i, w - 2 * k, 1 };
        cairo_region_union_rectangle(region, &top);
        cairo_region_union_rectangle(region, &bottom);
    }
    gdk_window_shape_combine_region(gdk_window, region, 0, 0);
    cairo_region_destroy(region);
}

}

void install_controls(GtkWindow* window)
{
    if (g_object_get_data(G_OBJECT(window), installed_key)) {
        round_window::apply(window);
        return;
    }
    g_object_set_data(G_OBJECT(window), installed_key, GINT_TO_POINTER(1));
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window))) {
        if (is_x11(gdk_window)) {
            gtk_window_set_decorated(window, TRUE);
            gdk_window_set_decorations(gdk_window, GdkWMDecoration(0));
        } else {
            gtk_window_set_decorated(window, FALSE);
        }
    }
    round_window::apply(window);
    g_signal_connect(window, "configure-event", G_CALLBACK(shape_cb), nullptr);
    g_signal_connect(window, "window-state-event", G_CALLBACK(shape_cb), nullptr);
    shadow::install(window);
    install_resize_gesture(window);
}

}
