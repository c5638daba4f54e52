// Stand-in for the installed terminal program "vex.exe", a windows program: appends
//   args=<arguments>\tcwd=<working folder>
// to "vex-record.txt" (found as standin_record.h describes) and exits with 0 at once.
#include "standin_record.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    standin::Append(nullptr, "vex", standin::StartLine(false));
    return 0;
}
