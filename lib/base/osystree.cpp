#include <windows.h>

#include "base/osys_win32.h"
#include "base/osysfile.h"
#include "base/stringarray.h"
#include "base/unicode.h"
#include "runtime/quendal.h"

namespace {

// Names found on disk are joined by plain concatenation: an entry called "~$x.doc" or
// "%USERNAME%" must name that entry inside the tree, not a path that placeholder rules or the
// absolute-name rule would make of it.
FILENAME Child(const STRING& dir, const STRING& name) {
    STRING joined(dir);
    joined.Append("\\");
    joined.Append(name);
    FILENAME result;
    result = joined;
    return result;
}

FILENAME Plain(const STRING& text) {
    FILENAME result;
    result = text;
    return result;
}

// Removes a junction or directory link itself. The handle is opened on the link and checked to
// be the reparse point before it is deleted: Wine 8 opens (and RemoveDirectory removes) the
// directory a link points to, and there the link is rather left in place.
BOOL RemoveLink(const FILENAME& path) {
    HANDLE hlink = CreateFileW(FILENAME::WidePath(path).Text(), DELETE | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                               OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (hlink == INVALID_HANDLE_VALUE) return FALSE;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(hlink, &info) &&
              (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (ok) {
        FILE_DISPOSITION_INFO disposition = {TRUE};
        ok = SetFileInformationByHandle(hlink, FileDispositionInfo, &disposition,
                                        sizeof(disposition));
    }
    CloseHandle(hlink);
    Logit("OSYS::DeleteTree link %s removed= %d\n", path.Printable(), ok);
    return ok;
}

int ListLevel(const FILENAME& dir, const FILENAME& search, const STRING& pattern,
              STRINGARRAY* list, BOOL recursive) {
    Logit("OSYS::ListFiles %s/%s\n", dir.Printable(), pattern.Printable());
    int howmany = 0;
    WIN32_FIND_DATAW found;
    HANDLE hfind = FindFirstFileW(FILENAME::WidePath(search).Text(), &found);
    if (hfind != INVALID_HANDLE_VALUE) {
        do {
            STRING name = UNICODE::SystemTextFromWide(found.cFileName, -1);
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                howmany++;
                if (list) {
                    Logit("OSYS::ListFiles %s/%s found '%s'\n", dir.Printable(),
                          pattern.Printable(), name.Printable());
                    list->AddItem(Child(dir, name));
                }
                continue;
            }
            if (!recursive || found.cFileName[0] == '.') continue;
            FILENAME subdir = Child(dir, name);
            // A junction or directory link is an entry of this tree, but what it points to is
            // not: it is listed (so that it is copied as an empty directory and removed as a
            // link) and never entered.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                Logit("OSYS::ListFiles %s/%s link '%s' not followed\n", dir.Printable(),
                      pattern.Printable(), name.Printable());
            } else {
                howmany += ListLevel(subdir, Child(subdir, pattern), pattern, list,
                                     recursive);
            }
            if (list) list->AddItem(subdir);
            howmany++;
        } while (FindNextFileW(hfind, &found));
        FindClose(hfind);
    }
    Logit("OSYS::ListFiles %s/%s done, howmany= %d\n", dir.Printable(), pattern.Printable(),
          howmany);
    return howmany;
}

}  // namespace

namespace OSYS {

BOOL CreateDirectoryPath(const STRING& path) {
    STRING prefix("");
    int field = 0;
    // Neither the server nor the share of a UNC name can be made with CreateDirectory, so
    // work starts below the share.
    if (path.Length() >= 2 && path.Text()[0] == '\\' && path.Text()[1] == '\\') {
        prefix = "\\\\";
        prefix.Append(path.Token(2, "\\", TOKEN_NOTNULL));
        prefix.Append("\\");
        STRING share = path.Token(3, "\\");
        if (share.IsNull()) return Plain(path).IsDirectory();
        prefix.Append(share);
        prefix.Append("\\");
        field = 4;
    }
    for (STRING part = path.Token(field, "\\"); !part.IsNull(); part = path.Token(++field, "\\")) {
        prefix.Append(part);
        if (prefix.NotEmpty()) {
            WSTRING wide = FILENAME::WidePath(prefix);
            DWORD attributes = GetFileAttributesW(wide.Text());
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                BOOL ok = CreateDirectoryW(wide.Text(), NULL);
                Logit("OSYS::CreateDirectoryPath mkdir %s returns ok= %d\n", prefix.Text(), ok);
                if (!ok) return FALSE;
            }
        }
        prefix.Append("\\");
    }
    return Plain(path).IsDirectory();
}

int ListFiles(const STRING& dir, const STRING& pattern, STRINGARRAY* list, BOOL recursive) {
    FILENAME search(dir, pattern);
    FILENAME base(dir.IsEmpty() ? STRING(".") : dir);
    return ListLevel(base, search, pattern, list, recursive);
}

BOOL CopyFileList(const STRING& from, const STRING& to, STRINGARRAY& list, BOOL noreplace) {
    BOOL result = TRUE;
    const STRING_SIZE_T fromlen = from.Length();
    for (int i = list.NumItems() - 1; i >= 0; i--) {
        const STRING* item = list.Item(i);
        if (!item) continue;
        FILENAME source = Plain(*item);
        if (!(source.Left((STRING_SIZE_T)fromlen) == from)) {
            STRING message = source || "::" || from;
            Assert(FALSE, "source.Left((STRING_SIZE_T)fromlen)==from", __FILE__, __LINE__,
                   message.Text(), 0);
            continue;
        }
        STRING targettext(to);
        targettext.Append(source.Mid(fromlen));
        FILENAME target = Plain(targettext);
        if (source.IsDirectory())
            CreateDirectoryPath(target);
        else if (!source.Copy(target, !noreplace))
            result = FALSE;
    }
    return result;
}

BOOL CopyTree(const STRING& from, const STRING& to, const STRING& pattern, BOOL recursive,
              BOOL noreplace) {
    FILENAME source(from.IsEmpty() ? STRING(".") : from);
    STRINGARRAY list;
    ListFiles(source, pattern, &list, recursive);
    list.AddItem(source);
    return CopyFileList(source, to, list, noreplace);
}

int DeleteTree(const STRING& dir, const STRING& pattern, BOOL recursive) {
    FILENAME root(dir.IsEmpty() ? STRING(".") : dir);
    STRINGARRAY list;
    ListFiles(root, pattern, &list, recursive);
    list.AddItem(root);
    for (int i = 0; i < list.NumItems();) {
        FILENAME item = Plain(*list.Item(i));
        DWORD attributes = item.GetAttributes();
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            item.Delete();
            list.DeleteItem(i);
        } else {
            i++;
        }
    }
    for (int i = 0; i < list.NumItems(); i++) {
        FILENAME item = Plain(*list.Item(i));
        DWORD attributes = item.GetAttributes();
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            RemoveLink(item);
        else
            item.RemoveDir();
    }
    return list.NumItems();
}

}  // namespace OSYS
