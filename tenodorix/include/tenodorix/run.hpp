// The program's start-up: the display back-end choice, the state, the command dispatcher and
// the window, in that order; then the GTK main loop until the window closes.
#pragma once

namespace tenodorix {

// Runs the program and returns its exit status (101 after a start-up failure).
[[nodiscard]] int run(int argc, char** argv);

}
