/*
 * Tests serial port numbering and removable drive discovery. Port numbers 1 to kSerialPortCount
 * map to device paths and back again. ParseMountInfo splits mountinfo lines into fields.
 * FindRemovableDrives reads its mountinfo file, sysfs device links and label folder from
 * DriveScanRoots, so a temp tree can stand in for the system. MountPointFromDisplayText gets the
 * path back from the text that is shown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/removable_drives.h"
#include "platform/serial_ports.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace tb {
namespace {

TEST(SerialPorts, TwentyDistinctDevicesCoveringAdaptersAcmAndBuiltIn) {
    std::set<std::string> devices;
    // Each number maps to a device that maps back to the same number. The display name is the
    // device path without "/dev/".
    for (int n = 1; n <= kSerialPortCount; ++n) {
        const std::string device = SerialPortDevice(n);
        EXPECT_EQ(SerialPortNumberOf(device), n);
        EXPECT_EQ("/dev/" + SerialPortDisplayName(n), device);
        devices.insert(device);
    }
    // Twenty distinct paths. Numbers 0 and 21 fall outside the range and give an empty string.
    EXPECT_EQ(devices.size(), 20u);
    EXPECT_EQ(SerialPortDevice(1), "/dev/ttyUSB0");
    EXPECT_TRUE(devices.count("/dev/ttyACM0"));
    EXPECT_TRUE(devices.count("/dev/ttyS0"));
    EXPECT_EQ(SerialPortDevice(0), "");
    EXPECT_EQ(SerialPortDevice(21), "");
}

TEST(RemovableDrives, MountInfoLinesAndEscapes) {
    // The second line has two optional fields before "-", so the type and source are taken after
    // that separator. "\040" decodes to a blank, and "short line" yields no entry.
    const auto entries = ParseMountInfo(
        "36 35 98:0 / /mnt1 rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
        "40 25 8:17 / /media/user/MY\\040GPS rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw\n"
        "short line\n");
    ASSERT_EQ(entries.size(), 2u);
    // device is the major:minor field of the line.
    EXPECT_EQ(entries[1].device, "8:17");
    EXPECT_EQ(entries[1].mountPoint, "/media/user/MY GPS");
    EXPECT_EQ(entries[1].fsType, "vfat");
    EXPECT_EQ(entries[1].source, "/dev/sdb1");
}

// A fixture tree standing in for /proc, /sys and /dev/disk/by-label.
TEST(RemovableDrives, RemovableDisksAndAutomountsWithTheirLabels) {
    test::TempDir dir;
    const fs::path root = dir.path();
    // sdb is removable (partition sdb1), sda is not; sdc is not but mounted by the desktop.
    fs::create_directories(root / "sys/block/sdb/sdb1");
    fs::create_directories(root / "sys/block/sda/sda2");
    fs::create_directories(root / "sys/block/sdc/sdc1");
    test::WriteFileBytes((root / "sys/block/sdb/removable").string(), "1\n");
    test::WriteFileBytes((root / "sys/block/sda/removable").string(), "0\n");
    test::WriteFileBytes((root / "sys/block/sdc/removable").string(), "0\n");
    fs::create_directories(root / "sys/dev/block");
    fs::create_directory_symlink(root / "sys/block/sdb/sdb1", root / "sys/dev/block/8:17");
    fs::create_directory_symlink(root / "sys/block/sda/sda2", root / "sys/dev/block/8:2");
    fs::create_directory_symlink(root / "sys/block/sdc/sdc1", root / "sys/dev/block/8:33");
    fs::create_directories(root / "dev/disk/by-label");
    // The label name uses the \x20 escape for a blank, and it comes out as "GARMIN DISK" in the
    // display text.
    fs::create_symlink("../../sdb1", root / "dev/disk/by-label/GARMIN\\x20DISK");
    // The root on sda2 and the nfs mount are expected to be left out. sdb1 is on a removable disk,
    // and sdc1 sits under /run/media.
    test::WriteFileBytes((root / "mountinfo").string(),
                         "20 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                         "40 20 8:17 / /mnt/garmin\\040a rw - vfat /dev/sdb1 rw\n"
                         "41 20 8:33 / /run/media/user/STICK rw - vfat /dev/sdc1 rw\n"
                         "42 20 0:50 / /media/user/net rw - nfs server:/export rw\n");
    const DriveScanRoots roots{(root / "mountinfo").string(), (root / "sys/dev/block").string(),
                               (root / "dev/disk/by-label").string()};
    const auto drives = FindRemovableDrives(roots);
    // The entries come back in mountinfo order. sdc1 has no label link, so its text uses the last
    // part of its mount folder, STICK.
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].DisplayText(), "GARMIN DISK (/mnt/garmin a)");
    EXPECT_EQ(drives[1].DisplayText(), "STICK (/run/media/user/STICK)");
}

TEST(RemovableDrives, MountPointFromDisplayText) {
    // The path is taken from the last parenthesised part, so "(old)" inside the name stays. A
    // prompt with no parentheses, and a bare "(x)", both give an empty string.
    const struct {
        std::string text, mountPoint;
    } cases[] = {
        {"GARMIN (/media/user/GARMIN)", "/media/user/GARMIN"},
        {"GPS (old) (/media/user/GPS (old))", "/media/user/GPS (old)"},
        {"選択して下さい", ""},
        {"(x)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MountPointFromDisplayText(c.text), c.mountPoint) << c.text;
}

}  // namespace
}  // namespace tb
