// A weak reference on the heap, as the data of a signal handler or an idle source that may run
// after its object is gone: new_weak_ref makes it, free_weak_ref is the data's destroy notify (for
// a handler or for a source), strong_ref answers the object while it lives.
#pragma once

#include "teno_glib/owned.hpp"

namespace teno_glib {

[[nodiscard]] inline GWeakRef* new_weak_ref(gpointer object)
{
    auto* ref = g_new0(GWeakRef, 1);
    g_weak_ref_init(ref, object);
    return ref;
}

inline void free_weak_ref(gpointer data)
{
    g_weak_ref_clear(static_cast<GWeakRef*>(data));
    g_free(data);
}

inline void free_weak_ref(gpointer data, GClosure*) { free_weak_ref(data); }

// A full reference to the object, or null once it is gone.
template <class T>
[[nodiscard]] ObjectPtr<T> strong_ref(gpointer weak)
{
    return ObjectPtr<T>(static_cast<T*>(g_weak_ref_get(static_cast<GWeakRef*>(weak))));
}

}
