/*
 * Tests ZipWriter, which is opened with Create, given entries from source files with Add, and
 * finished with Close. Archives are checked with the unzip command and by reading the central and
 * local headers directly through little-endian field readers. Further tests cover the name and
 * extension rules, failures that must keep an earlier file and leave no partial archive, and how
 * each source file's attributes and times are recorded.
 */
#include "formats/zip_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "test_support.h"

namespace fs = std::filesystem;
using tb::ZipResult;
using tb::ZipWriter;
using tb::test::ReadFileBytes;
using tb::test::RunCommand;
using tb::test::TempDir;
using tb::test::WriteFileBytes;

namespace {

// Reads a little-endian 16-bit field at offset at. Each byte passes through unsigned char so it is
// not sign-extended.
std::uint32_t U16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t U32(const std::string& b, std::size_t at) {
    return U16(b, at) | (U16(b, at + 2) << 16);
}

struct CentralEntry {
    std::uint32_t madeBy, needed, flags, method, localOffset, externalAttributes;
    std::string extra;
};

// Walks the central directory from the end record.
std::map<std::string, CentralEntry> ReadCentral(const std::string& zip) {
    // Searches backward for the end-of-central-directory signature; if there is none, an empty map
    // is returned.
    std::size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
    std::map<std::string, CentralEntry> out;
    if (eocd == std::string::npos) return out;
    // The end record gives the directory's start offset at +16 and its entry count at +10.
    std::size_t at = U32(zip, eocd + 16);
    const std::size_t count = U16(zip, eocd + 10);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(U32(zip, at), 0x02014b50u);
        // Central header fields are read at their fixed offsets; the local header offset sits at
        // +42 and the external attributes at +38.
        CentralEntry e{U16(zip, at + 4),
                       U16(zip, at + 6),
                       U16(zip, at + 8),
                       U16(zip, at + 10),
                       U32(zip, at + 42),
                       U32(zip, at + 38),
                       ""};
        std::size_t nameLen = U16(zip, at + 28), extraLen = U16(zip, at + 30), commentLen = U16(zip, at + 32);
        std::string name = zip.substr(at + 46, nameLen);
        e.extra = zip.substr(at + 46 + nameLen, extraLen);
        out[name] = e;
        // Each header is 46 fixed bytes plus the name, extra and comment. Entries with equal names
        // would overwrite one another in the map.
        at += 46 + nameLen + extraLen + commentLen;
    }
    return out;
}

TEST(ZipWriterTest, ArchivePassesUnzipWithListedMethodsAndHeaders) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "<Placemark>line " + std::to_string(i) + "</Placemark>\n";
    WriteFileBytes(dir.File("doc.kml"), text);
    // A .GZ source whose bytes are not real compressed data, so only its extension decides the
    // method checked below.
    WriteFileBytes(dir.File("already.GZ"), std::string("\x1f\x8b not really gzip", 18));
    WriteFileBytes(dir.File("empty.txt"), "");
    const std::string zip = dir.File("out.kmz");

    ZipWriter w;
    ASSERT_EQ(w.Create(zip), ZipResult::Ok);
    EXPECT_EQ(w.Add("TrailBook.kml", dir.File("doc.kml")), ZipResult::Ok);
    EXPECT_EQ(w.Add("files\\already.GZ", dir.File("already.GZ")), ZipResult::Ok);
    EXPECT_EQ(w.Add("files/empty.txt", dir.File("empty.txt")), ZipResult::Ok);
    EXPECT_EQ(w.Close(), ZipResult::Ok);

    std::string out;
    // unzip -t tests every entry's data, and -p prints the kml for comparison with the source
    // text.
    EXPECT_EQ(RunCommand("unzip -t '" + zip + "' 2>&1", &out), 0) << out;
    EXPECT_EQ(RunCommand("unzip -p '" + zip + "' TrailBook.kml", &out), 0);
    EXPECT_EQ(out, text);

    const std::string bytes = ReadFileBytes(zip);
    auto central = ReadCentral(bytes);
    ASSERT_EQ(central.size(), 3u);
    ASSERT_TRUE(central.count("files/already.GZ"));  // backslash turned into "/"
    // Method 8 (deflate) is expected for the kml and 0 (stored) for the .GZ entry.
    EXPECT_EQ(central["TrailBook.kml"].method, 8u);
    EXPECT_EQ(central["files/already.GZ"].method, 0u);
    for (auto& [name, e] : central) {
        SCOPED_TRACE(name);
        EXPECT_EQ(e.madeBy, 0x0B17u);
        EXPECT_EQ(e.needed, 20u);
        EXPECT_EQ(e.flags, 0u);
        // The high half of the external attributes is a regular-file mode with owner read and
        // write.
        EXPECT_EQ(e.externalAttributes >> 16, 0x8000u | 0400u | 0200u);
        // The central "UT" field is 4 header bytes, a flag byte, then only the 4-byte modification
        // time.
        ASSERT_EQ(e.extra.size(), 9u);
        EXPECT_EQ(e.extra.substr(0, 5), std::string("UT\x05\x00\x07", 5));
        // Local header: same method, flags 0, a 13-byte "UT" field with three times.
        const std::size_t at = e.localOffset;
        EXPECT_EQ(U32(bytes, at), 0x04034b50u);
        EXPECT_EQ(U16(bytes, at + 4), 20u);
        EXPECT_EQ(U16(bytes, at + 6), 0u);
        EXPECT_EQ(U16(bytes, at + 8), e.method);
        // A local extra length of 17 is the 4-byte field header plus a flag byte and three 4-byte
        // times.
        EXPECT_EQ(U16(bytes, at + 28), 17u);
        EXPECT_EQ(bytes.substr(at + 30 + name.size(), 5), std::string("UT\x0d\x00\x07", 5));
        // The central time is the local header's modification time.
        EXPECT_EQ(bytes.substr(at + 30 + name.size() + 5, 4), e.extra.substr(5, 4));
    }
}

TEST(ZipWriterTest, StoredExtensionsAndSafeNames) {
    // Upper-case extensions count as well.
    for (const char* name : {"a.Z", "a.zip", "b.ZOO", "c.arc", "d.lzh", "e.arj", "f.gz", "g.tgz"}) {
        EXPECT_TRUE(tb::IsStoredZipEntry(name)) << name;
    }
    // The whole extension must match, so .zipx is compressed.
    for (const char* name : {"a.kml", "a.jpg", "a.zipx", "z"})
        EXPECT_FALSE(tb::IsStoredZipEntry(name)) << name;

    // Only a whole .. component is refused, so a..b and ..x pass.
    for (const char* name : {"TrailBook.kml", "TrailBook_files/IMG_0001.jpg", "a..b/c", "..x"}) {
        EXPECT_TRUE(tb::IsSafeZipEntryName(name)) << name;
    }
    // Parent steps with either slash, absolute and drive paths, empty names and a trailing slash
    // all fail.
    for (const char* name :
         {"", "../evil", "a/../../b", "a\\..\\b", "..", "/etc/passwd", "\\root", "C:\\x", "dir/"}) {
        EXPECT_FALSE(tb::IsSafeZipEntryName(name)) << name;
    }
}

TEST(ZipWriterTest, FailuresLeaveNoTornArchiveAndKeepAnEarlierFile) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), "hello");
    const std::string zip = dir.File("keep.kmz");
    WriteFileBytes(zip, "earlier archive");
    {
        ZipWriter w;
        ASSERT_EQ(w.Create(zip), ZipResult::Ok);
        EXPECT_EQ(w.Add("../a.txt", dir.File("a.txt")), ZipResult::BadEntryName);
        EXPECT_EQ(w.Add("missing.txt", dir.File("missing.txt")), ZipResult::CannotReadSource);
        EXPECT_EQ(w.Add("a.txt", dir.File("a.txt")), ZipResult::Ok);
        // Abandoned without Close: the earlier file stays as it was.
    }
    EXPECT_EQ(ReadFileBytes(zip), "earlier archive");
    // Only a.txt and keep.kmz remain, so nothing else was left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

    ZipWriter bad;
    // A failed Create leaves the writer closed, so Add and Close then report NotOpen.
    EXPECT_EQ(bad.Create(dir.File("no/such/folder/x.kmz")), ZipResult::CannotCreate);
    EXPECT_EQ(bad.Add("a.txt", dir.File("a.txt")), ZipResult::NotOpen);
    EXPECT_EQ(bad.Close(), ZipResult::NotOpen);

    // A rejected add in the middle does not spoil the entries around it.
    ZipWriter w;
    ASSERT_EQ(w.Create(zip), ZipResult::Ok);
    EXPECT_EQ(w.Add("one.txt", dir.File("a.txt")), ZipResult::Ok);
    EXPECT_EQ(w.Add("gone.txt", dir.File("gone.txt")), ZipResult::CannotReadSource);
    EXPECT_EQ(w.Add("two.txt", dir.File("a.txt")), ZipResult::Ok);
    EXPECT_EQ(w.Close(), ZipResult::Ok);
    std::string out;
    EXPECT_EQ(RunCommand("unzip -t '" + zip + "' 2>&1", &out), 0) << out;
    EXPECT_EQ(RunCommand("unzip -Z1 '" + zip + "'", &out), 0);
    // -Z1 lists names only; the failed add left no entry between one and two.
    EXPECT_EQ(out, "one.txt\ntwo.txt\n");
}

// Attributes and times of each entry: system bits in the low byte, the Unix
// mode in the high half, the DOS time in local time and the "UT" times in UTC.
TEST(ZipWriterTest, EntryAttributesAndTimesFollowTheSourceFile) {
    TempDir dir;
    const std::int64_t mtime = 1425213297;  // 2015-03-01 12:34:57 UTC, 21:34:57 in Tokyo
    // Only the owner permission bits reach the mode: 0644 gives 0600 and 0755 gives 0700.
    // Read-only adds 0x01 to the 0x20 low byte, and a leading dot adds 0x02.
    struct Case {
        std::string name;
        fs::perms perms;
        std::uint32_t mode, system;
    } cases[] = {
        {"plain.txt", fs::perms(0644), 0x8000u | 0400u | 0200u, 0x20u},
        {"locked.txt", fs::perms(0444), 0x8000u | 0400u, 0x21u},
        {"tool", fs::perms(0755), 0x8000u | 0400u | 0200u | 0100u, 0x20u},
        {".hidden", fs::perms(0644), 0x8000u | 0400u | 0200u, 0x22u},
    };
    // TZ stays Asia/Tokyo from before Create until after Close, so whichever step converts times
    // to DOS local time uses +9.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    const std::string zip = dir.File("a.zip");
    ZipWriter w;
    ASSERT_EQ(w.Create(zip), ZipResult::Ok);
    for (const Case& c : cases) {
        WriteFileBytes(dir.File(c.name), "x");
        // Access and modification times are both set to mtime, and the local UT field must record
        // both.
        const timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.File(c.name).c_str(), times, 0), 0);
        fs::permissions(dir.File(c.name), c.perms);
        EXPECT_EQ(w.Add(c.name, dir.File(c.name)), ZipResult::Ok) << c.name;
    }
    EXPECT_EQ(w.Close(), ZipResult::Ok);
    unsetenv("TZ");
    tzset();

    const std::string bytes = ReadFileBytes(zip);
    auto central = ReadCentral(bytes);
    ASSERT_EQ(central.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CentralEntry& e = central[c.name];
        EXPECT_EQ(e.externalAttributes >> 16, c.mode);
        EXPECT_EQ(e.externalAttributes & 0xFFFF, c.system);
        EXPECT_EQ(U32(e.extra, 5), static_cast<std::uint32_t>(mtime));
        const std::size_t at = e.localOffset;
        // DOS time packs hour, minute and seconds/2: 21:34:57 local gives 21<<11 | 34<<5 | 28,
        // with the odd second dropped.
        EXPECT_EQ(U16(bytes, at + 10), (21u << 11) | (34u << 5) | 28u);
        // DOS date packs years since 1980, month and day: 35<<9 | 3<<5 | 1.
        EXPECT_EQ(U16(bytes, at + 12), ((2015u - 1980u) << 9) | (3u << 5) | 1u);
        EXPECT_EQ(U32(bytes, at + 30 + c.name.size() + 5), static_cast<std::uint32_t>(mtime));  // last write
        EXPECT_EQ(U32(bytes, at + 30 + c.name.size() + 9), static_cast<std::uint32_t>(mtime));  // last access
    }
}

TEST(ZipWriterTest, DosDateTimeUsesLocalTimeInTwoSecondSteps) {
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    // 2015-03-01 12:34:57 UTC is 21:34:57 in Tokyo.
    tb::DosDateTime d = tb::ToDosDateTime(1425213297);
    unsetenv("TZ");
    tzset();
    // The packing is the same as in the archive entries, computed directly from the UTC seconds in
    // Tokyo's zone.
    EXPECT_EQ(d.date, ((2015 - 1980) << 9) | (3 << 5) | 1);
    EXPECT_EQ(d.time, (21 << 11) | (34 << 5) | 28);
}

}  // namespace
