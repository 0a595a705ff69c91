#include "webhost/commands.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

using nlohmann::json;
using webhost::Answer;
using webhost::Kind;
using webhost::Reply;

namespace {

struct Context {
    std::thread::id ran_on;
    int runs = 0;
};

struct RowArgs {
    std::string id;
    std::int64_t limit = 0;
};

webhost::CommandTable<Context> make_table()
{
    webhost::CommandTable<Context> table;
    auto read = [](webhost::ArgReader& r, RowArgs& a) {
        r.required("id", a.id);
        r.required("limit", a.limit);
    };
    auto body = [](Context& c, RowArgs& a) -> Reply {
        c.ran_on = std::this_thread::get_id();
        ++c.runs;
        if (a.limit < 0)
            return std::unexpected(std::string("negative"));
        return json::array({ a.id, a.limit });
    };
    table.add<RowArgs>("rows", Kind::Sync, read, body);
    table.add<RowArgs>("rows_task", Kind::Task, read, body);
    table.add_plain("throws", Kind::Sync, [](Context&) -> Reply { throw std::runtime_error("boom"); });
    table.add_plain("written", Kind::Sync,
        [](Context&) -> Reply { return webhost::JsonText { R"({"b":1,"a":[2]})" }; });
    return table;
}

Answer call(const webhost::CommandTable<Context>& table, std::string_view name, const char* args, Context& context,
    webhost::WorkerPool& pool)
{
    std::promise<Answer> answer;
    auto future = answer.get_future();
    webhost::dispatch(table, name, json::parse(args), context, pool,
        webhost::Responder([&answer](Answer a) { answer.set_value(std::move(a)); }));
    return future.get();
}

}

TEST(Dispatch, AnswersEveryKindOfOutcome)
{
    auto table = make_table();
    Context context;
    webhost::WorkerPool pool;
    struct Case {
        const char* name;
        const char* args;
        Answer::Kind kind;
        const char* text;
    };
    const Case cases[] = {
        { "rows", R"({"id":"a","limit":3,"unknown":1})", Answer::Kind::Success, R"(["a",3])" },
        { "rows", R"({"id":"a","limit":-1})", Answer::Kind::Failure, "negative" },
        { "rows", R"({"id":"a","limit":"10"})", Answer::Kind::Failure,
            "invalid args `limit` for command `rows`: invalid type: string \"10\", expected a signed 64-bit integer" },
        { "Rows", R"({})", Answer::Kind::Failure, "Command Rows not found" },
        { "throws", R"({})", Answer::Kind::Failure, "internal error: boom" },
        { "written", R"({})", Answer::Kind::Success, R"({"b":1,"a":[2]})" },
        { "rows_task", R"({"id":"b","limit":1})", Answer::Kind::Success, R"(["b",1])" },
        { "rows_task", R"({"id":"b"})", Answer::Kind::Failure,
            "invalid args `limit` for command `rows_task`: command rows_task missing required key limit" },
    };
    for (const auto& c : cases) {
        Answer answer = call(table, c.name, c.args, context, pool);
        EXPECT_EQ(answer.kind, c.kind) << c.name << " " << c.args;
        EXPECT_EQ(answer.text, c.text) << c.name << " " << c.args;
    }
}

TEST(Dispatch, SyncRunsOnTheCallerAndTasksOnAWorkerWithoutTouchingTheBodyOnBadArguments)
{
    auto table = make_table();
    Context context;
    webhost::WorkerPool pool;
    EXPECT_EQ(pool.worker_count(), 0u); // no thread before the first task
    call(table, "rows", R"({"id":"a","limit":1})", context, pool);
    EXPECT_EQ(context.ran_on, std::this_thread::get_id());
    EXPECT_EQ(pool.worker_count(), 0u);
    call(table, "rows_task", R"({"id":"a","limit":1})", context, pool);
    EXPECT_NE(context.ran_on, std::this_thread::get_id());
    EXPECT_EQ(pool.worker_count(), 1u);
    int runs = context.runs;
    call(table, "rows_task", R"({"limit":1})", context, pool);
    EXPECT_EQ(context.runs, runs);
}

TEST(WorkerPool, GrowsWhileEveryWorkerIsBusy)
{
    webhost::WorkerPool pool(8);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> second_ran;
    pool.submit([released] { released.wait(); }); // holds its worker like an open dialog
    pool.submit([&second_ran] { second_ran.set_value(); });
    second_ran.get_future().wait();
    EXPECT_EQ(pool.worker_count(), 2u);
    release.set_value();
}

TEST(CommandTable, ANameAddedTwiceKeepsTheFirstBodyAndIsReported)
{
    webhost::CommandTable<Context> table = make_table();
    EXPECT_TRUE(table.added_twice().empty());
    table.add_plain("rows", Kind::Task, [](Context&) -> Reply { return "second"; });
    ASSERT_EQ(table.added_twice(), std::vector<std::string> { "rows" });

    Context context;
    webhost::WorkerPool pool;
    EXPECT_EQ(call(table, "rows", R"({"id":"a","limit":1})", context, pool).text, R"(["a",1])");
    EXPECT_EQ(context.ran_on, std::this_thread::get_id()); // still the first, sync entry
}

// Reading a command's arguments alone gives the failure the call would answer, and runs no body.
TEST(Dispatch, ArgumentsAreCheckedWithoutRunningTheBody)
{
    auto table = make_table();
    EXPECT_EQ(table.names(), (std::vector<std::string> { "rows", "rows_task", "throws", "written" }));
    EXPECT_EQ(table.find("rows")->check(json::parse(R"({"id":"a","limit":-1})")), "");
    EXPECT_EQ(table.find("rows_task")->check(json::parse(R"({"id":"a"})")),
        "invalid args `limit` for command `rows_task`: command rows_task missing required key limit");
    EXPECT_EQ(table.find("throws")->check(json::parse("[1]")), "");
}
