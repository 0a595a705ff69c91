// App::work_off_loop, for the sources that hand work to the work queue.
#pragma once

#include "tenopenno/app.hpp"

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace tenopenno {

template <typename Make, typename Use>
void App::work_off_loop(std::string doing, Make make, Use use)
{
    const uint64_t note = note_work(std::move(doing));
    // One `use` for the step of the job and for the step of a job that could not allocate.
    auto shared_use = std::make_shared<Use>(std::move(use));
    m_work.post(
        [this, note, make = std::move(make), shared_use](const std::atomic<bool>& stop) mutable -> WorkQueue::Step {
            return [this, note, made = make(stop), shared_use]() mutable {
                end_work_note(note);
                (*shared_use)(std::move(made));
            };
        },
        [this, note, shared_use] {
            end_work_note(note);
            (*shared_use)(std::unexpected(std::string("not enough memory")));
        });
}

}
