// Whole installations through the wizard: skipped pages, the directory rules, the copy page
// at work, the advertisement and finish pages, the closing box, and pictures of every page.
#include "pages_fixture.h"

#include <commctrl.h>

#include "base/strings.h"
#include "gui/msgbox.h"

namespace pagestest {
namespace {

using namespace uidriver;

// Control ids are unique within one page and not across the wizard. 201 is the directory page's
// edit, the copy page's status and the advertisement's description, and 651 is both the second
// teaser and the finish message. An id must therefore be looked up on the page that shows at that
// moment.
constexpr int kDirEdit = 201;
constexpr int kCopyStatus = 201;
constexpr int kProgress = 901;
constexpr int kTeaser1 = 650;
constexpr int kTeaser2 = 651;
constexpr int kDescription = 201;
constexpr int kLink = 101;
constexpr int kFinishMessage = 651;
constexpr int kFinishPicture = 2070;

std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again: "a" to "aa" turns "aba" into "aabaa". The searched text must not
    // be empty, because it would match at each position and the loop would not end.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

class WIZARDWALK : public PAGESRUN {
protected:
    // Presses Finish and answers the closing box; the program's exit code.
    int FinishAndClose()
    {
        // On the finish page the cancel button carries the Finish text 3000, so Finish is pressed
        // through kCancel.
        EXPECT_EQ(GetText(Item(Wizard, kCancel)), Text(3000));
        Click(Wizard, kCancel);
        std::string title;
        std::string text = Answer(Process, "Gizmo", IDOK, &title);
        std::string closing = Replaced(Text(2994), "$PROGRAM", "Gizmo");
        // The expected text goes through the same reflow at width 55 that the box text is compared
        // with. The product name is filled in first, because its length decides where the lines
        // break.
        EXPECT_EQ(text, ReflowMessageText(STRING(closing.c_str()), 55, FALSE).Printable());
        EXPECT_EQ(title, Text(2900) + " Gizmo");
        return Finish(Process);
    }

    void WriteAdvertisement(const std::string& name)
    {
        // The file covers the fallbacks in one go: Teaser1 is present but empty, Teaser2 is
        // absent, and the description exists without a language, in two languages and with a
        // continuation. The blank that begins "Description_0" separates it from the sentence
        // before it.
        setuptest::WriteText(At(name),
                             "Url=https://www.quendal.example/gadget\r\n"
                             "Product=Gadget\r\n"
                             "Teaser1=\r\n"
                             "Description=A description in no language.\r\n"
                             "Description.en=Gadget works with Gizmo.\r\n"
                             "Description.de=Gadget arbeitet mit Gizmo zusammen.\r\n"
                             "Description_0= Try it today.\r\n");
        Config["Advertise"] = name;
    }
};

TEST_F(WIZARDWALK, SkipKeysPassPagesButKeepTheirEffects)
{
    // The folder differs from the default target, so finding the files there shows that the preset
    // of a passed-over page still counts.
    std::string chosen = Other() + "\\Chosen";
    Config["InstallSkipInstallType"] = "1";
    Config["InstallLicenseAgree"] = "1";
    Config["InstallSkipLicense"] = "1";
    Config["InstallSkipInstallDir"] = "1";
    Config["InstallDirectory"] = chosen;
    Config["InstallSkipStartMenu"] = "1";
    ASSERT_TRUE(Begin());
    // The first page the user sees is the copy page.
    ASSERT_NE(Page(Text(2906)), nullptr);
    // Next becoming available again marks the end of the copying. The file and the record are
    // looked at after that, since earlier they may not be there yet.
    ASSERT_TRUE(WaitFor([&] { return IsItemEnabled(Wizard, kNext); }, kWait));
    EXPECT_TRUE(setuptest::FileExists(chosen + "\\readme.txt"));
    EXPECT_EQ(RecordValue("UninstallPath"), chosen);
    Click(Wizard, kNext);
    ASSERT_NE(Page(Text(2918)), nullptr);
    EXPECT_EQ(FinishAndClose(), 0);
}

TEST_F(WIZARDWALK, BareDriveGetsTheProductFolder)
{
    // This installation really writes to the root of drive C, so it has a product name of its own.
    // The folder is removed before the run as well as after it, because a run that stopped at a
    // failed ASSERT does not reach the removal at the end.
    Config["AppName"] = "GizmoBareDrive";
    const std::string expected = "C:\\GizmoBareDrive";
    setuptest::RemoveTree(expected);
    ASSERT_TRUE(Begin());
    Next(TypeTitle());
    HWND license = Page(Text(2904));
    SetCheck(license, 301, true);
    Click(Wizard, kNext);
    HWND dir = Page(Text(2902));
    ASSERT_NE(dir, nullptr);
    // The bare drive is typed without a backslash: "C:" has to become "C:\GizmoBareDrive", not the
    // current folder of that drive.
    EXPECT_TRUE(SetItemText(dir, kDirEdit, "C:"));
    Click(Wizard, kNext);
    ASSERT_NE(Page(Text(2906)), nullptr);
    EXPECT_TRUE(WaitFor([&] { return IsItemEnabled(Wizard, kNext); }, kWait));
    EXPECT_EQ(RecordValue("UninstallPath"), expected);
    EXPECT_TRUE(setuptest::FileExists(expected + "\\readme.txt"));
    // 1602 is Windows Installer's code for an installation cancelled by the user. It is expected
    // here although the files are already copied, because the wizard was left before Finish.
    EXPECT_EQ(CancelAndQuit(), 1602);
    setuptest::RemoveTree(expected);
}

TEST_F(WIZARDWALK, BrowseShowsTheFolderDialog)
{
    ASSERT_TRUE(Begin());
    Next(TypeTitle());
    HWND license = Page(Text(2904));
    SetCheck(license, 301, true);
    Click(Wizard, kNext);
    HWND dir = Page(Text(2902));
    ASSERT_NE(dir, nullptr);
    EXPECT_TRUE(Click(dir, 101));
    // The folder dialog carries the directory page's title as its text.
    HWND dialog = nullptr;
    // The dialog is recognised by a direct child of class Static that shows the page's title;
    // deeper levels are not searched.
    auto titled = [&](HWND window) {
        for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (ClassName(c) == "Static" && GetText(c) == Text(2902)) return true;
        return false;
    };
    EXPECT_TRUE(WaitFor([&] {
        for (HWND window : Process.TopWindows())
            if (window != Wizard && titled(window)) dialog = window;
        return dialog != nullptr;
    }, kWait));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Click(dialog, IDCANCEL));
    // The edit is read after the dialog is gone, so a late change by the dialog would still be
    // noticed. Cancelling must leave the old target in place.
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }, kWait));
    EXPECT_EQ(ItemText(dir, kDirEdit), Target);
    EXPECT_EQ(CancelAndQuit(), 1602);
}

TEST_F(WIZARDWALK, CopyPageLocksTheWizardWhileCopying)
{
    CreateDirectoryA(Target.c_str(), NULL);
    // The existing file and "AskOverwrite" together make the copying stop at a question. While it
    // is open the page cannot move on, which gives the checks of the locked buttons a steady state
    // instead of a race with the worker.
    setuptest::WriteText(Target + "\\readme.txt", "kept");
    Config["AskOverwrite"] = "readme.txt;the Gizmo readme";
    ASSERT_TRUE(Begin());
    Next(TypeTitle());
    HWND license = Page(Text(2904));
    SetCheck(license, 301, true);
    Click(Wizard, kNext);
    Next(Text(2902));

    // The worker asks about the existing file while the page shows.
    HWND box = Process.WaitMessageBox("the Gizmo readme", kWait);
    ASSERT_NE(box, nullptr);
    HWND page = CurrentPage(Wizard);
    EXPECT_EQ(WizardTitle(Wizard), Text(2906));
    EXPECT_FALSE(IsItemEnabled(Wizard, kBack));
    EXPECT_FALSE(IsItemEnabled(Wizard, kNext));
    EXPECT_FALSE(IsItemEnabled(Wizard, kCancel));
    EXPECT_EQ(ClassName(Item(page, kProgress)), "msctls_progress32");
    EXPECT_EQ(ItemText(page, kCopyStatus), Text(2909));
    // No keeps the existing file but does not stop the copying: readme.txt must still read "kept"
    // afterwards, gizmo.dat must have arrived, and the progress must stand at 100.
    AnswerMessageBox(box, IDNO);

    // Both buttons are waited for together, since one may be enabled a moment before the other.
    ASSERT_TRUE(WaitFor([&] { return IsItemEnabled(Wizard, kNext) && IsItemEnabled(Wizard, kCancel); }, kWait));
    EXPECT_EQ(SendMessageA(Item(page, kProgress), PBM_GETPOS, 0, 0), 100);
    EXPECT_EQ(ItemText(page, kCopyStatus), Text(2911));
    EXPECT_EQ(setuptest::ReadText(Target + "\\readme.txt"), "kept");
    EXPECT_TRUE(setuptest::FileExists(Target + "\\bin\\gizmo.dat"));
    EXPECT_EQ(CancelAndQuit(), 1602);
}

TEST_F(WIZARDWALK, AdvertisementPageShowsItsDescription)
{
    WriteAdvertisement("advert.cfg");
    ASSERT_TRUE(Begin());
    Next(TypeTitle());
    HWND license = Page(Text(2904));
    SetCheck(license, 301, true);
    Click(Wizard, kNext);
    Next(Text(2902));
    Page(Text(2906));
    ASSERT_TRUE(WaitFor([&] { return IsItemEnabled(Wizard, kNext); }, kWait));
    Click(Wizard, kNext);
    // One more page, titled 2916, lies between the copy page and the advertisement. Back from the
    // advertisement must lead to it and not to the copy page.
    Next(Text(2916));

    HWND page = Page(Replaced(Text(2914), "$PROG", "Gizmo"));
    ASSERT_NE(page, nullptr);
    // Title and subtitle use the same placeholder for different names: the title takes the
    // installed product, the subtitle the advertised one.
    EXPECT_EQ(WizardSubtitle(Wizard), Replaced(Text(2915), "$PROG", "Gadget"));
    // Empty or missing teasers keep the template's wording.
    EXPECT_EQ(ItemText(page, kTeaser1), "More for Gizmo users");
    EXPECT_EQ(ItemText(page, kTeaser2), "Get to know Gadget");
    EXPECT_EQ(ItemText(page, kDescription), "Gadget works with Gizmo. Try it today.");
    // The button says what it does; the address is only what it opens.
    EXPECT_EQ(ItemText(page, kLink), "&More information");
    Click(Wizard, kBack);
    EXPECT_NE(Page(Text(2916)), nullptr);
    EXPECT_EQ(CancelAndQuit(), 1602);
}

TEST_F(WIZARDWALK, AdvertisementPageIsPassedWithoutItsFileOrWhenSkipped)
{
    struct CASE {
        const char* name;
        bool skip;
    } cases[] = {{"missing.cfg", false}, {"advert.cfg", true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before has completed an installation; without this the second round would not
        // begin as a first installation.
        ForgetInstallation();
        WriteAdvertisement("advert.cfg");
        // This must follow WriteAdvertisement, which sets the same key to "advert.cfg". In the
        // first round the file exists but the key names another one; in the second the file is
        // found and the skip key alone passes the page.
        Config["Advertise"] = c.name;
        Config["InstallSkipAdvertise"] = c.skip ? "1" : "0";
        ASSERT_TRUE(Begin());
        ASSERT_NE(WalkToFinish("", false), nullptr);
        EXPECT_EQ(FinishAndClose(), 0);
    }
}

TEST_F(WIZARDWALK, FinishPageShowsMessageAndPicture)
{
    Config["NoFinalPopup"] = "1";
    ASSERT_TRUE(Begin());
    HWND page = WalkToFinish();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(WizardSubtitle(Wizard), Replaced(Text(2919), "$PROG", "Gizmo"));
    EXPECT_EQ(ItemText(page, kFinishMessage), "Gizmo is ready to use.");
    EXPECT_FALSE(IsItemVisible(Wizard, kNext));
    EXPECT_FALSE(IsItemVisible(Wizard, kBack));
    HWND picture = Item(page, kFinishPicture);
    ASSERT_NE(SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);

    // The picture's red corners take the dialog's colour; its middle is the drawing. The
    // wizard draws itself for the test, whatever window lies over it.
    ASSERT_TRUE(WaitPainted(Wizard, kWait));
    uidriver::PICTURE shown;
    std::string why;
    ASSERT_TRUE(uidriver::DrawWindowPicture(Wizard, shown, &why)) << why;
    RECT r;
    GetWindowRect(picture, &r);
    // A RECT is two points, so a count of 2 moves both corners from screen to wizard coordinates,
    // the ones used to index the picture.
    MapWindowPoints(NULL, Wizard, (POINT*)&r, 2);
    // The pixel lookup below does not check its arguments, so the rectangle must lie inside the
    // picture first.
    ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= shown.Width && r.bottom <= shown.Height);
    auto pixel = [&](int x, int y) {
        // Four bytes per pixel, row after row, blue first. In a picture 500 wide, x 10 and y 2
        // give (2 * 500 + 10) * 4 = 4040.
        const unsigned char* p = &shown.Bgra[((size_t)y * shown.Width + x) * 4];
        return RGB(p[2], p[1], p[0]);
    };
    COLORREF corner = pixel(r.left, r.top);
    COLORREF middle = pixel((r.left + r.right) / 2, r.top + 20);
    EXPECT_EQ(r.right - r.left, 150);
    EXPECT_EQ(r.bottom - r.top, 224);
    EXPECT_EQ(corner, GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(middle, GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(middle, RGB(255, 0, 0));

    // "NoFinalPopup": the program ends without the closing box.
    Click(Wizard, kCancel);
    HWND box = nullptr;
    // Either outcome ends the wait, so an unwanted box is reported at once instead of after the
    // full timeout.
    EXPECT_TRUE(WaitFor([&] { return !Process.IsRunning() || (box = Process.FindMessageBox()) != nullptr; },
                        setuptest::kExitWait));
    EXPECT_EQ(box, nullptr) << MessageBoxText(box);
    EXPECT_EQ(Finish(Process), 0);
    EXPECT_EQ(RecordValue("UninstallPath"), Target);
}

TEST_F(WIZARDWALK, PicturesOfEveryPage)
{
    WriteAdvertisement("advert.cfg");
    for (const char* language : {"english", "german"}) {
        SCOPED_TRACE(language);
        ForgetInstallation();
        Language = language;
        // The switch picks the language of the program, while Language above sets the one the walk
        // goes by, so the two must agree.
        ASSERT_TRUE(Begin(Language == "german" ? "/LANG:GER" : "/LANG:ENGL"));
        ASSERT_NE(WalkToFinish(Language + "_", true), nullptr);
        EXPECT_EQ(FinishAndClose(), 0);
    }
}

}  // namespace
}  // namespace pagestest
