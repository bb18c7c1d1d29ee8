// Whether the binding keeps the host's event loop alive.
//
// The two wake-up handles stay open for the life of the process, but they
// hold the loop only while something can still arrive: a pad whose input was
// started by open(), not yet ended by close() and not closed after an unplug
// (the loop's own wait on the pad sees it go, input_wait.cpp: nothing looks
// at the pads periodically), input reports already queued, or a hotplug
// listener on an initialised library. Otherwise a script that has closed its pads and
// called destroy(), or whose pads were unplugged, ends by itself.
#pragma once

namespace tovarine_js {

// Called on the JavaScript thread after every change of those conditions.
void UpdateLoopReferences();

// Stops every queue's worker (after the call it runs), every running reader
// and the library so that no background thread runs while the process tears
// itself down. Safe to call more than once.
void ShutdownForExit();

}  // namespace tovarine_js

namespace tovarine_js {

class Device;

// The Devices whose input runs (between a successful open() and close()).
// Any thread: the promise API opens and closes on the pads' workers.
void SetReadingDevice(Device* device, bool reading);
// Closes every such pad, waits for its reader and ends the loop's wait on
// it; the Devices stay pinned. JavaScript thread, while no call runs on any
// pad.
void EndEveryInput();

}  // namespace tovarine_js
