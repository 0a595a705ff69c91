// pick_database through the real GtkFileChooserNative under Xvfb: xdotool types a path into the
// open dialog (answer-chooser), and the command answers the chosen file's id; Escape cancels.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "teno_testing/temp_dir.hpp"
#include "tenodorix/commands.hpp"
#include "webhost/host.hpp"

using nlohmann::json;
using webhost::Answer;

namespace {

// Runs the command on the pool while the main loop runs here; answers it, or a failure after a
// minute. `answer_dialog` drives the chooser from another thread. The answer is kept on the heap:
// a dialog closed after the minute still answers, later, and that answer must land somewhere and
// be taken here, not end a later call's loop.
Answer call_with_loop(tenodorix::App& app, webhost::WorkerPool& pool, std::string_view name, const std::string& script)
{
    static const tenodorix::CommandTable table = tenodorix::command_table();
    auto answer = std::make_shared<std::optional<Answer>>();
    webhost::dispatch(table, name, json::object(), app, pool, webhost::Responder([answer](Answer a) {
        webhost::post_to_main([answer, a = std::move(a)] {
            *answer = a;
            if (gtk_main_level() > 0)
                gtk_main_quit();
        });
    }));
    std::thread driver([script] { EXPECT_EQ(std::system(script.c_str()), 0) << script; });
    guint timeout = g_timeout_add_seconds(
        60,
        [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    gtk_main();
    const bool answered = answer->has_value();
    if (answered)
        g_source_remove(timeout);
    driver.join();
    if (!answered) {
        app.dialogs->close_all();
        // The closed dialog's answer comes through the loop; wait for it, ten seconds at most.
        const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        while (!answer->has_value() && g_get_monotonic_time() < end) {
            if (!g_main_context_iteration(nullptr, FALSE))
                g_usleep(10000);
        }
        return Answer { Answer::Kind::Failure, "the dialog never answered" };
    }
    return **answer;
}

}

TEST(Chooser, PickDatabaseThroughTheRealDialog)
{
    setenv("GTK_USE_PORTAL", "0", 1);
    g_set_prgname("dorix-chooser-test");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    teno_testing::TempDir folder;
    const auto database = folder / "chosen.db";
    teno_testing::write_file(database, "");

    tenodorix::App app;
    app.dialogs = std::make_shared<webhost::GtkDialogs>();
    webhost::WorkerPool pool;
    const std::string driver = std::string(std::getenv("TENO_ANSWER_CHOOSER")) + " dorix-chooser-test ";

    Answer chosen = call_with_loop(app, pool, "pick_database", driver + "'" + database.string() + "'");
    ASSERT_EQ(chosen.kind, Answer::Kind::Success) << chosen.text;
    json record = json::parse(chosen.text);
    ASSERT_TRUE(record.is_object()) << chosen.text;
    EXPECT_EQ(record["name"], "chosen.db");
    EXPECT_EQ(record["id"].get<std::string>().size(), 32u);
    EXPECT_EQ(*app.maps.paths.lock()->find(record["id"]), database);

    Answer cancelled = call_with_loop(app, pool, "pick_database", driver + "--cancel");
    EXPECT_EQ(cancelled.kind, Answer::Kind::Success) << cancelled.text;
    EXPECT_EQ(cancelled.text, "null");
    app.dialogs->close_all();
}
