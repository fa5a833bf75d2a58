// Bouncing from the desktop: the last fire's music written as NAME.wav and
// NAME.mid beside the network file, through the batch runner's render and
// the capture writer. The render runs on a thread of its own; the main
// timer shows its progress and puts the files in place when it ends, so
// they appear complete or not at all.
#pragma once

#include <string>

namespace tes {

// Alt+W. Starts a bounce: 0 when it started; 1 when one is running already
// (refused with a cue), nothing has fired yet (a message says so) or the
// files cannot be made (an error box says why).
int bounce_Start();
// From the main timer: the progress on the status line, and the files once
// the render has ended.
void bounce_Poll();
// Waits for a running render and finishes it as bounce_Poll would (at
// shutdown, so no render is cut off).
void bounce_Join();
bool bounce_Running();
// The files' path without the extension: the network file's, or
// "untitled" in the current folder for a network not saved yet.
std::string bounce_Base();

}  // namespace tes
