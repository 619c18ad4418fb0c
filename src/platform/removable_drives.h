// Mounted removable volumes, offered for receivers that appear as USB mass
// storage. A drive is shown as "LABEL (MOUNTPOINT)"; the mount point plays the
// role a drive letter plays elsewhere.
#pragma once

#include <string>
#include <vector>

namespace tb {

struct MountEntry {
    std::string device;      // "8:17" (major:minor)
    std::string source;      // "/dev/sdb1"
    std::string mountPoint;  // unescaped
    std::string fsType;
};

// Lines of /proc/self/mountinfo; octal escapes (\040) in paths are decoded.
std::vector<MountEntry> ParseMountInfo(const std::string& text);

struct RemovableDrive {
    std::string label;       // volume label, or the mount point's last name
    std::string mountPoint;  // without trailing "/" (except the root)
    std::string DisplayText() const { return label + " (" + mountPoint + ")"; }
};

// Where the system describes itself; tests point these at a fixture tree.
struct DriveScanRoots {
    std::string mountInfo = "/proc/self/mountinfo";
    std::string sysBlock = "/sys/dev/block";     // <major:minor> → device folder with "removable"
    std::string byLabel = "/dev/disk/by-label";  // label links to device nodes
};

// Block-device mounts whose disk is removable, plus the desktop's automounts
// under /media and /run/media, in mount order.
std::vector<RemovableDrive> FindRemovableDrives(const DriveScanRoots& roots = {});

// The mount point inside a drive box text "LABEL (MOUNTPOINT)"; empty when the
// text has no such part. Labels may hold parentheses themselves.
std::string MountPointFromDisplayText(const std::string& text);

}  // namespace tb
