// The gallery of a real installation and removal: the sample product's setup.exe, started from
// a copy of its distribution folder in one language, walked through the installation as a
// person would and then removed by the command of its uninstall record (which goes on in a
// temporary copy of setup.exe). Every page and box is drawn by its own window inside the
// program into memory and saved as "pictures/gallery/run/<dpi>/<language>-NN-<step>.png".
// Each picture must be its window's own: the page's header title (a box's text) reads the
// language module's text for that step, the picture shows that text where the control lies,
// and it is no plain fill.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <map>
#include <string>
#include <vector>

#include "resources/textids.h"
#include "samplewalk.h"
#include "tests/support/scratch.h"
#include "uidriver.h"

namespace {

using namespace samplewalk;

struct LANGUAGE {
    const char* Name;
    const char* Switch;
};

const LANGUAGE kLanguages[] = {
    {"english", "/LANG:ENGL"},
    {"german", "/LANG:GER"},
    {"french", "/LANG:FRENCH"},
    {"hungarian", "/LANG:HUNGARIAN"},
};

void PrintTo(const LANGUAGE& language, std::ostream* out) { *out << language.Name; }

const char kProduct[] = "Quillfern";
const char kProductTitle[] = "Quillfern 1.2";
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::wstring Wide(const std::string& text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), (int)text.size(), NULL, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), (int)text.size(), &out[0], n);
    return out;
}

void Replace(std::wstring& text, const std::wstring& what, const std::wstring& with) {
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// Message boxes wrap their text; comparisons look at the words only.
std::wstring Words(const std::wstring& text) {
    std::wstring words;
    bool blank = false;
    for (wchar_t c : text) {
        if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n') {
            blank = !words.empty();
            continue;
        }
        if (blank) words += L' ';
        blank = false;
        words += c;
    }
    return words;
}


void RemoveTree(const std::string& folder) {
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    std::string from = folder + std::string(1, '\0');
    SHFILEOPSTRUCTA operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationA(&operation);
}

std::string ShellFolder(int csidl) {
    char path[MAX_PATH] = "";
    SHGetFolderPathA(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, path);
    return path;
}

int Dpi() {
    HDC screen = GetDC(NULL);  // only asked for its DPI, never read from
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(NULL, screen);
    return dpi;
}

void MakeFolders(const std::string& path) {
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), NULL);
    CreateDirectoryA(path.c_str(), NULL);
}

class GalleryRun : public ::testing::TestWithParam<LANGUAGE> {
protected:
    void SetUp() override {
        const LANGUAGE& language = GetParam();
        Name = std::string("Quillfern Gallery ") + language.Name;
        IniKey = std::string("QuendalGallery") + language.Name;
        Dist = samplewalk::ScratchFolder(std::string("gallery_") + language.Name);
        Target = Dist + ".target\\Quillfern Notes";
        Group = ShellFolder(CSIDL_PROGRAMS) + "\\" + Name;
        DesktopLink = ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\" + Name + ".LNK";
        Forget();
        ASSERT_EQ(samplewalk::NewDistribution(uidriver::WindowsPath(QUENDAL_SAMPLE_DIST), Dist), "");
        ASSERT_NO_FATAL_FAILURE(MakeOwnConfiguration());

        Pictures = uidriver::WindowsPath(QUENDAL_PICTURE_DIR) + "\\gallery\\run\\" + std::to_string(Dpi());
        MakeFolders(Pictures);
        // Pictures of an earlier run of this language go, so that none is taken for this run's.
        WIN32_FIND_DATAA old;
        HANDLE found = FindFirstFileA((Pictures + "\\" + language.Name + "-*.png").c_str(), &old);
        if (found != INVALID_HANDLE_VALUE) {
            do DeleteFileA((Pictures + "\\" + old.cFileName).c_str());
            while (FindNextFileA(found, &old));
            FindClose(found);
        }
        Module = LoadLibraryExA((uidriver::WindowsPath(QUENDAL_BIN_DIR) + "\\setup" + language.Name + ".dll").c_str(),
                                NULL, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(Module, (HMODULE)NULL);
    }

    void TearDown() override {
        Forget();
        RemoveTree(Dist);
        if (Module) FreeLibrary(Module);
    }

    // The sample's setup.cfg with a record key, target, group, shortcut and file type of this
    // run's own, so that the runs of the languages and the sample's own test meet nowhere.
    void MakeOwnConfiguration() {
        std::string text = scratch::ReadFile(Dist + "\\setup.cfg");
        const std::string extension = ".qfngallery" + std::string(GetParam().Name);
        samplewalk::SETTINGRENAMES renames = samplewalk::OwnPlaceRenames(Target, Name);
        renames["IniKey"] = {"QuillfernSample", IniKey};
        renames["FileTypes"] = {".qfn;Quillfern.Note", extension + ";" + IniKey + ".Note"};
        Classes = {extension, IniKey + ".Note"};
        std::string problem;
        std::string out = samplewalk::RenameSettings(text, renames, &problem);
        ASSERT_EQ(problem, "");
        ASSERT_TRUE(scratch::WriteFile(Dist + "\\setup.cfg", out));
    }

    void Forget() {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kUninstallKey + IniKey).c_str());
        for (const std::string& key : Classes) RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
        RemoveTree(Group);
        DeleteFileA(DesktopLink.c_str());
        RemoveTree(Dist + ".target");
    }

    std::wstring Text(int id) const {
        wchar_t buffer[2048];
        int n = LoadStringW(Module, id, buffer, 2048);
        std::wstring text(buffer, n > 0 ? n : 0);
        Replace(text, L"$PROGRAM", Wide(kProduct));
        Replace(text, L"$PROG", Wide(kProduct));
        return text;
    }

    // The header title the language module gives the page of this kind.
    std::wstring PageTitle(PAGEKIND kind) const {
        switch (kind) {
        case PAGE_TYPE: return Text(IDS_TYPE_TITLE) + Wide(kProductTitle);
        case PAGE_LICENSE: return Text(IDS_LICENSE_TITLE);
        case PAGE_DIR: return Text(IDS_DIR_TITLE);
        case PAGE_COPY: return Text(IDS_COPY_TITLE);
        case PAGE_GROUP: return Text(IDS_GROUP_TITLE);
        case PAGE_ADVERTISE: return Text(IDS_ADV_TITLE);
        case PAGE_FINISH: return Text(IDS_FINISH_TITLE);
        case PAGE_FEEDBACK: return Text(IDS_FEEDBACK_TITLE);
        case PAGE_REMOVAL_OPTIONS: return Text(IDS_REMOVAL_OPTIONS_TITLE);
        case PAGE_REMOVING: return Text(IDS_REMOVAL_DONE_TITLE);
        default: return L"";
        }
    }

    // The walk's options: pictures named by step, and each checked to be its window's own.
    WALKOPTIONS Options(const char* phase, int boxText) {
        WALKOPTIONS options;
        options.PicturesDir = Pictures;
        std::string prefix = std::string(GetParam().Name) + "-";
        options.PictureName = [=](int number, const WALKSTEP& step) {
            char order[4];
            wsprintfA(order, "%02d", number);
            std::string kind = step.IsBox ? std::string("box") : PageKindName(step.Kind);
            for (char& c : kind)
                if (c == ' ') c = '-';
            return prefix + order + "-" + phase + "-" + kind + ".png";
        };
        options.CheckPicture = [=](HWND window, const WALKSTEP& step, const uidriver::PICTURE& picture) {
            std::string blank = uidriver::BlankPictureProblem(picture);
            if (!blank.empty()) return blank;
            if (!step.IsBox) return uidriver::TextPictureProblem(window, uidriver::kWizardTitle, picture, PageTitle(step.Kind));
            std::wstring shown = uidriver::GetTextW(uidriver::Item(window, uidriver::kMessageBoxText));
            if (Words(shown) != Words(Text(boxText)))
                return "the box reads \"" + uidriver::Utf8(shown) + "\", not \"" + uidriver::Utf8(Text(boxText)) + "\"";
            return uidriver::TextPictureProblem(window, uidriver::kMessageBoxText, picture, shown);
        };
        return options;
    }

    std::string Name, IniKey, Dist, Target, Group, DesktopLink, Pictures;
    std::vector<std::string> Classes;
    HMODULE Module = NULL;
};

std::vector<std::string> Met(const std::vector<WALKSTEP>& steps) {
    std::vector<std::string> met;
    for (const WALKSTEP& step : steps) met.push_back(step.IsBox ? "box" : PageKindName(step.Kind));
    return met;
}

TEST_P(GalleryRun, EveryPageAndBoxOfTheInstallationAndTheRemoval) {
    const LANGUAGE& language = GetParam();
    uidriver::UIPROCESS process;
    ASSERT_TRUE(process.Start(Dist + "\\setup.exe", language.Switch, Dist));
    WALKOPTIONS install = Options("install", IDS_INSTALL_DONE);
    WALKER walker(process.Id(), Dist, install);
    DWORD code = 99;
    bool ok = walker.Run(&code);
    ASSERT_TRUE(ok) << walker.Failure() << "\n" << walker.Report();
    EXPECT_EQ(code, 0u);
    // The installation opens the program group in the shell; the person closes it.
    CloseFolderWindows(Group);
    EXPECT_EQ(Met(walker.Steps()), (std::vector<std::string>{"type", "licence", "directory", "copy", "program group",
                                                             "advertisement", "finish", "box"}));

    WALKOPTIONS remove = Options("remove", IDS_REMOVE_QUESTION);
    remove.FirstPicture = walker.NextPicture();
    std::vector<WALKSTEP> steps;
    std::string copy, failure;
    ASSERT_TRUE(WalkRemoval(IniKey, remove, false, &steps, &copy, &failure)) << failure << "\n" << Report(steps);
    EXPECT_FALSE(copy.empty()) << "the removal ran in the product's folder";
    EXPECT_EQ(Met(steps), (std::vector<std::string>{"box", "feedback", "removal options", "removal"}));

    std::vector<WALKSTEP> all = walker.Steps();
    all.insert(all.end(), steps.begin(), steps.end());
    for (const WALKSTEP& step : all) {
        ASSERT_FALSE(step.Picture.empty()) << Report(all);
        EXPECT_NE(GetFileAttributesA((Pictures + "\\" + step.Picture).c_str()), INVALID_FILE_ATTRIBUTES) << step.Picture;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, GalleryRun, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<LANGUAGE>& info) { return std::string(info.param.Name); });

}  // namespace
