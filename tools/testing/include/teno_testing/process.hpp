// Running programs from tests through an argument list (no shell), and an https server on the
// loopback address with a certificate made for the test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

#include "teno_testing/temp_dir.hpp"

namespace teno_testing {

struct Ran {
    int status = -1; // the exit status; 128 + the signal when it was killed
    std::string out;
    std::string err;
};

// Runs argv[0] (looked up on PATH) with `environment` ("NAME=value"; "NAME=" sets it empty,
// "-NAME" removes it) on top of this process's environment, with no input, and waits for it.
Ran run_program(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

// A process id no process has, for a file named after a writer that is gone: a child's, once it
// has ended and been reaped.
pid_t ended_process();

// tools/testing/https-folder-server serving `folder` on 127.0.0.1 with a self-signed
// certificate for 127.0.0.1, which ca_file() holds. Stopped when destroyed.
class HttpsFolderServer {
public:
    explicit HttpsFolderServer(std::filesystem::path folder);
    ~HttpsFolderServer();
    HttpsFolderServer(const HttpsFolderServer&) = delete;
    HttpsFolderServer& operator=(const HttpsFolderServer&) = delete;

    // "https://127.0.0.1:PORT"
    [[nodiscard]] const std::string& origin() const { return m_origin; }
    [[nodiscard]] std::filesystem::path ca_file() const { return m_keys / "cert.pem"; }

private:
    TempDir m_keys;
    pid_t m_pid = -1;
    std::string m_origin;
};

}
