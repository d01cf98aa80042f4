/* Holds the private Wine desktop open from its start to its stop.

   Wine closes a virtual desktop one second after its last program other than the desktop's own
   (explorer.exe) has gone, and the next program that needs the desktop starts a new explorer.exe
   that inherits that program's standard output and error. A test run by CTest would then hand
   its output pipe to the desktop, and CTest would wait for the end of the desktop, not of the
   test. This program stays on the desktop until the wineserver is stopped, so the desktop never
   empties; asking for the desktop window here is what starts explorer.exe, with this program's
   own standard handles, which lead nowhere. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)show;
  GetDesktopWindow();
  Sleep(INFINITE);
  return 0;
}
