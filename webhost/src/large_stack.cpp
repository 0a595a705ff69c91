/*
 * Runs a piece of work on a fresh thread whose stack is set to 8 MiB and waits for it to finish.
 * Thread setup errors come back as a message, and any exception the work throws becomes a fixed
 * failure text; an empty string means success.
 */
#include "webhost/host.hpp"

#include "teno_base/files.hpp"

#include <pthread.h>

namespace webhost {

namespace {

constexpr std::size_t config_stack_bytes = 8 * 1024 * 1024;

struct Job {
    const std::function<void()>* work;
    bool failed = false;
};

void* run_job(void* data)
{
    auto* job = static_cast<Job*>(data);
    try {
        (*job->work)();
    } catch (...) {
        job->failed = true;
    }
    return nullptr;
}

}

std::string run_on_large_stack(const std::function<void()>& work)
{
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0)
        return std::string("unable to create thread with 8MiB stack: ") + teno_base::files::os_error(error);
    // The job lives on this stack, and the join below keeps it alive until the thread has finished
    // setting failed.
    Job job { &work };
    pthread_t thread;
    int error = pthread_attr_setstacksize(&attributes, config_stack_bytes);
    if (error == 0)
        error = pthread_create(&thread, &attributes, run_job, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        return std::string("unable to create thread with 8MiB stack: ") + teno_base::files::os_error(error);
    pthread_join(thread, nullptr);
    if (job.failed)
        return "the generated configuration context failed during creation";
    return {};
}

}
