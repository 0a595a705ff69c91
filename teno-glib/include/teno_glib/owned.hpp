// Owning pointers for what GLib and the libraries on it hand over: a reference to an object,
// memory to g_free, an error, a boxed value with an unref of its own. Each is released once, when
// its owner goes, so no early return or thrown exception leaks it and nothing releases it twice.
//
// Own only what a call hands over ("transfer full" in its documentation: a _new function, a
// getter that copies, g_weak_ref_get). A "transfer none" answer is borrowed and never goes in one
// of these; a floating reference (a new widget, a new GtkFileFilter) is sunk by whoever takes it,
// or by g_object_ref_sink before it is owned here.
#pragma once

#include "teno_base/owned.hpp"

#include <glib-object.h>

namespace teno_glib {

using teno_base::out;
using teno_base::Owned;

// One full reference to a GObject.
template <class T>
using ObjectPtr = Owned<T, g_object_unref>;

// Memory to g_free: a returned string (TextPtr) or buffer.
template <class T>
using MemoryPtr = Owned<T, g_free>;
using TextPtr = MemoryPtr<char>;
// A NULL-terminated list of strings to g_strfreev.
using StrvPtr = Owned<char*, g_strfreev>;

using ErrorPtr = Owned<GError, g_error_free>;
using BytesPtr = Owned<GBytes, g_bytes_unref>;
using UriPtr = Owned<GUri, g_uri_unref>;

}
