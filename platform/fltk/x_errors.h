// What the program does when the X server reports a failed request or the
// connection to it breaks.
#pragma once

namespace platform::fltkui {

// A failed request (a window that someone else destroyed, as when the window
// manager exits) is reported on standard error and the program carries on;
// only losing the display itself ends it, with a message and exit code 1.
// Toolkits that put their own handlers in place (the desktop's file chooser)
// are followed by calling this again.
void ReportXErrorsAndCarryOn();

}  // namespace platform::fltkui
