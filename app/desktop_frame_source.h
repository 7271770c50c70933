// The X11 frame source of the program, seen as the application wires it.
#pragma once

#include <memory>

#include "app_frame_source.h"

std::unique_ptr<IAppFrameSource> makeDesktopFrameSource();
