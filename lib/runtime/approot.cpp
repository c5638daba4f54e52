// The Windows entry point of every program built on the application frame. Nothing else
// lives here, so a program that links the runtime only for its services (a test program with
// its own main) never pulls this file in; a program on the frame names _WinMain@16 as an
// undefined symbol at link time (-Wl,-u,_WinMain@16) to take it from the library.
#include <windows.h>

#include "runtime/quendal_win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return QUENDALAPP::EntryPoint(instance, AppMain);
}
