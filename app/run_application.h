// The program's composition root: builds the engine configuration, starts the engine
// session, wires frame source, user-interface host and event bridge, runs the user
// interface on the calling thread until the user quits (or SIGINT/SIGTERM arrives) and
// tears everything down with capture stopped before the bridge detaches and the engine
// goes. Returns 0 after a normal quit, 1 when the engine or the host cannot start.
#pragma once

#include <string>
#include <vector>

#include "application_parts.h"

int runApplication(const std::vector<std::string>& args, IApplicationParts& parts);

// The program's own parts: the desktop frame source and user-interface host, the linked
// engine and a GTK message box.
int runApplication(const std::vector<std::string>& args);
