// The archives' digests in setup.cfg, checked in-process against the archives of the current
// directory: which distributions pass and which count as damaged.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "setup/integrity.h"
#include "setup/setupglobals.h"
#include "tests/support/scratch.h"

namespace {

// SHA-256 of "abc" and of the empty text.
const char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const char kEmpty[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

class ArchiveDigests : public scratch::SCRATCHTEST {
protected:
    ArchiveDigests() : SCRATCHTEST("quendal_digests_") {}
    void TearDown() override {
        gSetupConfig = HASH();
        SCRATCHTEST::TearDown();
    }
};

TEST_F(ArchiveDigests, MatchingArchivesPassAndAnythingElseIsDamage) {
    struct CASE {
        const char* Name;
        std::string Config;
        const char* CustomFil;  // NULL: no custom.fil
        bool Intact;
    };
    const std::string abc = kAbc;
    const std::string empty = kEmpty;
    const CASE cases[] = {
        {"no digests: as before", "AppName=Foo\n", "anything", true},
        {"both match", "SetupFilSha256=" + abc + "\nCustomFilSha256=" + empty + "\n", "", true},
        {"letter case of the digest", "SetupFilSha256=BA7816BF" + abc.substr(8) + "\n", NULL, true},
        {"setup.fil changed", "SetupFilSha256=" + empty + "\n", NULL, false},
        {"custom.fil changed", "SetupFilSha256=" + abc + "\nCustomFilSha256=" + abc + "\n", "", false},
        {"custom.fil added to a built distribution", "SetupFilSha256=" + abc + "\n", "", false},
        {"custom.fil named but missing", "SetupFilSha256=" + abc + "\nCustomFilSha256=" + empty + "\n", NULL, false},
        {"an empty digest", "SetupFilSha256=\n", NULL, false},
    };
    for (const CASE& c : cases) {
        Write("setup.fil", "abc");
        DeleteFileA(Path("custom.fil").c_str());
        if (c.CustomFil) Write("custom.fil", c.CustomFil);
        gSetupConfig = HASH(c.Config.c_str());
        EXPECT_EQ(SETUP::ArchivesIntact() != FALSE, c.Intact) << c.Name;
    }
    // A missing setup.fil with a digest is damage too.
    DeleteFileA(Path("setup.fil").c_str());
    gSetupConfig = HASH(("SetupFilSha256=" + abc + "\n").c_str());
    EXPECT_FALSE(SETUP::ArchivesIntact());
}

}  // namespace
