// The uninstall record: Windows lists the product from it, and the uninstaller, later
// installations and the product hooks read what this installation put where.
#include "base/osys_win32.h"
#include "runtime/frameglobals.h"
#include "base/osysfile.h"
#include "runtime/quendal.h"
#include "setup/actualcopy.h"
#include "setup/installreport.h"
#include "setup/product.h"
#include "setup/setupglobals.h"

#include <string.h>

namespace {

// The record expects these values; a setting that is missing is written as empty text.
STRING ValueOrEmpty(const char* key)
{
    STRING value = SETUP::CopyConfigValue(key);
    return value.IsNull() ? STRING("") : value;
}

// KiB of the installed files of list ("|"-separated names below dir), rounded up; bytes,
// when not negative, is their sum as the caller already knows it.
DWORD InstalledKiB(const STRING& dir, const STRING& list, long long bytes)
{
    if (bytes < 0) {
        bytes = 0;
        // One pass over the list: it names every file of the product, thousands of them.
        const char* text = list.Text() ? list.Text() : "";
        for (const char* start = text; *start;) {
            const char* end = strchr(start, '|');
            size_t length = end ? (size_t)(end - start) : strlen(start);
            if (length > 0) {
                FILENAME file(dir, STRING(start, (STRING_SIZE_T)length, list.CodePage));
                long long size = file.Size();
                if (size > 0) bytes += size;
            }
            if (!end) break;
            start = end + 1;
        }
    }
    unsigned long long kib = ((unsigned long long)bytes + 1023) / 1024;
    return kib > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)kib;
}

}  // namespace

namespace SETUP {

BOOL WriteUninstallRecord(const STRING& inikey, const STRING& installdir, const STRING& files,
                          const STRING& rootclasses, const STRING& installationid, long long installedbytes)
{
    REGISTRY record(HKEY_LOCAL_MACHINE, ACTUALCOPY_UNINSTALLPATH, inikey.Text(), REGISTRY_CREATE);
    if (!record.hKey) {
        Logit("SETUP::WriteUninstallRecord cannot open the record %s\n", inikey.Printable());
        return FALSE;
    }

    STRING classes(rootclasses.IsNull() ? STRING("") : rootclasses);
    while (classes.NotEmpty() && classes[classes.Length() - 1] == '|') classes.Truncate(classes.Length() - 1);
    STRING dir(installdir.IsNull() ? STRING("") : installdir);
    STRING version = ValueOrEmpty("AppVersion");

    STRING remove("\"");
    remove.Append(dir);
    remove.Append("\\Setup.exe\" -remove \"");
    remove.Append(inikey);
    remove.Append("\"");

    record.WriteText("DisplayName", ValueOrEmpty("StartmenuName"));
    record.WriteText("DisplayVersion", version);
    record.WriteText("DisplayIcon", dir || "\\" || ValueOrEmpty("UninstallIcon"));
    record.Write("Publisher", PRODUCT_PUBLISHER);
    record.Write("URLInfoAbout", PRODUCT_URLINFOABOUT);
    record.WriteText("AppName", ValueOrEmpty("AppName"));
    record.WriteText("Version", version);
    // Windows' own name and type for the product's language; the removal speaks it.
    record.Write("Language", (DWORD)MAKELANGID(gLocale, SUBLANG_DEFAULT));
    record.WriteText("UninstallString", remove);
    // What the system's list of programs and inventory tools read beside the product's own
    // values, under the names and types Windows documents.
    record.WriteText("QuietUninstallString", remove || " /VERYSILENT /SUPPRESSMSGBOXES");
    record.WriteText("InstallLocation", dir);
    SYSTEMTIME today;
    GetLocalTime(&today);
    STRING date;
    date.Format("%04d%02d%02d", today.wYear, today.wMonth, today.wDay);
    record.Write("InstallDate", date.Text());
    record.WriteDword("EstimatedSize", InstalledKiB(dir, files.IsNull() ? STRING("") : files, installedbytes));
    record.WriteDword("NoModify", 1);
    record.WriteDword("NoRepair", 1);
    record.WriteText("UninstallFiles", files.IsNull() ? STRING("") : files);
    record.WriteText("UninstallPath", dir);
    record.Write("UninstallRootClasses", classes.Text());
    record.WriteText("UninstallProtect", ValueOrEmpty("ProtectedFiles"));
    record.Write(INSTALLREPORT_IDVALUE, installationid.IsNull() ? "" : installationid.Text());
    if (gSetupConfig.HasKey("AddToFirewall"))
        record.Write("UninstallFirewall", ValueOrEmpty("AddToFirewall").Text());
    STRING email = CopyConfigValue("UninstallEmail");
    if (email.NotEmpty() && email.Pos(";") >= 0) record.Write("UninstallEmail", email.Text());
    record.Close();
    return TRUE;
}

}  // namespace SETUP
