#include "webhost/dialogs.hpp"

#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <optional>

#include <gtk/gtk.h>

#include "teno_glib/owned.hpp"
#include "webhost/host.hpp"

namespace webhost {

DialogAnswer ask(DialogProvider& provider, DialogRequest request)
{
    std::promise<DialogAnswer> channel;
    std::future<DialogAnswer> answer = channel.get_future();
    provider.show(std::move(request), [channel = std::move(channel)](DialogAnswer a) mutable {
        try {
            channel.set_value(std::move(a));
        } catch (const std::future_error&) {
            // Answered before: the first answer stands.
        }
    });
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return std::unexpected(std::string(closed_channel_text));
    }
}

// The dialogs shown and not yet answered, shared with the callbacks on the main loop.
struct GtkDialogs::Shown {
    struct Open {
        DialogReply reply;
        teno_glib::ObjectPtr<GtkFileChooserNative> dialog; // once presented
    };
    std::mutex mutex;
    bool closed = false;
    std::uint64_t next = 0;
    std::map<std::uint64_t, Open> open;

    // A dialog that is still open, taken out; none after close_all.
    std::optional<Open> take(std::uint64_t id)
    {
        std::lock_guard lock(mutex);
        auto found = open.find(id);
        if (found == open.end())
            return std::nullopt;
        Open taken = std::move(found->second);
        open.erase(found);
        return taken;
    }
};

namespace {

struct Response {
    std::shared_ptr<GtkDialogs::Shown> shown;
    std::uint64_t id;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data)
{
    auto* context = static_cast<Response*>(data);
    std::optional<GtkDialogs::Shown::Open> taken = context->shown->take(context->id);
    if (!taken)
        return; // closed by close_all, which also lets the dialog go
    DialogAnswer answer = std::nullopt;
    if (response == GTK_RESPONSE_ACCEPT) {
        // The file name in the file system's own bytes, not converted to UTF-8.
        if (const teno_glib::TextPtr name { gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) })
            answer = std::filesystem::path(name.get());
        else
            answer = std::unexpected(std::string(not_a_local_file_text));
    }
    taken->dialog.reset();
    taken->reply(std::move(answer));
}

void free_response(gpointer data, GClosure*) { delete static_cast<Response*>(data); }

void present(const std::shared_ptr<GtkDialogs::Shown>& shown, std::uint64_t id, const DialogRequest& request)
{
    const bool save = request.kind == DialogRequest::Kind::Save;
    teno_glib::ObjectPtr<GtkFileChooserNative> owned(gtk_file_chooser_native_new(nullptr, nullptr,
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
    GtkFileChooserNative* dialog = owned.get();
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    for (const auto& filter : request.filters) {
        GtkFileFilter* patterns = gtk_file_filter_new();
        gtk_file_filter_set_name(patterns, filter.name.c_str());
        for (const auto& extension : filter.extensions)
            gtk_file_filter_add_pattern(patterns, ("*." + extension).c_str());
        gtk_file_chooser_add_filter(chooser, patterns);
    }
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!request.suggested.empty())
            gtk_file_chooser_set_current_name(chooser, request.suggested.c_str());
    }
    {
        std::lock_guard lock(shown->mutex);
        auto found = shown->open.find(id);
        if (found == shown->open.end())
            return;
        found->second.dialog = std::move(owned);
    }
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), new Response { shown, id }, free_response,
        GConnectFlags {});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}

GtkDialogs::GtkDialogs() : m_shown(std::make_shared<Shown>()) { }

GtkDialogs::~GtkDialogs() = default;

void GtkDialogs::show(DialogRequest request, DialogReply reply)
{
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_shown->mutex);
        if (m_shown->closed)
            return; // the reply is dropped: the channel closes
        id = m_shown->next++;
        m_shown->open.emplace(id, Shown::Open { std::move(reply), nullptr });
    }
    post_to_main([shown = m_shown, id, request = std::move(request)] { present(shown, id, request); });
}

void GtkDialogs::close_all()
{
    std::map<std::uint64_t, Shown::Open> open;
    {
        std::lock_guard lock(m_shown->mutex);
        m_shown->closed = true;
        open.swap(m_shown->open);
    }
    for (auto& [id, entry] : open)
        if (entry.dialog)
            gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(entry.dialog.get()));
    // The dialogs and replies go with `open`: the replies' tasks answer the closed-channel text.
}

}
