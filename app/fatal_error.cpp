// A fatal message on standard error, and in a message box where nobody would read it.
#include "app/fatal_error.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// A windowed program has standard output and error only when its starter hands them on: a pipe
// or a file, or (under Wine, and from some shells) the console it was started from. Double-clicked
// it has none.
bool hasOutput(FILE* stream)
{
    intptr_t handle = _get_osfhandle(_fileno(stream));
    return handle != -1 && handle != -2 && handle != 0;
}

void showMessageBox(const std::string& message)
{
    char folder[MAX_PATH] = "";
    DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    std::string text = message + "\n\nmeshview looked for its files in this folder:\n" +
                       (length > 0 && length < sizeof folder ? folder : "(unknown)");
    MessageBoxA(nullptr, text.c_str(), "meshview", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
#endif

}  // namespace

void connectConsole()
{
#ifdef _WIN32
    // Started from cmd or PowerShell, Windows gives a windowed program no handles to their
    // console: the key lines and the messages go to it all the same.
    if (hasOutput(stdout) && hasOutput(stderr))
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!hasOutput(stdout))
        std::freopen("CONOUT$", "w", stdout);
    if (!hasOutput(stderr))
        std::freopen("CONOUT$", "w", stderr);
#endif
}

void reportFatalError(const std::string& message)
{
#ifdef _WIN32
    if (!hasOutput(stderr)) {
        showMessageBox(message);
        return;
    }
#endif
    std::fprintf(stderr, "meshview: %s\n", message.c_str());
}
