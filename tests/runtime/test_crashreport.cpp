// Crash-report pieces that run in-process: the gzip copy and the dump kind.
#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <string>

#include "runtime/crashreport.h"
#include "runtime/quendal.h"

namespace {

// The process id in the name keeps test programs that run at the same time apart, and GetTempPathA
// ends its path with a backslash, so the name can follow directly.
std::string TempName(const char* name) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + name + "." + std::to_string(GetCurrentProcessId());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// gzread returns 0 at the end and a negative value on an error, and both end the loop, so a
// damaged file yields a shorter text that the caller's comparison catches.
std::string Gunzip(const std::string& path) {
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in) return "<cannot open>";
    std::string out;
    char block[1000];
    int n;
    while ((n = gzread(in, block, sizeof block)) > 0) out.append(block, n);
    gzclose(in);
    return out;
}

}  // namespace

TEST(GzipFile, CompressesWholeFileInBlocks) {
    std::string source = TempName("quendal_gzip_src");
    std::string target = source + ".gz";
    std::string content;
    // The factor 7 runs through all 256 byte values, zero, CR and LF included, and i / 300 shifts
    // the pattern, so text-mode handling or a lost block would change the result.
    for (int i = 0; i < 10000; i++) content += (char)(i * 7 + i / 300);
    WriteFileBytes(source, content);

    ASSERT_TRUE(GzipFile(source.c_str(), target.c_str()));
    FILE* f = fopen(target.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // zlib also reads a plain file unchanged, so Gunzip alone would accept an uncompressed copy;
    // the two gzip signature bytes rule that out.
    unsigned char magic[2] = {};
    fread(magic, 1, 2, f);
    fclose(f);
    EXPECT_EQ(magic[0], 0x1f);
    EXPECT_EQ(magic[1], 0x8b);
    EXPECT_EQ(Gunzip(target), content);
    DeleteFileA(source.c_str());
    DeleteFileA(target.c_str());
}

TEST(GzipFile, FailsWhenNothingCanBeRead) {
    std::string source = TempName("quendal_gzip_empty");
    std::string target = source + ".gz";
    WriteFileBytes(source, "");
    EXPECT_FALSE(GzipFile(source.c_str(), target.c_str()));
    DeleteFileA(source.c_str());
    DeleteFileA(target.c_str());

    std::string missing = TempName("quendal_gzip_missing");
    EXPECT_FALSE(GzipFile(missing.c_str(), (missing + ".gz").c_str()));
    EXPECT_EQ(GetFileAttributesA((missing + ".gz").c_str()), INVALID_FILE_ATTRIBUTES);

    // Here the source is readable and only the target's folder is missing.
    WriteFileBytes(source, "x");
    std::string unwritable = TempName("quendal_gzip_nofolder") + "\\sub\\x.gz";
    EXPECT_FALSE(GzipFile(source.c_str(), unwritable.c_str()));
    DeleteFileA(source.c_str());
}

TEST(SetCrashDump, KindOnlyGrowsAndInstallsTheHandlerOnce) {
    // The kind belongs to the whole process and never shrinks, so an earlier call may have raised
    // it; the values below are relative to it.
    int base = GetCrashDumpKind();
    if (base == 0) {
        EXPECT_FALSE(SetCrashDump(0));
        EXPECT_EQ(gpfnCrashReport, nullptr);
    }
    EXPECT_TRUE(SetCrashDump(base + 3));
    // A smaller request still succeeds but leaves base + 3 in force.
    EXPECT_TRUE(SetCrashDump(base + 1));
    EXPECT_EQ(GetCrashDumpKind(), base + 3);
    EXPECT_TRUE(SetCrashDump(base + 7));
    EXPECT_EQ(GetCrashDumpKind(), base + 7);
    EXPECT_EQ(gpfnCrashReport, &QUENDALAPP::WriteCrashReport);

    // The handler is the process's unhandled-fault filter now.
    LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(NULL);
    EXPECT_EQ(previous, &QUENDALAPP::WriteDumpToFileHandler);
    // The filter can only be read by replacing it, so it goes back at once.
    SetUnhandledExceptionFilter(previous);
}
