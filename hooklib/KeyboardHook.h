// The keyboard hook's side of hook control, inside the library. Win32.
#pragma once

// The next key event looks at the window in front again, whichever it is.
void ForgetForegroundWindow();
