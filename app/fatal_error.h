// The message that ends the viewer before its window is of any use (the mesh cannot be read).
#pragma once

#include <string>

// On Windows, where the viewer is a windowed program: started from a console that handed it no
// standard output or error, writes them to that console. Elsewhere nothing.
void connectConsole();

// Prints "meshview: MESSAGE" on standard error. On Windows, when the viewer has no standard error
// (it was double-clicked, or started from a shortcut), the message is shown in a message box
// instead, with the folder the viewer was started in.
void reportFatalError(const std::string& message);
