// The message that ends the viewer before its window is of any use (the mesh cannot be read).
#pragma once

#include <string>

// Prints "meshview: MESSAGE" on standard error. On Windows, when the viewer has a console of its
// own that nobody else reads (it was double-clicked, and the console closes as it exits), the
// message is also shown in a message box, with the folder the viewer was started in.
void reportFatalError(const std::string& message);
