// The layer's side of the open-file dialog that SDL3 keeps to itself.
#pragma once

namespace teno_sdl3 {

// Asks the dialogs still on screen to end, kills those (and whatever they started) that do not end
// at once, and waits until their callbacks have run, so that no dialog outlives the program that
// asked for it.
void close_file_dialogs();

}
