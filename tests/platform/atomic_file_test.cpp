/*
 * Tests that WriteFileAtomically and AtomicFileWriter change the target only on a successful write
 * or Commit, and leave no temporary file beside it either way. They also check that failures carry
 * the system's error text, and that permissions and symbolic links are kept or narrowed as asked.
 * EntryCount makes a leftover temporary show up as an extra folder entry.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "test_support.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

std::size_t EntryCount(const fs::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++n;
    return n;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mode & 0777;
}

TEST(AtomicFile, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const std::string path = dir.File("a.bin");
    test::WriteFileBytes(path, "old contents that are longer");
    std::string error;
    // The old contents are longer and the new ones hold a NUL. A write that failed to truncate the
    // file, or stopped at the NUL, would therefore fail the check.
    ASSERT_TRUE(WriteFileAtomically(path, std::string("new\0x", 5), &error)) << error;
    EXPECT_EQ(test::ReadFileBytes(path), std::string("new\0x", 5));
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(AtomicFile, LargeWritesPastTheBufferArriveWhole) {
    test::TempDir dir;
    const std::string path = dir.File("big.bin");
    std::string chunk(300000, 'a');
    std::string expected;
    AtomicFileWriter writer(path);
    ASSERT_TRUE(writer.Open());
    for (int i = 0; i < 5; ++i) {
        // Each chunk starts with a different digit, so chunks written out of order or twice would
        // not match expected. 3 << 20 is 3 MiB written in one call.
        chunk[0] = static_cast<char>('0' + i);
        ASSERT_TRUE(writer.Write(chunk));
        expected += chunk;
    }
    std::string huge(3 << 20, 'z');
    ASSERT_TRUE(writer.Write(huge));
    expected += huge;
    EXPECT_EQ(writer.Size(), expected.size());
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(test::ReadFileBytes(path), expected);
}

TEST(AtomicFile, AnUnfinishedSaveLeavesTheOldFile) {
    test::TempDir dir;
    const std::string path = dir.File("a.bin");
    test::WriteFileBytes(path, "old");
    {
        AtomicFileWriter writer(path);
        ASSERT_TRUE(writer.Open());
        ASSERT_TRUE(writer.Write(std::string(2 << 20, 'x')));
        // destroyed without Commit: an interrupted save
    }
    // The 2 MiB written before destruction reach neither the target nor a leftover file.
    EXPECT_EQ(test::ReadFileBytes(path), "old");
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(AtomicFile, FailuresGiveTheSystemReasonAndKeepTheTarget) {
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir.File("missing/a.bin"), "x", &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    // The rename cannot replace a folder: the folder and its contents stay.
    fs::create_directory(dir.path() / "target");
    test::WriteFileBytes(dir.File("target/inside"), "keep");
    error.clear();
    EXPECT_FALSE(WriteFileAtomically(dir.File("target"), "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(test::ReadFileBytes(dir.File("target/inside")), "keep");
    // The one entry is the folder itself, so the failed attempt left nothing behind.
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(AtomicFile, PermissionsAreKeptOrOwnerOnly) {
    test::TempDir dir;
    const std::string secret = dir.File("secret.ini");
    test::WriteFileBytes(secret, "old");
    chmod(secret.c_str(), 0644);
    // OwnerOnly narrows 0644 to 0600. Without it, the target's existing 0640 is carried over.
    ASSERT_TRUE(WriteFileAtomically(secret, "pw", nullptr, FilePermissions::OwnerOnly));
    EXPECT_EQ(ModeOf(secret), 0600u);

    const std::string shared = dir.File("shared.tbk");
    test::WriteFileBytes(shared, "old");
    chmod(shared.c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(shared, "new"));
    EXPECT_EQ(ModeOf(shared), 0640u);
}

TEST(AtomicFile, ASymbolicLinkStaysALink) {
    test::TempDir dir;
    const std::string real = dir.File("real.tbk");
    const std::string link = dir.File("link.tbk");
    test::WriteFileBytes(real, "old");
    fs::create_symlink(real, link);
    ASSERT_TRUE(WriteFileAtomically(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::ReadFileBytes(real), "new");
}

}  // namespace
}  // namespace tb
