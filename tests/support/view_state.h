// The viewer's state for the tests that drive its callbacks in process, one test after another.
#pragma once

// Puts the viewer's state back as it starts: no mesh, no font, the first frame's mode and angle,
// no drag, no window request on its way.
void resetViewState();
