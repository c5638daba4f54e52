// What the copy step has done so far, shown on the copy page: the name of the file being
// unpacked under the bar and the list behind "Show details". The worker only stores under a
// lock; the page reads on its own timer, so the copy never waits for the wizard's thread.
#ifndef SETUP_COPYDETAILS_H
#define SETUP_COPYDETAILS_H

#include <windows.h>

#include "base/strings.h"

namespace SETUP {

enum COPYDETAIL { COPYDETAIL_FILE, COPYDETAIL_KEY };

void CopyDetailsReset();
void CopyDetailsCurrent(const STRING& name);
void CopyDetailsAdd(COPYDETAIL kind, const STRING& what);

// The page's side: starts the timer that brings page's name line and list up to date, and
// stops it with a last update.
void CopyDetailsAttach(HWND page);
void CopyDetailsDetach(HWND page);
// Shows the list in place of the button.
int ShowCopyDetails(int callbackdata, int value, HWND page, STRING* text);

}  // namespace SETUP

#endif
