/* Closes the tooltip windows that Wine's tray leaves behind on the private desktop.

   Wine's explorer makes a tooltip window for a notification icon each time the icon is shown
   and never destroys it, not even when the icon is deleted or its program has ended. Every
   start of the service leaves one more hidden top-level window in explorer, and every search
   of the desktop's windows (the editor tests find dialogs by enumerating them) gets slower: on
   a desktop kept across four test runs the editor's end-to-end test went from 33 s to 48 s,
   and 140 such windows made it 60 s; closing them brought it back to 33 s.

   This closes every hidden tooltip of the tray window (class "Shell_TrayWnd"). A tooltip of
   an icon shown at this moment goes too: the icon then shows no tooltip until its program adds
   it again. A posted WM_CLOSE is destroyed by the tooltip's own thread, in explorer.
   Prints how many it closed. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

static BOOL CALLBACK close_tray_tooltip(HWND window, LPARAM context) {
  char name[64] = "", owner_name[64] = "";
  HWND owner = GetWindow(window, GW_OWNER);
  GetClassNameA(window, name, sizeof name);
  if (owner) GetClassNameA(owner, owner_name, sizeof owner_name);
  if (strcmp(name, "tooltips_class32") == 0 && strcmp(owner_name, "Shell_TrayWnd") == 0 &&
      !IsWindowVisible(window) && PostMessageA(window, WM_CLOSE, 0, 0)) {
    ++*(int *)context;
  }
  return TRUE;
}

int main(void) {
  int closed = 0;
  EnumWindows(close_tray_tooltip, (LPARAM)&closed);
  printf("%d\n", closed);
  return 0;
}
