/*
 * Lists mounted removable volumes for the drive box by combining three system sources.
 * FindRemovableDrives reads the mount table text, ParseMountInfo turns each line into a MountEntry
 * with decoded paths, IsRemovableDevice checks the sysfs folder named by the entry's major:minor,
 * and LabelsByDevice maps device node names to udev labels. A mount is kept when its source is
 * under /dev and its disk is removable or its mount point is an automount folder; the first entry
 * for a mount point wins. MountPointFromDisplayText recovers the mount point from the "LABEL
 * (MOUNTPOINT)" text that RemovableDrive::DisplayText builds.
 */
#include "platform/removable_drives.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace tb {
namespace {

// mountinfo escapes blank, tab, newline and backslash as \ooo.
std::string DecodeOctal(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Needs a backslash plus three more characters, so "a\040b" becomes "a b"; a backslash too
        // close to the end, or not followed by three octal digits, is copied as it is.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                // Together with the loop's ++i this steps over the backslash and all three digits.
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// udev writes labels with \xHH escapes.
std::string DecodeHex(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Needs "\x" plus two hex digits, so "My\x20Disk" becomes "My Disk"; anything else is
        // copied byte by byte.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const std::string digits = text.substr(i + 2, 2);
            if (digits.size() == 2 &&
                digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 16));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A missing or unreadable file yields an empty line, which never equals "1".
std::string ReadFirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool IsRemovableDevice(const std::string& sysBlock, const std::string& device) {
    std::error_code ec;
    // Resolves the <major:minor> link to the real device folder, so that parent_path is the whole
    // disk; an entry whose link cannot be resolved is not removable.
    fs::path folder = fs::canonical(fs::path(sysBlock) / device, ec);
    if (ec) return false;
    // A partition has no "removable" of its own: its disk is the parent folder.
    for (const fs::path& candidate : {folder / "removable", folder.parent_path() / "removable"}) {
        // The first "removable" file found decides: the device's own, else its disk's. For 8:17
        // resolving to .../sdb/sdb1, sdb1 has none, so .../sdb/removable is read.
        if (fs::is_regular_file(candidate, ec)) return ReadFirstLine(candidate) == "1";
    }
    return false;
}

bool IsAutomountPoint(const std::string& mountPoint) {
    // rfind(prefix, 0) == 0 is a prefix test; a mount under either desktop automount folder counts
    // even when sysfs does not mark the disk removable.
    return mountPoint.rfind("/media/", 0) == 0 || mountPoint.rfind("/run/media/", 0) == 0;
}

// Device node name ("sdb1") → label.
std::map<std::string, std::string> LabelsByDevice(const std::string& byLabel) {
    std::map<std::string, std::string> labels;
    std::error_code ec;
    // A missing folder or a listing error ends the loop and leaves the map empty or partial, so
    // drives then fall back to mount point names.
    for (fs::directory_iterator it(byLabel, ec), end; !ec && it != end; it.increment(ec)) {
        // The link target is relative, such as "../../sdb1"; only its last name is used as the
        // key.
        fs::path target = fs::read_symlink(it->path(), ec);
        // Clearing the error lets the loop condition continue past one unreadable link.
        if (ec) {
            ec.clear();
            continue;
        }
        // When two labels point at one device node, the later link in listing order replaces the
        // earlier.
        labels[target.filename().string()] = DecodeHex(it->path().filename().string());
    }
    return labels;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    std::vector<MountEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        std::string word;
        while (words >> word)
            fields.push_back(word);
        // A line needs at least the six fixed fields plus one more before it can hold the
        // separator; shorter lines are skipped.
        if (fields.size() < 7) continue;
        // Optional fields start at index 6 and end at the lone "-"; their number varies per line,
        // so the separator is searched for.
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        // The filesystem type and the source must both follow the separator, otherwise the line is
        // skipped.
        if (dash + 2 >= fields.size()) continue;
        MountEntry entry;
        // Field 2 is major:minor, the name of the entry's folder under sysBlock.
        entry.device = fields[2];
        entry.mountPoint = DecodeOctal(fields[4]);
        entry.fsType = fields[dash + 1];
        entry.source = DecodeOctal(fields[dash + 2]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<RemovableDrive> FindRemovableDrives(const DriveScanRoots& roots) {
    // When the mount table cannot be opened the text is empty and no drives are found.
    std::ifstream in(roots.mountInfo);
    std::stringstream text;
    text << in.rdbuf();
    const auto labels = LabelsByDevice(roots.byLabel);
    std::vector<RemovableDrive> drives;
    for (const MountEntry& entry : ParseMountInfo(text.str())) {
        // Skips pseudo filesystems and network mounts, whose sources do not start with "/dev/".
        if (entry.source.rfind("/dev/", 0) != 0) continue;  // not a block device
        if (!IsRemovableDevice(roots.sysBlock, entry.device) && !IsAutomountPoint(entry.mountPoint)) continue;
        bool seen = false;
        // A linear scan: only the first entry for each mount point is kept, later ones with the
        // same point are dropped.
        for (const auto& d : drives)
            seen = seen || d.mountPoint == entry.mountPoint;
        if (seen) continue;
        RemovableDrive drive;
        drive.mountPoint = entry.mountPoint;
        std::error_code ec;
        // Resolves sources given through links (for example a by-uuid path) to the device node, so
        // its name can match the label map; on error the source's own last name is tried.
        fs::path source = fs::weakly_canonical(entry.source, ec);
        auto label =
            labels.find(ec ? fs::path(entry.source).filename().string() : source.filename().string());
        if (label != labels.end()) {
            drive.label = label->second;
        } else {
            // Without a label, "/media/u/USB" is shown as "USB"; the root "/" has an empty last
            // name and is shown as "/" itself.
            drive.label = fs::path(entry.mountPoint).filename().string();
            if (drive.label.empty()) drive.label = entry.mountPoint;
        }
        drives.push_back(std::move(drive));
    }
    return drives;
}

std::string MountPointFromDisplayText(const std::string& text) {
    // Mount points are absolute, so the part starts at the first " (/".
    size_t open = text.find(" (/");
    // Needs a " (/" part and a closing ")"; a text that begins with "(/" (an empty label) is
    // handled by the branch below.
    if (open == std::string::npos || text.empty() || text.back() != ')') {
        if (text.rfind("(/", 0) == 0 && !text.empty() && text.back() == ')')
            open = 0;
        else
            return {};
    } else {
        // Moves open from the blank to the "(", so both branches leave open on the opening
        // parenthesis.
        open += 1;
    }
    // Drops the "(" and the final ")": for "USB (/media/u/USB)" open is 4, the text is 18 long, so
    // 12 characters from 5 give "/media/u/USB".
    return text.substr(open + 1, text.size() - open - 2);
}

}  // namespace tb
