// Proves the UI driver against uidriver_target.exe, which the build puts beside this test.
#include "uidriver.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <set>

using namespace uidriver;

namespace
{

// Swaps the file name at the end of this test's own path for name: C:\t\a.exe with b.exe gives
// C:\t\b.exe. Adding 1 to the position keeps the backslash; with no separator at all the sum wraps
// to 0 and name is returned alone.
std::string Beside(const char* name)
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1) + name;
}

std::string Target()
{
    return Beside("uidriver_target.exe");
}

// GetTempPathA ends its result with a backslash. It is cut off here because callers add their own
// before a file name, and because one test compares the folder exactly with the working folder the
// target reports.
std::string TempFolder()
{
    char path[MAX_PATH];
    DWORD n = GetTempPathA(sizeof path, path);
    std::string s(path, n);
    while (!s.empty() && s.back() == '\\')
        s.pop_back();
    return s;
}

// An absent file and an empty one both give an empty string, so callers check the size before they
// look inside.
std::string ReadFile(const std::string& path)
{
    std::string data;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return data;
    char buffer[65536];
    DWORD got = 0;
    // The :: is needed: without it the name would mean the helper being defined here, which hides
    // the Windows function.
    while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        data.append(buffer, got);
    CloseHandle(h);
    return data;
}

// PNG stores its numbers with the most significant byte first: 00 00 01 F4 gives 500. The cast
// matters because a signed char F4 would widen to a negative number and set all the higher bits.
// The four bytes from at on must exist.
unsigned long BigEndian(const std::string& s, size_t at)
{
    unsigned long v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

} // namespace

TEST(UiDriver, FindsAMessageBoxReadsItAndPressesTheButton)
{
    struct CASE {
        int Button;
        DWORD ExitCode;
    };
    // The target passes the box's answer on as its exit code, so the code proves which button was
    // really pressed.
    for (CASE c : {CASE{IDNO, 7}, CASE{IDYES, 6}})
    {
        SCOPED_TRACE(c.Button);
        UIPROCESS program;
        ASSERT_TRUE(program.Start(Target(), "box \"Target question\" \"Do you agree to the terms?\""));
        HWND box = program.WaitMessageBox("agree to", kWait);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(IsMessageBox(box));
        EXPECT_EQ(MessageBoxText(box), "Do you agree to the terms?");
        EXPECT_EQ(MessageBoxTitle(box), "Target question");
        ASSERT_TRUE(AnswerMessageBox(box, c.Button));
        DWORD code = 0;
        ASSERT_TRUE(program.WaitExit(kWait, &code));
        EXPECT_EQ(code, c.ExitCode);
    }
}

TEST(UiDriver, StartsInTheFolderWithTheEnvironmentGiven)
{
    // An addition replaces a variable the caller already has.
    SetEnvironmentVariableA("QUENDAL_UIDRIVER_PROBE", "old value");
    UIPROCESS program;
    std::string folder = TempFolder();
    // The name is given in lower case on purpose: Windows ignores case in variable names, so the
    // addition must displace the inherited "old value" rather than stand beside it.
    ASSERT_TRUE(program.Start(Target(), "environment QUENDAL_UIDRIVER_PROBE", folder,
                              {"quendal_uidriver_probe=new value", "QUENDAL_UIDRIVER_OTHER=1"}));
    HWND box = program.WaitMessageBox("cwd=", kWait);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), "cwd=" + folder + "|QUENDAL_UIDRIVER_PROBE=new value");
    EXPECT_EQ(program.FindMessageBox("no such text"), nullptr);
    ASSERT_TRUE(AnswerMessageBox(box, IDOK));
    DWORD code = 0;
    ASSERT_TRUE(program.WaitExit(kWait, &code));
    EXPECT_EQ(code, static_cast<DWORD>(IDOK));
    // A null value deletes the variable, so programs started later from this process do not
    // inherit it.
    SetEnvironmentVariableA("QUENDAL_UIDRIVER_PROBE", nullptr);
}

TEST(UiDriver, ReportsWhatCannotBeDone)
{
    UIPROCESS missing;
    EXPECT_FALSE(missing.Start(Beside("no_such_program.exe"), ""));
    EXPECT_FALSE(missing.IsRunning());
    EXPECT_FALSE(missing.WaitExit(0));

    UIPROCESS program;
    ASSERT_TRUE(program.Start(Target(), "box Title Text"));
    ASSERT_NE(program.WaitMessageBox("Text", kWait), nullptr);
    EXPECT_FALSE(program.Start(Target(), "box Title Text")) << "one program per object";
    // These waits are meant to run out, so they are kept short instead of using kWait.
    EXPECT_EQ(program.WaitMessageBox("Other", 100), nullptr);
    EXPECT_EQ(program.WaitWizard(50), nullptr);
    EXPECT_FALSE(program.WaitExit(50));
    EXPECT_TRUE(program.IsRunning());
    EXPECT_FALSE(Click(program.FindMessageBox("Text"), 12345));
}

TEST(UiDriver, KillEndsTheProgramWithTheCodeGiven)
{
    UIPROCESS program;
    ASSERT_TRUE(program.Start(Target(), "wizard"));
    ASSERT_NE(program.WaitWizard(kWait), nullptr);
    ASSERT_TRUE(program.Kill(42));
    DWORD code = 0;
    // A wait of zero succeeds only if the process has already ended, so Kill must not return
    // before that.
    ASSERT_TRUE(program.WaitExit(0, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(program.TopWindows().empty());
}

TEST(UiDriver, WorksTheWizardAsAPersonWould)
{
    UIPROCESS program;
    ASSERT_TRUE(program.Start(Target(), "wizard"));
    HWND wizard = program.WaitWizard(kWait);
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitWizardTitle(wizard, "Choices", kWait));
    EXPECT_EQ(WizardSubtitle(wizard), "Make your choices");
    EXPECT_EQ(GetText(wizard), "Target wizard");
    EXPECT_FALSE(IsItemEnabled(wizard, 148));
    EXPECT_TRUE(IsItemEnabled(wizard, 149));

    HWND page = CurrentPage(wizard);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GetParent(page), wizard);
    EXPECT_EQ(ItemText(page, 201), "first text");
    ASSERT_TRUE(SetItemText(page, 201, "typed here"));
    EXPECT_EQ(ItemText(page, 201), "typed here");

    EXPECT_EQ(CheckState(page, 301), BST_UNCHECKED);
    ASSERT_TRUE(SetCheck(page, 301, true));
    EXPECT_EQ(CheckState(page, 301), BST_CHECKED);
    // This call has to leave the box alone, since a second click would clear it again. The
    // notified=2 on the summary page confirms that no extra click was sent.
    ASSERT_TRUE(SetCheck(page, 301, true)) << "already checked: no further click";
    EXPECT_EQ(CheckState(page, 401), BST_CHECKED);
    ASSERT_TRUE(SelectRadio(page, 402));
    EXPECT_EQ(CheckState(page, 401), BST_UNCHECKED);
    // The page has no control 500; -1 differs from every real check state, so a missing control
    // cannot pass for an unchecked one.
    EXPECT_EQ(CheckState(page, 500), -1);

    ASSERT_TRUE(Click(wizard, 149));
    ASSERT_TRUE(WaitWizardTitle(wizard, "Summary", kWait));
    EXPECT_EQ(WizardSubtitle(wizard), "What you chose");
    HWND summary = nullptr;
    // The title can change before the new page and its controls exist, so the wait asks for
    // control 202 as well. Each try stores the page in summary, which the next check reads.
    ASSERT_TRUE(WaitFor([&] { return (summary = CurrentPage(wizard)) != nullptr && Item(summary, 202); }, kWait));
    // Two clicks reached the page: one on the check box, one on the second radio button.
    EXPECT_EQ(ItemText(summary, 202), "edit=typed here check=1 radio=2 notified=2");

    ASSERT_TRUE(Click(wizard, 149));
    HWND box = program.WaitMessageBox("Finish the test?", kWait);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(AnswerMessageBox(box, IDNO));
    // The answered box must be gone before the next click, or the later WaitMessageBox could find
    // this old one.
    ASSERT_TRUE(WaitFor([&] { return program.FindMessageBox() == nullptr; }, kWait));
    EXPECT_TRUE(program.IsRunning());

    ASSERT_TRUE(Click(wizard, 149));
    box = program.WaitMessageBox("Finish the test?", kWait);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(AnswerMessageBox(box, IDYES));
    DWORD code = 99;
    ASSERT_TRUE(program.WaitExit(kWait, &code));
    EXPECT_EQ(code, 0u);
}

TEST(UiDriver, SavesAPictureOfAnotherProgramsWindowDrawnByThatProgram)
{
    UIPROCESS program;
    ASSERT_TRUE(program.Start(Target(), "wizard"));
    HWND wizard = program.WaitWizard(kWait);
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(WaitWizardTitle(wizard, "Choices", kWait));
    ASSERT_TRUE(WaitFor([&] { return CurrentPage(wizard) != nullptr; }, kWait));
    ASSERT_TRUE(WaitPainted(wizard, kWait));
    // A window of this process lies over the wizard; the picture shows the wizard all the same.
    RECT r;
    ASSERT_TRUE(GetWindowRect(wizard, &r));
    // The cover has exactly the wizard's rectangle and stays on top without taking activation, so
    // a picture copied from the screen would come out black.
    HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"STATIC", L"cover", WS_POPUP | SS_BLACKRECT,
                                 r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(cover, nullptr);
    ShowWindow(cover, SW_SHOWNOACTIVATE);
    // Paints the cover at once, as this thread runs no message loop here.
    UpdateWindow(cover);

    PICTURE picture;
    std::string why;
    ASSERT_TRUE(DrawWindowPicture(wizard, picture, &why)) << why;
    EXPECT_EQ(TextPictureProblem(wizard, kWizardTitle, picture, L"Choices"), "");
    EXPECT_EQ(BlankPictureProblem(picture), "");
    // The check fails for a title the picture does not show.
    EXPECT_NE(TextPictureProblem(wizard, kWizardTitle, picture, L"Chosen"), "");
    // An all-white copy must fail both checks, which shows that their empty answers above mean
    // something.
    PICTURE blank = picture;
    std::fill(blank.Bgra.begin(), blank.Bgra.end(), 0xFF);
    EXPECT_NE(BlankPictureProblem(blank), "");
    EXPECT_NE(TextPictureProblem(wizard, kWizardTitle, blank, L"Choices"), "");

    std::string path = TempFolder() + "\\uidriver_picture.png";
    DeleteFileA(path.c_str());
    ASSERT_TRUE(SaveWindowPicture(wizard, path, &why)) << why;
    DestroyWindow(cover);

    std::string png = ReadFile(path);
    // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum 4).
    // That puts the type at 12, the width at 16 and the height at 20.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    unsigned long width = BigEndian(png, 16), height = BigEndian(png, 20);
    EXPECT_EQ(width, static_cast<unsigned long>(picture.Width));
    EXPECT_EQ(height, static_cast<unsigned long>(picture.Height));

    size_t idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    unsigned long packedSize = BigEndian(png, idat - 4);
    // Each row is one filter byte and three bytes per pixel: 500 pixels take 1501 bytes.
    std::vector<unsigned char> raw(height * (width * 3 + 1));
    uLongf rawSize = raw.size();
    // rawSize goes in as the room available and comes back as the bytes unpacked. The whole
    // compressed stream has to lie in this first IDAT chunk.
    ASSERT_EQ(uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(png.data() + idat + 4), packedSize), Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    // The file holds a drawing of the wizard, red first: read back, it shows the title, and
    // its corner (the header's plain background) has the drawn colour.
    PICTURE saved;
    saved.Width = static_cast<int>(width);
    saved.Height = static_cast<int>(height);
    saved.Bgra.resize(static_cast<size_t>(width) * height * 4);
    for (unsigned long y = 0; y < height; ++y)
        for (unsigned long x = 0; x < width; ++x)
        {
            // Skips the row's filter byte and takes the rest as plain colour values. With width
            // 500, pixel x=2, y=1 is read at 1501+1+6=1508 and written at (500+2)*4=2008, with red
            // and blue swapped. The fourth byte stays 0, so the comparison below covers three
            // bytes only.
            const unsigned char* p = &raw[y * (width * 3 + 1) + 1 + x * 3];
            unsigned char* q = &saved.Bgra[(y * width + x) * 4];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    EXPECT_EQ(TextPictureProblem(wizard, kWizardTitle, saved, L"Choices"), "");
    EXPECT_TRUE(std::equal(saved.Bgra.begin(), saved.Bgra.begin() + 3, picture.Bgra.begin()));
    DeleteFileA(path.c_str());
}

TEST(UiDriver, APictureOfAWindowThatIsGoneIsAnErrorNotAnEmptyFile)
{
    PICTURE picture;
    std::string why;
    EXPECT_FALSE(DrawWindowPicture(nullptr, picture, &why));
    EXPECT_NE(why, "");
    UIPROCESS program;
    ASSERT_TRUE(program.Start(Target(), "wizard"));
    HWND wizard = program.WaitWizard(kWait);
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(program.Kill());
    std::string path = TempFolder() + "\\uidriver_gone.png";
    // Removes any leftover first, so that the final check proves the failed save created no file.
    DeleteFileA(path.c_str());
    EXPECT_FALSE(SaveWindowPicture(wizard, path, &why));
    EXPECT_NE(why, "");
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}
