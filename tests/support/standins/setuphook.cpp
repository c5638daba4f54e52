// Stand-in for a product's hook module "SETUPHOOK.dll".
//
// Every call appends one line to "hook-record.txt" (fields separated by tabs):
//   DllMain      attach|detach  variant=full|old
//   SetupHook    event=<n>  text="<text>"|null  result=<n>
//   NewSetupHook event=<n>  value=<n>  text1=<p>  text2=<p>  text3=<p>  data=<d>  result=<n>
// A pointer <p> is written as 0x%08X or null. The data of events 3, 10 and 14 is written as
// a text, of events 5, 6, 7 and 11 as a decimal number, of the others as a pointer. Control
// characters in texts are written as \r, \n or \t.
//
// The results come from "hook-control.txt". For SetupHook the first of these keys present
// wins: "SetupHook.<event>.<text>" (text compared without regard to letter case),
// "SetupHook.<event>", "SetupHook.*"; without one the answer is 1 (TRUE). NewSetupHook
// reads "NewSetupHook.<event>" and "NewSetupHook.*" the same way, default 1. Both files are
// found as standin_record.h describes.
//
// "NewSetupHook.<event>.hold" names an event object: before answering, the call waits (at
// most a minute) until a test sets it, so the test can act while setup.exe stands there.
//
// Built twice: as SETUPHOOK.dll with both exports, and with SETUPHOOK_SIMPLE_ONLY as the
// variant of an older product that exports only SetupHook.
#include "sdk/setuphook.h"
#include "standin_record.h"

#include <cstdio>
#include <cstdlib>

namespace
{

HMODULE gModule = nullptr;

#ifdef SETUPHOOK_SIMPLE_ONLY
const char kVariant[] = "old";
#else
const char kVariant[] = "full";
#endif

std::string Quoted(const char* text)
{
    if (!text)
        return "null";
    std::string s = "\"";
    for (const char* p = text; *p; ++p)
    {
        switch (*p)
        {
        case '\r': s += "\\r"; break;
        case '\n': s += "\\n"; break;
        case '\t': s += "\\t"; break;
        default: s += *p; break;
        }
    }
    return s + "\"";
}

[[maybe_unused]] std::string Pointer(const void* p)
{
    if (!p)
        return "null";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(p)));
    return buffer;
}

int Answer(const std::vector<std::string>& keys)
{
    return std::atoi(standin::Control(gModule, "hook", keys, "1").c_str());
}

} // namespace

extern "C" BOOL SETUPHOOK_CALL SetupHook(int event, const char* text)
{
    std::string prefix = "SetupHook." + std::to_string(event);
    std::vector<std::string> keys;
    if (text)
        keys.push_back(prefix + "." + text);
    keys.push_back(prefix);
    keys.push_back("SetupHook.*");
    int result = Answer(keys);
    standin::Append(gModule, "hook", "SetupHook\tevent=" + std::to_string(event) + "\ttext=" + Quoted(text) +
                                         "\tresult=" + std::to_string(result));
    return result;
}

#ifndef SETUPHOOK_SIMPLE_ONLY
extern "C" int SETUPHOOK_CALL NewSetupHook(int event, int value, void* text1, void* text2, void* text3,
                                           void* data)
{
    std::string shownData;
    switch (event)
    {
    case NEWSETUPHOOK_REMOVEWIZARD:
    case NEWSETUPHOOK_SHORTCUTSRECORDED:
    case NEWSETUPHOOK_REMOVINGDIR:
        shownData = Quoted(static_cast<const char *>(data));
        break;
    case NEWSETUPHOOK_PAGEBEFORE:
    case NEWSETUPHOOK_PAGEAFTER:
    case NEWSETUPHOOK_COPYSTART:
    case NEWSETUPHOOK_REMOVESTART:
        shownData = std::to_string(static_cast<int>(reinterpret_cast<INT_PTR>(data)));
        break;
    default:
        shownData = Pointer(data);
        break;
    }
    int result = Answer({"NewSetupHook." + std::to_string(event), "NewSetupHook.*"});
    std::string hold = standin::Control(gModule, "hook", {"NewSetupHook." + std::to_string(event) + ".hold"}, "");
    if (!hold.empty())
    {
        HANDLE released = OpenEventA(SYNCHRONIZE, FALSE, hold.c_str());
        if (released)
        {
            WaitForSingleObject(released, 60000);
            CloseHandle(released);
        }
    }
    standin::Append(gModule, "hook",
                    "NewSetupHook\tevent=" + std::to_string(event) + "\tvalue=" + std::to_string(value) +
                        "\ttext1=" + Pointer(text1) + "\ttext2=" + Pointer(text2) + "\ttext3=" + Pointer(text3) +
                        "\tdata=" + shownData + "\tresult=" + std::to_string(result));
    return result;
}
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        gModule = instance;
        DisableThreadLibraryCalls(instance);
        standin::Append(gModule, "hook", std::string("DllMain\tattach\tvariant=") + kVariant);
    }
    else if (reason == DLL_PROCESS_DETACH)
    {
        standin::Append(gModule, "hook", std::string("DllMain\tdetach\tvariant=") + kVariant);
    }
    return TRUE;
}
