// The single-instance server inside the window: started at init, read once per frame without
// blocking, and each whole message acted on: raise, open the files, switch to the mode.
#include "tenopenno/app.hpp"

namespace tenopenno {

void App::start_instance_server()
{
    auto path = instance_socket_path();
    if (!path) {
        SDL_Log("No instance socket: %s", path.error().c_str());
        return;
    }
    if (auto started = m_instance_server.start(*path); !started)
        SDL_Log("No instance socket: %s", started.error().c_str());
}

void App::poll_instance_server(uint64_t now)
{
    const uint64_t dropped = m_instance_server.dropped;
    for (const std::string& bytes : m_instance_server.poll(now)) {
        const auto message = parse_instance_message(bytes);
        if (!message) {
            SDL_Log("Ignored an incomplete message on the instance socket");
            continue;
        }
        if (message->raise)
            SDL_RaiseWindow(window());
        open_documents(message->paths);
        set_mode(message->mode);
        m_frame_wanted = true;
    }
    if (m_instance_server.dropped != dropped)
        SDL_Log("Dropped %llu connection(s) on the instance socket (silent, too long or not this user's)",
            static_cast<unsigned long long>(m_instance_server.dropped - dropped));
}

void App::stop_instance_server() { m_instance_server.stop(); }
}
