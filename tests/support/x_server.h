// A private Xvfb server started the way xvfb-run starts one: without -noreset, so it resets each
// time its last client leaves, as headless render machines and CI servers do.
#pragma once

#include <sys/types.h>

#include <string>

struct XServer {
    pid_t pid = -1;
    std::string display;  // ":N", for DISPLAY
};

// Starts Xvfb with a 1280x1024x24 screen and waits until it accepts connections. Returns false,
// with the reason in failure, if it does not start in time. Nothing here connects to it, so the
// first client to do so is its only one.
bool startResettingXServer(XServer& server, std::string& failure);
// Ends the server and waits for it.
void stopXServer(XServer& server);
