#include "app/win_console.h"

#include <windows.h>

#include <cstdio>

void UseParentConsole() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // Output already redirected by the caller (a pipe, a file) stays where it goes.
  if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_UNKNOWN) std::freopen("CONOUT$", "w", stdout);
  if (GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_UNKNOWN) std::freopen("CONOUT$", "w", stderr);
}
