// Stand-in for a product's service control program "service.exe".
//
// Each start appends one line to "service-record.txt":
//   args=<arguments>\tcwd=<working folder>\ttitle=<console title>\texit=<code>
// and exits with the code that "service-control.txt" gives for its first argument
// ("/STOP=1"), else for "*", else 0. Files are found as standin_record.h describes.
#include "standin_record.h"

#include <cstdlib>

int main()
{
    std::string code = standin::Control(nullptr, "service", {standin::FirstArgument(), "*"}, "0");
    int exitCode = std::atoi(code.c_str());
    standin::Append(nullptr, "service", standin::StartLine(true) + "\texit=" + std::to_string(exitCode));
    return exitCode;
}
