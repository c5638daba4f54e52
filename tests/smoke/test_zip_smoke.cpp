// Proves the toolchain: libzip and zlib built for the target and run under Wine.
#include <gtest/gtest.h>
#include <zip.h>
#include <windows.h>
#include <string>
#include <vector>

// Writes a two-entry archive with libzip, reopens it read-only and checks the second entry's name,
// size and content.
TEST(ZipSmoke, ListsAnArchiveMadeHere)
{
    char tmp[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof tmp, tmp), 0u);
    std::string path = std::string(tmp) + "quendal_smoke.zip";
    DeleteFileA(path.c_str());

    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    static const char a[] = "first entry", b[] = "second, somewhat longer entry";
    // The -1 leaves out the terminating zero, so "first entry" is stored as 11 bytes. The last
    // argument 0 leaves the buffer with the caller, and it must stay valid until zip_close.
    zip_source_t* sa = zip_source_buffer(za, a, sizeof a - 1, 0);
    zip_source_t* sb = zip_source_buffer(za, b, sizeof b - 1, 0);
    ASSERT_GE(zip_file_add(za, "a.txt", sa, 0), 0);
    ASSERT_GE(zip_file_add(za, "dir/b.txt", sb, 0), 0);
    // The sources are read and the archive is written only here.
    ASSERT_EQ(zip_close(za), 0);

    za = zip_open(path.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    ASSERT_EQ(zip_get_num_entries(za, 0), 2);
    zip_stat_t st;
    // Entries keep the order of adding, so index 1 is dir/b.txt with 29 bytes.
    ASSERT_EQ(zip_stat_index(za, 1, 0, &st), 0);
    EXPECT_STREQ(st.name, "dir/b.txt");
    EXPECT_EQ(st.size, sizeof b - 1);
    zip_file_t* zf = zip_fopen_index(za, 1, 0);
    ASSERT_NE(zf, nullptr);
    std::vector<char> buf(st.size);
    EXPECT_EQ(zip_fread(zf, buf.data(), buf.size()), (zip_int64_t)st.size);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), b);
    zip_fclose(zf);
    zip_close(za);
    DeleteFileA(path.c_str());
}
