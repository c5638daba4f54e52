// The stand-in firewall: an in-process COM server registered under the firewall manager's
// and the authorized application's class ids. Its list of authorized applications lives in
// the registry below FWSTANDIN_LISTKEY (HKEY_CURRENT_USER): one REG_SZ value per program,
// named by the image path, holding "1;name" when enabled and "0;name" when disabled.
//
// A DWORD value below FWSTANDIN_FAULTKEY named after an operation ("get_LocalPolicy",
// "get_CurrentProfile", "get_AuthorizedApplications", "Add", "Remove", "get_Enabled") makes
// that operation fail with the value as its HRESULT.
#pragma once

#define FWSTANDIN_LISTKEY "Software\\QuendalTests\\Firewall\\List"
#define FWSTANDIN_FAULTKEY "Software\\QuendalTests\\Firewall\\Faults"
// A DWORD value "Remove" below FWSTANDIN_HOLDKEY makes Remove stop: it writes the DWORD
// "Holding" = 1 there and waits (at most a minute) until "Remove" is deleted, so that a test
// can end the caller at that point.
#define FWSTANDIN_HOLDKEY "Software\\QuendalTests\\Firewall\\Hold"
