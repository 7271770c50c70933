#include "platform/desktop_dpi.h"

void setPerMonitorDpiAwareness() {}
