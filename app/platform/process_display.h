// Whether the program can reach an X display at all; it needs one for every window.
#pragma once

bool desktopDisplayAvailable();
