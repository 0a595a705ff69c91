/*
 * Tests the GLib owning pointers: an object lives until its last owning pointer lets go, and a
 * move passes the reference on. out() hands an owner's slot to a C call, and the owner takes
 * whatever the call stored there.
 */
#include "teno_glib/owned.hpp"

#include <gtest/gtest.h>

namespace {

using teno_glib::ErrorPtr;
using teno_glib::ObjectPtr;
using teno_glib::out;
using teno_glib::UriPtr;

// GObject sets watch to null when the object is finalised, so watch shows whether the object still
// lives after each owner lets go.
TEST(Owned, AnObjectGoesWithItsLastOwner)
{
    ObjectPtr<GObject> first(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    gpointer watch = first.get();
    g_object_add_weak_pointer(first.get(), &watch);
    ObjectPtr<GObject> second(G_OBJECT(g_object_ref(first.get())));
    first.reset();
    EXPECT_NE(watch, nullptr) << "the second reference keeps it";
    ObjectPtr<GObject> moved = std::move(second);
    EXPECT_NE(watch, nullptr) << "a move hands the reference on";
    moved.reset();
    EXPECT_EQ(watch, nullptr);
}

TEST(Owned, OutTakesWhatTheCallStored)
{
    ErrorPtr error;
    // out(error) passes the address of the owner's slot, so the GError that g_uri_parse stores on
    // failure belongs to error.
    UriPtr uri(g_uri_parse("not an address", G_URI_FLAGS_NONE, out(error)));
    EXPECT_FALSE(uri);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, G_URI_ERROR);

    // A call that stores nothing leaves the owner empty, and the error it held is released.
    uri.reset(g_uri_parse("https://example.org/", G_URI_FLAGS_NONE, out(error)));
    EXPECT_TRUE(uri);
    EXPECT_FALSE(error);
}

}
