// The two modes of the window: the rendering alone, or the source pane beside it.
#pragma once

#include <cstdint>

namespace tenopenno {

enum class ViewMode : int32_t { Viewer = 0, Editor = 1 };

}
