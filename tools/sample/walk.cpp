// Walks the sample product's installation as a person would and reports what it did.
//
//   walk install DIST [PICTURES]   starts DIST\setup.exe, walks its wizard, saves a picture of
//                                  every page and box into PICTURES, prints the steps
//   walk remove INIKEY [PICTURES]  runs the uninstall command of the record INIKEY as Windows
//                                  does and walks the removal wizard of the copy it starts
//   walk remove INIKEY --by-hand   runs it and waits until the removal has ended
//   walk shortcuts INIKEY          prints the shortcuts that the uninstall record INIKEY names
//
// Folders may be given as Windows or as Linux paths. The exit code is 0 when the walk (or the
// listing) went through, 1 when it did not, 2 for a wrong command line.
#include <windows.h>
#include <shlobj.h>

#include <stdio.h>

#include <string>

#include "samplewalk.h"
#include "uidriver.h"

namespace {

std::string WindowsFolder(const std::string& path) {
    std::string folder = !path.empty() && path[0] == '/' ? uidriver::WindowsPath(path) : path;
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

// The value of key in the distribution's setup.cfg; empty when it has none.
std::string ConfigValue(const std::string& dist, const std::string& key) {
    std::string text;
    HANDLE file = CreateFileA((dist + "\\setup.cfg").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              0, NULL);
    if (file == INVALID_HANDLE_VALUE) return text;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, NULL) && got > 0) text.append(block, got);
    CloseHandle(file);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > key.size() && _strnicmp(line.c_str(), (key + "=").c_str(), key.size() + 1) == 0)
            return line.substr(key.size() + 1);
    }
    return std::string();
}

int Install(const std::string& dist, const std::string& pictures) {
    samplewalk::WALKOPTIONS options;
    options.PicturesDir = pictures;
    std::string arguments;
    if (!pictures.empty()) {
        CreateDirectoryA(pictures.c_str(), NULL);
        arguments = "\"/LOGIT:" + pictures + "\\setup.log\"";
    }
    uidriver::UIPROCESS process;
    if (!process.Start(dist + "\\setup.exe", arguments, dist)) {
        printf("walk: cannot start %s\\setup.exe\n", dist.c_str());
        return 1;
    }
    samplewalk::WALKER walker(process.Id(), dist, options);
    DWORD code = 0;
    bool ok = walker.Run(&code);
    printf("%s", walker.Report().c_str());
    if (!ok) {
        printf("walk: %s\n", walker.Failure().c_str());
        return 1;
    }
    printf("setup.exe ended with exit code %lu\n", code);
    std::string inikey = ConfigValue(dist, "IniKey");
    if (!inikey.empty())
        for (const std::string& title : samplewalk::CloseFolderWindows(samplewalk::UninstallValue(inikey, "UninstallStartmenu")))
            printf("closed the folder window \"%s\"\n", title.c_str());
    return code == 0 ? 0 : 1;
}

int Remove(const std::string& inikey, const std::string& pictures, bool byHand) {
    samplewalk::WALKOPTIONS options;
    options.PicturesDir = pictures;
    if (!pictures.empty()) CreateDirectoryA(pictures.c_str(), NULL);
    std::vector<samplewalk::WALKSTEP> steps;
    std::string copy, failure;
    bool ok = samplewalk::WalkRemoval(inikey, options, byHand, &steps, &copy, &failure);
    printf("%s", samplewalk::Report(steps).c_str());
    if (!copy.empty()) printf("the removal ran in the copy %s\n", copy.c_str());
    if (!ok) printf("walk: %s\n", failure.c_str());
    return ok ? 0 : 1;
}

int Shortcuts(const std::string& inikey) {
    std::string group = samplewalk::UninstallValue(inikey, "UninstallStartmenu");
    std::string groupFiles = samplewalk::UninstallValue(inikey, "UninstallStartmenuFiles");
    std::string desktopFiles = samplewalk::UninstallValue(inikey, "UninstallDesktopFiles");
    char desktop[MAX_PATH] = "";
    SHGetFolderPathA(NULL, CSIDL_DESKTOPDIRECTORY, NULL, SHGFP_TYPE_CURRENT, desktop);
    if (groupFiles.empty() && desktopFiles.empty()) {
        printf("no shortcuts are recorded under %s\n", inikey.c_str());
        return 1;
    }
    if (!groupFiles.empty()) {
        printf("program group %s\n", group.c_str());
        for (const std::string& line : samplewalk::DescribeShortcuts(group, groupFiles))
            printf("  %s\n", line.c_str());
    }
    if (!desktopFiles.empty()) {
        printf("desktop %s\n", desktop);
        for (const std::string& line : samplewalk::DescribeShortcuts(desktop, desktopFiles))
            printf("  %s\n", line.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "install" && (argc == 3 || argc == 4))
        return Install(WindowsFolder(argv[2]), argc == 4 ? WindowsFolder(argv[3]) : std::string());
    if (mode == "shortcuts" && argc == 3) return Shortcuts(argv[2]);
    if (mode == "remove" && argc == 4 && std::string(argv[3]) == "--by-hand") return Remove(argv[2], "", true);
    if (mode == "remove" && (argc == 3 || argc == 4))
        return Remove(argv[2], argc == 4 ? WindowsFolder(argv[3]) : std::string(), false);
    fprintf(stderr,
            "usage: walk install DIST [PICTURES] | walk remove INIKEY [PICTURES | --by-hand] | walk shortcuts INIKEY\n");
    return 2;
}
