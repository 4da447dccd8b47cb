// A fatal message on standard error, and in a message box where a console would vanish with it.
#include "app/fatal_error.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// Started from a console, the viewer shares it with the shell (two processes or more); started by
// a double-click, Windows made a console for it alone, which closes when it exits. Error output
// that goes to a file or a pipe has a reader already.
bool nobodyReadsTheConsole()
{
    DWORD processes[2];
    DWORD attached = GetConsoleProcessList(processes, 2);
    return attached == 1 && GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_CHAR;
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

void reportFatalError(const std::string& message)
{
    std::fprintf(stderr, "meshview: %s\n", message.c_str());
#ifdef _WIN32
    if (nobodyReadsTheConsole())
        showMessageBox(message);
#endif
}
