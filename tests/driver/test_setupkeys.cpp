// The keys of "setup.cfg": defaults stored by lookups, typed reads, language variants and
// continued keys.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "base/hash.h"
#include "runtime/quendal.h"
#include "setup/setupglobals.h"
#include "setup/setupkeys.h"
#include "tests/support/scratch.h"

namespace {

// The whole table as "key=value" entries joined by "|", in table order; null is "<null>".
std::string Dump(const HASH& table) {
    // Keys and Values run in parallel, so index i in both is one entry. An empty value leaves
    // nothing after "=", which keeps it apart from a null one.
    std::string text;
    for (int i = 0; i < table.Keys.NumItems(); i++) {
        const STRING& value = *table.Values.Item(i);
        if (!text.empty()) text += "|";
        text += table.Keys.Item(i)->Printable();
        text += "=";
        text += value.IsNull() ? "<null>" : value.Text();
    }
    return text;
}

class SetupKeys : public ::testing::Test {
protected:
    void SetUp() override {
        gNoAssert = TRUE;
        // Lookups write defaults into this global table, so it must start empty; an entry left by
        // an earlier test would look like one the file had set.
        gSetupConfig = HASH();
    }
    void TearDown() override { gSetupConfig = HASH(); }
};

TEST_F(SetupKeys, EveryDefaultOfTheTableIsStoredByTheFirstLookup) {
    for (int i = 0; i < gSetupKeyCount; i++) {
        const SETUPKEY& key = gSetupKeys[i];
        SCOPED_TRACE(key.Name);
        // Checked before the lookup, since otherwise a key already present would pass the next
        // check without the lookup having stored anything.
        ASSERT_FALSE(gSetupConfig.HasKey(key.Name));
        const STRING& value = SETUP::ConfigValue(key.Name);
        ASSERT_TRUE(gSetupConfig.HasKey(key.Name));
        // The raw table holds what the lookup gave, so later readers see the same value.
        const STRING& stored = gSetupConfig[key.Name];
        if (key.Default) {
            ASSERT_FALSE(value.IsNull());
            EXPECT_STREQ(value.Text(), key.Default);
            EXPECT_STREQ(stored.Text(), key.Default);
        } else {
            // A key without a default still gets an entry, holding null, so HasKey is true after
            // the lookup while the value still reads as unset.
            EXPECT_TRUE(value.IsNull());
            EXPECT_TRUE(stored.IsNull());
        }
    }
}

TEST_F(SetupKeys, DefaultsOfTheKeyTable) {
    // The keys whose defaults other steps rely on.
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"AppName", ""},       {"ActiveSyncInstall", "0"}, {"Advertise", ""},
        {"NoFinalPopup", "0"}, {"DesktopIcon", "1"},       {"InstallSkipLicense", "0"},
        {"AppVersion", NULL},  {"IniKey", NULL},           {"InstallPath", NULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SETUPKEY* key = SETUP::FindSetupKey(c.name);
        ASSERT_NE(key, nullptr);
        // NULL means the key table gives no default at all; "" as for AppName is a real, empty
        // default. The two are compared differently for that reason.
        if (c.value)
            EXPECT_STREQ(key->Default, c.value);
        else
            EXPECT_EQ(key->Default, nullptr);
    }
    // Names are found without regard to letter case; a key of a hook module is unknown.
    EXPECT_EQ(SETUP::FindSetupKey("desktopicon"), SETUP::FindSetupKey("DesktopIcon"));
    EXPECT_EQ(SETUP::FindSetupKey("SomethingElse"), nullptr);
}

TEST_F(SetupKeys, ValuesOfTheFileWinOverDefaultsAndExplicitDefaultsStay) {
    // The file spells the key "appname" and the lookup "AppName"; both reach the same entry, which
    // keeps the spelling of the file.
    gSetupConfig = HASH("DesktopIcon=0\nappname=Tool\n");
    EXPECT_STREQ(SETUP::ConfigValue("DesktopIcon").Text(), "0");
    EXPECT_STREQ(SETUP::ConfigValue("AppName").Text(), "Tool");

    // AppVersion has no default in the key table, so the one passed here is stored as its value.
    // From then on the key counts as present, and the "9" passed later changes nothing.
    EXPECT_STREQ(SETUP::ConfigValue("AppVersion", "4.00").Text(), "4.00");
    // A later lookup without a default, and one with another default, see the stored one.
    EXPECT_STREQ(SETUP::ConfigValue("AppVersion").Text(), "4.00");
    EXPECT_STREQ(SETUP::ConfigValue("AppVersion", "9").Text(), "4.00");
    // Entries come out sorted by name without regard to case, not in file order: DesktopIcon was
    // the first line and is dumped last.
    EXPECT_EQ(Dump(gSetupConfig), "appname=Tool|AppVersion=4.00|DesktopIcon=0");
}

TEST_F(SetupKeys, NumbersFlagsAndLists) {
    gSetupConfig = HASH("IdIcon=12abc\nInstallType=abc\nNoFinalPopup=2\nInstallSkipLicense=0\n"
                        "CheckDll=dao360||other\nCopyToDest=\n");
    // Numbers are read from the leading digits: "12abc" gives 12, and "abc", which has none, gives
    // 0. A flag is true for 2 as well as for 1.
    EXPECT_EQ(SETUP::ConfigNumber("IdIcon"), 12);
    EXPECT_EQ(SETUP::ConfigNumber("InstallType"), 0);
    EXPECT_EQ(SETUP::ConfigNumber("InstallLicenseAgree"), 0);
    EXPECT_TRUE(SETUP::ConfigFlag("NoFinalPopup"));
    EXPECT_FALSE(SETUP::ConfigFlag("InstallSkipLicense"));
    EXPECT_FALSE(SETUP::ConfigFlag("InstallSkipAdvertise"));
    EXPECT_EQ(SETUP::ConfigNumber("DesktopIcon"), 1);

    EXPECT_STREQ(SETUP::ConfigItem("CheckDll", 0).Text(), "dao360");
    // The two bars in "dao360||other" enclose an empty item, so index 1 is "" and index 3, past
    // the end, is null. A loop over the items must stop at null, not at empty.
    EXPECT_STREQ(SETUP::ConfigItem("CheckDll", 1).Text(), "");
    EXPECT_STREQ(SETUP::ConfigItem("CheckDll", 2).Text(), "other");
    EXPECT_TRUE(SETUP::ConfigItem("CheckDll", 3).IsNull());
    // A key with an empty value has one empty item, while AddToFirewall, which the file does not
    // name, has none.
    EXPECT_STREQ(SETUP::ConfigItem("CopyToDest", 0).Text(), "");
    EXPECT_TRUE(SETUP::ConfigItem("CopyToDest", 1).IsNull());
    EXPECT_TRUE(SETUP::ConfigItem("AddToFirewall", 0).IsNull());
}

TEST(ResolveConfigKeys, LanguageVariantReplacesItsKeyAndOtherDottedKeysGo) {
    const struct {
        const char* name;
        const char* file;
        const char* suffix;
        const char* after;
    } cases[] = {
        {"variant wins over the plain key", "T=plain\nT.en=english\nT.de=german\n", ".en", "T=english"},
        {"suffix compared ignoring case", "T=plain\nt.EN=english\n", ".en", "T=english"},
        {"variant without plain key creates it", "Msg.en=hello\nMsg.fr=salut\n", ".en", "Msg=hello"},
        {"other language only: plain key stays", "T=plain\nT.de=german\n", ".en", "T=plain"},
        {"dotted keys without variant go", "a.b=1\nx.y.z=2\nKeep=3\n", ".en", "Keep=3"},
        {"a longer dotted name keeps its inner dot", "Path.v2.en=x\n", ".en", "Path.v2=x"},
        {"empty suffix: every dotted key goes", "T=plain\nT.en=english\n", "", "T=plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HASH config(c.file);
        // With "T=plain", "T.en=english" and "T.de=german", the suffix ".en" puts "english" into T
        // and drops both dotted keys. Path.v2, made from Path.v2.en, must survive although it
        // contains a dot itself, so names that come from a variant are not swept away with the
        // others.
        SETUP::ResolveConfigKeys(config, STRING(c.suffix));
        EXPECT_EQ(Dump(config), c.after);
    }
}

TEST(ResolveConfigKeys, ContinuationsAreAppendedInOrderWithGaps) {
    // The lines are out of order on purpose: M_2 stands before M_0, and N_23 before N. M becomes
    // "a" + "b" + "c" although M_1 is absent, so a gap must not end the search.
    HASH config("M=a\nM_2=c\nM_0=b\nM_X_0=d\nM_X=e\nN_23=z\nN=y\nN_24=q\nO_0=only\n");
    SETUP::ResolveConfigKeys(config, STRING(".en"));
    // M_X and M_X_0 contain "_" and are never extended; N_24 is past the last continuation;
    // O_0 has no key to continue and stays.
    EXPECT_EQ(Dump(config), "M=abc|M_X=e|M_X_0=d|N=yz|N_24=q|O_0=only");
}

TEST(ResolveConfigKeys, VariantsAreResolvedBeforeContinuations) {
    // Q shows the order: Q.en first replaces "0" by "1", then Q_0 adds "2", giving "12"; the other
    // way round the appended "2" would be lost. P_0.en must likewise become P_0 before P can
    // collect "y".
    HASH config("P=x\nP_0.en=y\nP_0.de=n\nP_1=z\nQ.en=1\nQ_0=2\nQ=0\n");
    SETUP::ResolveConfigKeys(config, STRING(".en"));
    EXPECT_EQ(Dump(config), "P=xyz|Q=12");
}

TEST(ResolveConfigKeys, TwentyFourContinuations) {
    std::string file = "K=";
    std::string expected = "K=";
    // K itself is empty and K_0 to K_23 carry the letters a to x, so one skipped or swapped
    // continuation shows in the result.
    for (int n = 0; n < 24; n++) {
        file += "\nK_" + std::to_string(n) + "=" + std::string(1, (char)('a' + n));
        expected += std::string(1, (char)('a' + n));
    }
    HASH config(file.c_str());
    SETUP::ResolveConfigKeys(config, STRING(".en"));
    EXPECT_EQ(Dump(config), expected);
}

class LongKeys : public scratch::SCRATCHTEST {
protected:
    LongKeys() : SCRATCHTEST("qlongkey_") {}
};

// A key of 8,200 characters with a variant and a continuation is resolved like any other.
TEST_F(LongKeys, KeyOf8200CharactersResolvesWithoutInternalError) {
    HASH config;
    ASSERT_TRUE(config.Load(scratch::FixturePath("long_key.cfg").c_str()));
    // The count comes first, so that a fixture read wrongly fails here and not as a puzzling
    // difference in the resolved text.
    ASSERT_EQ(config.Keys.NumItems(), 4);
    SETUP::ResolveConfigKeys(config, STRING(".en"));
    const std::string key(8200, 'L');
    EXPECT_EQ(Dump(config), "AppName=Quillfern|" + key + "=cb");
    // The right result alone would not show an assertion that failed on the way, so the log must
    // be empty as well.
    EXPECT_EQ(AssertLog(), "");
}

}  // namespace
