#include "tenopenno/save_worker.hpp"

namespace tenopenno {

SaveWorker::SaveWorker(std::string path, std::function<std::string()> bytes, SaveSetup setup, KeptText* old_text,
    std::function<void()> wake)
    : m_path(std::move(path))
    , m_take_bytes(std::move(bytes))
    , m_setup(std::move(setup))
    , m_old_text(old_text)
    , m_wake(std::move(wake))
    , m_thread([this] {
        std::string text = m_take_bytes();
        m_has_bytes.store(true, std::memory_order_release);
        m_wake();
        m_result.emplace(write_document_file(m_path, text, m_setup, m_old_text));
        // The text is on disk or the file as it was: its copy goes here, not on the frame loop.
        std::string().swap(text);
        m_done.store(true, std::memory_order_release);
        m_wake();
    })
{
}

}
