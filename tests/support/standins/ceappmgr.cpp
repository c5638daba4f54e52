// Stand-in for the mobile-device application manager "CEAppMgr.exe": appends
//   args=<arguments>\tcwd=<working folder>\ttitle=<console title>
// to "ceappmgr-record.txt" (found as standin_record.h describes) and exits with 0.
#include "standin_record.h"

int main()
{
    standin::Append(nullptr, "ceappmgr", standin::StartLine(true));
    return 0;
}
