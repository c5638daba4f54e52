// Checks of a maker's key=value files: the text as the installer's loader reads it, every line
// through the loader itself (whose assertions become findings), and the keys, their kinds, their
// language variants and continuations.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <set>

#include "base/unicode.h"
#include "runtime/quendal.h"
#include "setup/integrity.h"
#include "setup/setupkeys.h"
#include "setupbuild/setupbuild.h"

namespace SETUPBUILD {

namespace {

// Continuation numbers run from 0 up to, but not including, this value: "_23" is the last one
// accepted and "_24" draws the warning in CheckKeys.
const int kContinuations = 24;

// The assertions the loader raised for the line being parsed.
std::vector<std::string>* gCaught = NULL;

// Stands in gpfnAssertHook while ParseLines and LoadConfig run the loader. Without a collector in
// gCaught it records nothing and returns FALSE; otherwise it keeps the condition's text, "FALSE"
// for a null one, and drops file, line and message.
BOOL CatchAssertion(const char* condition, const char* file, int line, const char* message) {
    if (!gCaught) return FALSE;
    gCaught->push_back(condition ? condition : "FALSE");
    return TRUE;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Edit distance between two texts: the fewest insertions, deletions and replacements that turn a
// into b. One row is enough: after round i, row[j] is the distance between the first i characters
// of a and the first j of b. The comparison is case-sensitive, so callers lower both sides first.
// Two swapped letters cost 2.
int Distance(const std::string& a, const std::string& b) {
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = (int)j;
    for (size_t i = 1; i <= a.size(); i++) {
        int diagonal = row[0];
        row[0] = (int)i;
        for (size_t j = 1; j <= b.size(); j++) {
            // Saved before the overwrite, because the next column needs the previous round's
            // row[j] as its diagonal.
            int above = row[j];
            int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Name is a borrowed pointer, so the table or literal behind it must outlive the entry.
struct KNOWNKEY {
    const char* Name;
    SETUPKEYTYPE Type;
};

// Empty text is no number here, so SplitKey leaves a key such as "Name_" whole. A sign is refused
// too; CheckKind strips it before calling.
bool IsDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Checks the escapes of a plain value; each finding gets its severity (an escape the loader
// keeps as written only warns).
void CheckEscapes(const std::string& raw, std::vector<std::pair<SEVERITY, std::string>>& found) {
    for (size_t i = 0; i < raw.size(); i++) {
        if (raw[i] != '\\') continue;
        // Pairs are consumed together below, so only an unpaired last backslash gets here: a value
        // ending in two passes, one ending in three is reported.
        if (i + 1 >= raw.size()) {
            found.push_back({FINDING_ERROR, "the value ends in a single \"\\\"; write \"\\\\\" for a backslash"});
            return;
        }
        char c = raw[i + 1];
        if (strchr("0\\nrtz", c)) {
            // Steps over the second character too; otherwise the second backslash of a pair would
            // be taken for the start of another escape.
            i++;
            continue;
        }
        if (c == 'x') {
            // Both digits must lie inside the value: "\x4" at the very end has i + 3 equal to the
            // size and is reported, while "\x41" passes.
            if (i + 3 < raw.size() && isxdigit((unsigned char)raw[i + 2]) && isxdigit((unsigned char)raw[i + 3])) {
                i += 3;
                continue;
            }
            found.push_back({FINDING_ERROR, "bad escape \"" + raw.substr(i, std::min<size_t>(4, raw.size() - i)) +
                                                "\": \"\\x\" takes two hexadecimal digits"});
            i++;
            continue;
        }
        found.push_back(
            {FINDING_WARNING, std::string("unknown escape \"\\") + c +
                                  "\"; the installer keeps it as written (write \"\\\\\" for a backslash)"});
        i++;
    }
}

// Checks the text between the braces. Missing "=" padding is accepted and an empty body gives no
// finding. The first bad character ends the check, so a value gets at most one finding from here.
void CheckBase64(const std::string& body, std::vector<std::pair<SEVERITY, std::string>>& found) {
    size_t digits = 0;
    bool padding = false;
    for (char c : body) {
        bool base64 =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            padding = true;
            continue;
        }
        if (!base64 || padding) {
            found.push_back(
                {FINDING_ERROR, base64 ? std::string("bad Base64 value: text after the \"=\" padding is lost")
                                       : std::string("bad Base64 value: \"") + c + "\" is no Base64 character"});
            return;
        }
        digits++;
    }
    // Four digits carry three bytes; a rest of two digits still gives one byte and a rest of three
    // gives two, but a single digit holds just 6 bits. Five digits (5 % 4 == 1) are therefore an
    // error, six are not.
    if (digits % 4 == 1) found.push_back({FINDING_ERROR, "bad Base64 value: it ends in the middle of a byte"});
}

// The loader's reading of a file in text mode: CR LF becomes LF, a Ctrl-Z ends the file.
std::string TextModeRead(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); i++) {
        if (bytes[i] == 0x1a) break;
        // Drops just the CR directly before an LF: "a\r\r\n" becomes "a\r\n". ParseLines removes
        // CRs that are still left at a line's end.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text.push_back(bytes[i]);
    }
    return text;
}

// Length of a well-formed UTF-8 sequence of two to four bytes at text[i]; 0 when there is none.
size_t Utf8Sequence(const std::string& text, size_t i) {
    unsigned char c = (unsigned char)text[i];
    // 0xc0 and 0xc1 could only start overlong forms, and lead bytes above 0xf4 would lie beyond
    // U+10FFFF, so none of them starts a sequence.
    size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    // A sequence cut off by the end of the text counts as none, which also keeps the loop below
    // inside the text.
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; k++)
        if (((unsigned char)text[i + k] & 0xc0) != 0x80) return 0;
    return n;
}

// The loader decodes a file that is UTF-16 or UTF-8 throughout (or has a byte-order mark), and
// reads any other file in code page 1252; what that misreads is reported.
void CheckCodePage(const CONFIGFILE& config, REPORT& report) {
    const std::string& bytes = config.Bytes;
    size_t ctrlz = bytes.find('\x1a');
    for (size_t n = 0; n < config.Lines.size(); n++) {
        const std::string& line = config.Lines[n];
        int number = (int)n + 1;
        if (line.find('\0') != std::string::npos) report.Error(config.Name, number, "the line holds a NUL byte");
        // The remaining checks concern code page 1252 and do not apply to a file that was decoded.
        if (config.Utf8) continue;
        bool utf8 = false, undefined = false;
        for (size_t i = 0; i < line.size(); i++) {
            unsigned char c = (unsigned char)line[i];
            if (c < 0x80) continue;
            size_t sequence = Utf8Sequence(line, i);
            if (sequence > 0) utf8 = true;
            // Moves to the last byte of the sequence; the loop's own step then leaves it.
            // Continuation bytes are thus not tested as code page 1252 bytes: 0xc3 0x81 marks the
            // line as UTF-8 and does not also count 0x81 as undefined.
            if (sequence > 0) i += sequence - 1;
            if (c == 0x81 || c == 0x8d || c == 0x8f || c == 0x90 || c == 0x9d) undefined = true;
        }
        if (utf8)
            report.Warning(
                config.Name, number,
                "the line is written in UTF-8, but the file is not UTF-8 throughout; the installer reads it in "
                "code page 1252 and shows other letters");
        else if (undefined)
            report.Warning(config.Name, number, "the line holds a byte that code page 1252 does not define");
    }
    if (ctrlz != std::string::npos) {
        std::string before = TextModeRead(bytes);
        int line = 1 + (int)std::count(before.begin(), before.end(), '\n');
        report.Error(config.Name, line, "a Ctrl-Z byte ends the file for the installer; nothing after it is read");
    }
}

// Parses the file line by line with the installer's parser, keeping what it asserts on.
struct LINEINFO {
    // Stays false for blank lines, comments, "#" lines and lines without "="; CheckKeys then
    // reports their findings but does no key checks.
    bool Pair = false;  // a key=value line
    std::string Key;
    // The text after the first "=", with escapes and Base64 still undecoded.
    std::string Raw;
    std::string Value;  // as the loader gives it
    std::vector<std::string> Assertions;
    std::vector<std::string> LoaderFindings;  // what the loader itself reports
    std::vector<std::pair<SEVERITY, std::string>> Problems;
};

// The context is the LINEINFO that ParseLines hands to HASH. The line number is not needed, since
// the loader is given one line at a time.
void LoaderFinding(void* context, int line, const char* text) {
    static_cast<LINEINFO*>(context)->LoaderFindings.push_back(text ? text : "");
}

// Returns one entry per element of config.Lines, in the same order, so entry n describes line n +
// 1. Each line goes through the loader first and is then taken apart here, so that a plain
// explanation can replace a bare assertion. LoadConfig must have filled Lines and CodePage before.
std::vector<LINEINFO> ParseLines(const CONFIGFILE& config) {
    std::vector<LINEINFO> lines(config.Lines.size());
    BOOL (*previous)(const char*, const char*, int, const char*) = gpfnAssertHook;
    gpfnAssertHook = CatchAssertion;
    for (size_t n = 0; n < config.Lines.size(); n++) {
        LINEINFO& info = lines[n];
        std::string line = config.Lines[n];
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Assertions land in this line's entry just while its HASH is built. The vector has its
        // full size from the start, so the addresses handed to the loader stay valid.
        gCaught = &info.Assertions;
        HASH probe(STRING(line.c_str(), (STRING_SIZE_T)line.size(), config.CodePage), LoaderFinding, &info);
        gCaught = NULL;
        if (line.empty() || line.compare(0, 2, "//") == 0) continue;
        // "#Handle=" and "#Key=" lines, in either case of letters, go on to have Key and Raw
        // filled; other "#" lines end here.
        if (line[0] == '#' && _strnicmp(line.c_str(), "#Handle=", 8) != 0 && _strnicmp(line.c_str(), "#Key=", 5) != 0)
            continue;
        // The first "=" divides the line and later ones belong to the value: "Url=a?b=c" gives the
        // key "Url" and the raw value "a?b=c".
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            info.Problems.push_back({FINDING_ERROR, "the line has no \"=\"; the installer cannot read it"});
            continue;
        }
        info.Key = line.substr(0, equals);
        info.Raw = line.substr(equals + 1);
        // An empty key is harmless here, as Key[0] then reads the terminating zero; CheckKeys
        // reports it.
        if (info.Key[0] == '#') continue;
        info.Pair = true;
        // The loader may have stored nothing for a line it rejected; Value then stays empty.
        if (probe.Values.NumItems() > 0) {
            const STRING& value = *probe.Values.Item(0);
            info.Value.assign(value.Printable(), value.IsNull() ? 0 : (size_t)value.Length());
        }
        const std::string& raw = info.Raw;
        // Five is the length of "={{" and "}}" together. The size test keeps the two markers from
        // overlapping and the subtraction from going below zero: "={{}}" gives an empty body,
        // "={{}" is handled as text.
        if (raw.size() >= 5 && raw.compare(0, 3, "={{") == 0 && raw.compare(raw.size() - 2, 2, "}}") == 0)
            CheckBase64(raw.substr(3, raw.size() - 5), info.Problems);
        else {
            if (raw.compare(0, 3, "={{") == 0)
                info.Problems.push_back(
                    {FINDING_WARNING,
                     "the value begins like a Base64 value but does not end in \"}}\"; it is read as text"});
            CheckEscapes(raw, info.Problems);
        }
    }
    gpfnAssertHook = previous;
    return lines;
}

struct KEYNAME {
    std::string Root;     // without variant and continuation
    std::string Variant;  // ".de", empty when none
    std::string Part;     // continuation digits, empty when none
};

// Takes a key apart from its end: "Text_2.de" gives Root "Text", Part "2" and Variant ".de". The
// variant must go first because the number stands before it; "Text.de_2" has the variant ".de_2"
// and no part. An underscore without digits after it stays in the root.
KEYNAME SplitKey(const std::string& key) {
    KEYNAME name;
    std::string rest = key;
    size_t dot = rest.rfind('.');
    if (dot != std::string::npos) {
        name.Variant = rest.substr(dot);
        rest = rest.substr(0, dot);
    }
    size_t underscore = rest.rfind('_');
    if (underscore != std::string::npos && IsDigits(rest.substr(underscore + 1))) {
        name.Part = rest.substr(underscore + 1);
        rest = rest.substr(0, underscore);
    }
    name.Root = rest;
    return name;
}

// Checks a value against the kind of its key; kinds not named here pass unchecked. The key is the
// table's name, without variant or continuation, so one comparison covers all language variants.
void CheckKind(const std::string& key, SETUPKEYTYPE type, const std::string& value, const std::string& file, int line,
               REPORT& report) {
    if (type == SETUPKEY_NUMBER || type == SETUPKEY_FLAG) {
        std::string digits = value;
        // One sign is allowed, so "-5" is a number, while "--5", "-" and an empty value are
        // errors.
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits = digits.substr(1);
        if (!IsDigits(digits)) {
            report.Error(file, line,
                         key + ": " + Quoted(value) + " is not a number; the installer reads " +
                             std::to_string(STRING(value.c_str()).ToInt()));
            return;
        }
        // Compares the whole text and not the number, so "01" and "+1" pass as numbers but still
        // warn as flags.
        if (type == SETUPKEY_FLAG && value != "0" && value != "1")
            report.Warning(file, line, key + ": a flag takes 0 or 1, not " + Quoted(value));
    } else if (type == SETUPKEY_LIST) {
        static const char* const filelists[] = {"CopyToDest", "AddToFirewall", "DeleteAfterExtract", "CheckDll"};
        for (const char* list : filelists)
            if (_stricmp(list, key.c_str()) == 0 && value.find_first_of(";,") != std::string::npos)
                report.Warning(file, line, key + ": the items of this list are separated by \"|\"");
    }
}

// Works in two passes: the first collects roots and continuation numbers from the whole file, so a
// continuation may stand before its root; the second reports line by line. In the second, the
// first check that settles a key ends its turn, so later checks can rely on the earlier ones. It
// also fills config.KeyLine.
void CheckKeys(CONFIGFILE& config, const std::vector<KNOWNKEY>& known, const std::vector<LANGUAGE>& languages,
               REPORT& report) {
    std::vector<LINEINFO> lines = ParseLines(config);
    std::map<std::string, int> first;

    // Roots that are given as keys of their own (with or without a variant).
    std::set<std::string> givenroots;
    std::map<std::string, std::set<int>> parts;  // lower-case root + variant -> continuation numbers
    for (const LINEINFO& info : lines) {
        if (!info.Pair) continue;
        KEYNAME name = SplitKey(info.Key);
        // A number with a leading zero is left out of parts, so "Text_01" cannot serve as the
        // predecessor of "Text_2"; a lone "0" counts.
        if (name.Part.empty())
            givenroots.insert(Lower(name.Root));
        else if (name.Part.size() == 1 || name.Part[0] != '0')
            parts[Lower(name.Root + name.Variant)].insert(atoi(name.Part.c_str()));
    }

    for (size_t n = 0; n < lines.size(); n++) {
        LINEINFO& info = lines[n];
        const int number = (int)n + 1;
        // An assertion turns the line's own warnings into errors. Its condition is shown only when
        // no problem explains it, and a loader finding only when there is neither.
        bool asserted = !info.Assertions.empty();
        for (const auto& problem : info.Problems)
            report.Add(config.Name, number, asserted ? FINDING_ERROR : problem.first, problem.second);
        if (asserted && info.Problems.empty())
            report.Error(config.Name, number,
                         "the installer stops here with an assertion (" + info.Assertions[0] + ")");
        else if (info.Problems.empty() && !info.LoaderFindings.empty())
            report.Warning(config.Name, number, info.LoaderFindings[0]);
        if (!info.Pair) continue;

        const std::string& key = info.Key;
        std::string lower = Lower(key);
        if (key.empty()) {
            report.Error(config.Name, number, "the line has no key before \"=\"");
            continue;
        }
        // Keys are compared in lower case, so "Url" and "URL" are the same key. The first one
        // keeps its entry, and a repeat skips the checks below.
        auto seen = first.find(lower);
        if (seen != first.end()) {
            report.Error(config.Name, number,
                         key + ": key given twice; the installer uses the value of line " +
                             std::to_string(seen->second) + " and ignores this one");
            continue;
        }
        first[lower] = number;
        config.KeyLine[lower] = number;

        if (_stricmp(key.c_str(), SETUP::kSetupFilHashKey) == 0 ||
            _stricmp(key.c_str(), SETUP::kCustomFilHashKey) == 0) {
            report.Warning(config.Name, number, key + ": setupbuild writes this key itself; the line is left out");
            continue;
        }
        if (key.find_first_of(" \t") != std::string::npos) {
            report.Error(config.Name, number,
                         Quoted(key) + ": a key holds no blank; the installer reads it as written");
            continue;
        }
        KEYNAME name = SplitKey(key);
        if (!name.Variant.empty()) {
            bool module = false;
            for (const LANGUAGE& language : languages)
                if (_stricmp(language.Suffix.c_str(), name.Variant.c_str()) == 0) module = true;
            // The suffix is compared with its dot. A key whose variant matches no language ends
            // here, so its root and value are not checked.
            if (!module) {
                report.Warning(config.Name, number,
                               key + ": no language module has the suffix " + Quoted(name.Variant) +
                                   "; the installer drops the key");
                continue;
            }
        }
        const KNOWNKEY* match = NULL;
        for (const KNOWNKEY& k : known)
            if (_stricmp(k.Name, name.Root.c_str()) == 0) match = &k;
        if (!match) {
            const KNOWNKEY* nearest = NULL;
            int best = 1 << 30;
            for (const KNOWNKEY& k : known) {
                int d = Distance(Lower(k.Name), Lower(name.Root));
                // The strict comparison keeps the earlier table entry when two names are equally
                // near.
                if (d < best) best = d, nearest = &k;
            }
            // A quarter of the name's length may differ, but at least 2: a root of 7 letters
            // allows 2 edits, one of 12 allows 3. Within that limit the key counts as a
            // misspelling and is an error; beyond it, it may belong to a product hook and only
            // warns.
            int allowed = std::max<int>(2, (int)name.Root.size() / 4);
            if (nearest && best <= allowed)
                report.Error(config.Name, number, name.Root + ": unknown key; did you mean " + nearest->Name + "?");
            else
                report.Warning(config.Name, number,
                               name.Root + ": unknown key; the installer ignores it unless a product hook reads it");
            continue;
        }
        // The first condition that holds gives the only warning. Any variant of the root is enough
        // for it to count as given, but the predecessor must have the same variant. Just the
        // number directly before is looked up: with _0, _2 and _3 present, _2 warns and _3 does
        // not. A continuation holds part of a value, so it skips CheckKind.
        if (!name.Part.empty()) {
            std::string root = name.Root;
            int part = atoi(name.Part.c_str());
            if (name.Part.size() > 1 && name.Part[0] == '0')
                report.Warning(
                    config.Name, number,
                    key + ": continuations are numbered without leading zeros; the installer never reads this one");
            else if (part >= kContinuations)
                report.Warning(config.Name, number,
                               key + ": continuations run from _0 to _" + std::to_string(kContinuations - 1) +
                                   "; the installer never reads this one");
            else if (root.find('_') != std::string::npos)
                report.Warning(config.Name, number, key + ": a key with \"_\" in its name is never continued");
            else if (!givenroots.count(Lower(root)))
                report.Warning(
                    config.Name, number,
                    key + ": continues " + root + ", which the file does not give; the installer ignores it");
            else if (part > 0 && !parts[Lower(root + name.Variant)].count(part - 1))
                report.Warning(
                    config.Name, number,
                    key + ": " + root + "_" + std::to_string(part - 1) + name.Variant + " is missing before it");
            continue;
        }
        CheckKind(match->Name, match->Type, info.Value, config.Name, number, report);
    }
}

}  // namespace

// Fills config the way the installer would read the file, then reports code page problems. It must
// run before CheckSetupConfig or CheckAdvertisement, which work on the name, lines and code page
// set here.
void LoadConfig(const std::string& name, const std::string& bytes, CONFIGFILE& config, REPORT& report) {
    config.Name = name;
    config.Bytes = bytes;
    std::string read = TextModeRead(bytes);
    // The text starts out as code page 1252. Decoding may change that, so CodePage, Text and Lines
    // are all taken after it.
    STRING text(read.c_str(), (STRING_SIZE_T)read.size(), 1252);
    config.Utf8 = UNICODE::DecodeUtf8File(text);
    config.CodePage = text.CodePage;
    // The length is passed along so that a NUL byte does not cut the text short; CheckCodePage
    // looks for such bytes.
    config.Text.assign(text.Printable(), text.IsNull() ? 0 : (size_t)text.Length());
    config.Lines.clear();
    size_t start = 0;
    // Text after the last LF is a line as well, even when empty: "a=1\n" gives two lines and an
    // empty file gives one. ParseLines skips the empty ones.
    for (;;) {
        size_t end = config.Text.find('\n', start);
        config.Lines.push_back(config.Text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    BOOL (*previous)(const char*, const char*, int, const char*) = gpfnAssertHook;
    std::vector<std::string> ignored;
    gCaught = &ignored;  // reported line by line by the checks
    gpfnAssertHook = CatchAssertion;
    config.Table = HASH(text);
    gpfnAssertHook = previous;
    // The collector is a local of this function, so the global pointer must not outlive the call.
    gCaught = NULL;
    CheckCodePage(config, report);
}

void CheckSetupConfig(CONFIGFILE& config, const std::vector<LANGUAGE>& languages, REPORT& report) {
    std::vector<KNOWNKEY> known;
    for (int i = 0; i < gSetupKeyCount; i++)
        known.push_back({gSetupKeys[i].Name, gSetupKeys[i].Type});
    // CheckKeys drops these keys under their exact names before it searches the list. The entries
    // matter for their variants and continuations, and as suggestions for a misspelled name.
    known.push_back({SETUP::kSetupFilHashKey, SETUPKEY_TEXT});
    known.push_back({SETUP::kCustomFilHashKey, SETUPKEY_TEXT});
    CheckKeys(config, known, languages, report);
}

// These keys are all plain text, so CheckKind finds nothing to test; lines, escapes, duplicates,
// variants and continuations are checked as in the setup configuration.
void CheckAdvertisement(CONFIGFILE& config, const std::vector<LANGUAGE>& languages, REPORT& report) {
    static const std::vector<KNOWNKEY> known = {{"Url", SETUPKEY_TEXT},
                                                {"Teaser1", SETUPKEY_TEXT},
                                                {"Teaser2", SETUPKEY_TEXT},
                                                {"Product", SETUPKEY_TEXT},
                                                {"Description", SETUPKEY_TEXT}};
    CheckKeys(config, known, languages, report);
}

}  // namespace SETUPBUILD
