// Per-monitor DPI awareness of the process.
#pragma once

// Does nothing on X11: window positions are always in device pixels there.
void setPerMonitorDpiAwareness();
