// The layer's side of the open-file dialog that SDL3 keeps to itself.
#pragma once

namespace teno_sdl3 {

// Ends the dialogs still on screen and waits (a few seconds at most) until their callbacks have
// run, so that no dialog outlives the program that asked for it.
void close_file_dialogs();

}
