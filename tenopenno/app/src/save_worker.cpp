#include "tenopenno/save_worker.hpp"

namespace tenopenno {

SaveWorker::SaveWorker(std::string path, std::string bytes, SaveSetup setup, KeptText* old_text,
    std::function<void()> wake)
    : m_path(std::move(path))
    , m_bytes(std::move(bytes))
    , m_setup(std::move(setup))
    , m_old_text(old_text)
    , m_wake(std::move(wake))
    , m_thread([this] {
        m_result.emplace(write_document_file(m_path, m_bytes, m_setup, m_old_text));
        // The text is on disk or the file as it was: its copy is no longer needed.
        std::string().swap(m_bytes);
        m_done.store(true, std::memory_order_release);
        m_wake();
    })
{
}

}
