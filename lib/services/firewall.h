// Exceptions of the Windows Firewall: puts programs on the list of authorized applications of
// the current profile, so that they may accept network connections, and takes them off again.
// A program is known by its image path (full file name); texts are code page 1252.
//
// Construct, test boolUpAndRunning, call the operations and destroy the object, all on one
// thread; the constructor initialises COM on it and never undoes that.
#pragma once

#include <windows.h>

struct INetFwProfile;

class FIREWALL {
public:
    BOOL boolUpAndRunning;  // the current profile was reached; every operation needs it

    FIREWALL();
    ~FIREWALL();
    FIREWALL(const FIREWALL&) = delete;
    FIREWALL& operator=(const FIREWALL&) = delete;

    // *enabled becomes 1 when the program is on the list and enabled, else 0. Returns S_OK
    // or the failure; 1 without touching *enabled when the firewall is not up and running.
    HRESULT IsAppEnabled(const char* appname, int* enabled);
    // Puts the program on the list under friendlyname unless it is there and enabled already;
    // a disabled entry is added again, which enables it. TRUE on success.
    BOOL AddApplication(const char* appname, const char* friendlyname);
    // Takes an enabled program off the list; a program that is not there or disabled is left
    // as it is. TRUE unless a firewall call failed.
    BOOL RemoveApplication(const char* appname);

private:
    INetFwProfile* pProfile;    // current profile of the local policy, owned
};
