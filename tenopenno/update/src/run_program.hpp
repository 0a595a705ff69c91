// Starting curl, wget, bash and setsid through argument lists (never a shell); every descriptor
// but the standard three stays behind.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tenopenno::detail {

// The program's path on PATH, or nothing.
std::optional<std::string> find_on_path(const std::string& name);

struct Captured {
    bool ok = false;        // started, exited with 0, within the limits
    bool too_large = false; // stopped at max_bytes
    int status = -1;        // the exit status, when it ran to its end
    std::string out;        // standard output
    std::string failure;    // why not ok
};

// Runs argv with no input and standard error discarded (the caller tells what became of it),
// collecting standard output up to max_bytes; a longer output or a run past the deadline stops
// the program and fails.
Captured run_capture(const std::vector<std::string>& argv, std::size_t max_bytes, std::chrono::seconds deadline);

// Runs argv with no input and the standard output and error passed through (or discarded),
// and waits: the exit status, 128 + the signal when killed, -1 when it could not start.
int run_and_wait(const std::vector<std::string>& argv, bool discard_output);

}
