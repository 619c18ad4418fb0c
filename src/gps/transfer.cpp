/*
 * Carries out the GPS download and upload commands over three routes: the converter program
 * through a port, a Garmin mass-storage drive, and a Magellan mass-storage drive. DownloadCommand
 * and UploadCommand pick the route from the model's connection kind, hold the status text and busy
 * cursor for the transfer, and report the result in one box. The route functions move data through
 * the GpsTransfer's file interface, either through a work file the converter reads or writes, or
 * straight to files on the drive. Catalogue folders use backslashes and are resolved one part at a
 * time, ignoring case.
 */
#include "gps/transfer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "gps/converter.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/i18n.h"

namespace fs = std::filesystem;

namespace tb {

// Appended to the failure box of both commands; it is only marked here and translated where it is
// shown.
const char* const kConnectionChecklist =
    TrNoop("・GPS機器とPCが正しくケーブルで接続されていますか？\n・GPS機器のドライバはインストール済みですか？\n・GP"
    "S機器の"
    "電源は入っていますか？\n　（USB接続して充電中のLEDが点灯していても、電源ON操作が必要なモデルがあります"
    "）");
const char* const kTransferStatusText = TrNoop("GPSと通信しています。GPS機器の操作をしないで下さい。");

namespace {

// A directory at the path does not count, and any file system error reads as absent.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec) && !fs::is_directory(path, ec);
}

bool FolderExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

void RemoveFile(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// extension: with its dot, in lower case.
bool HasExtension(const std::string& name, const std::string& extension) {
    // Only the tail of the name is compared, so ".gpx" matches "track.GPX" and also a name that is
    // just ".gpx".
    if (name.size() < extension.size()) return false;
    std::string ext = name.substr(name.size() - extension.size());
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == extension;
}

// "*.gpx" (or other) entries directly in a folder, in the order the file
// system gives them. Anything but a folder counts: a broken link is listed,
// then reported by the reader.
std::vector<fs::path> FilesIn(const std::string& folder, const std::string& extension = ".gpx") {
    std::vector<fs::path> files;
    std::error_code ec;
    // An error opening or advancing the iterator ends the walk with whatever was found so far, so
    // a missing folder gives an empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // typeError is kept apart from ec, so a failed type query on one entry treats it as not a
        // folder instead of ending the walk.
        if (it->is_directory(typeError)) continue;
        if (HasExtension(it->path().filename().string(), extension)) files.push_back(it->path());
    }
    return files;
}

// Reads one receiver file; errors are shown with the file's name (or `shownName`)
// and the walk goes on.
void ReadDeviceFile(GpsTransfer& t, const fs::path& path, int keepMask, int kindMask,
                    const std::string& shownName = {}) {
    const GpxReadResult result = t.files.Read(path.string(), keepMask, kindMask);
    const std::string name = shownName.empty() ? path.filename().string() : shownName;
    switch (result.status) {
        case GpxReadStatus::Ok:
            break;
        case GpxReadStatus::SyntaxError:
            t.ui.ShowErrorBox(Format(Tr("{1} においてGPXの構文が正しくありません。"), {name}));
            break;
        case GpxReadStatus::InputOutputError:
        case GpxReadStatus::OtherError:
            t.ui.ShowErrorBox(name + ": " + result.message);
            break;
    }
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// folder + "/" + name, with the name's case as found on the volume: receivers
// write "Current" or "current", and not every mount ignores case.
std::string EntryIgnoringCase(const std::string& folder, const std::string& name) {
    // The exact path is tried first. Only when it does not exist is the folder scanned for a
    // case-insensitive match, and if none turns up the exact path is still returned, so later
    // existence checks fail on it.
    const std::string exact = (folder.empty() || folder.back() == '/') ? folder + name : folder + "/" + name;
    std::error_code ec;
    if (fs::exists(exact, ec)) return exact;
    const std::string wanted = Lower(name);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (Lower(it->path().filename().string()) == wanted) return it->path().string();
    }
    return exact;
}

// A catalogue folder below the drive, each part matched ignoring case.
std::string FolderOnDrive(const std::string& drive, const std::string& folder) {
    // Starts at the drive root. For drive "/media/gps" and folder "\Garmin\GPX", the parts Garmin
    // and GPX are appended one at a time, each in the case found on the volume. The extra trailing
    // backslash flushes the last part, and empty parts from leading or doubled separators are
    // skipped.
    std::string path = DeviceFolderPath(drive, "");
    std::string part;
    for (char c : folder + "\\") {
        if (c == '\\' || c == '/') {
            if (!part.empty()) path = EntryIgnoringCase(path, part);
            part.clear();
        } else {
            part += c;
        }
    }
    return path;
}

}  // namespace

std::string WorkFilePath(const std::string& workFolder) {
    return JoinPath(workFolder, "__workfile.gpx");
}

std::string UploadFileName(const std::tm& t) {
    char buffer[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets; the modulo keeps each field
    // within its printed width, giving 14 digits after the prefix.
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", (t.tm_year + 1900) % 10000,
                  (t.tm_mon + 1) % 100, t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
    return std::string("TRAILBOOK") + buffer + ".gpx";
}

std::string UploadFileNameNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX thread-safe form, so the name follows the local clock.
    localtime_r(&now, &local);
    return UploadFileName(local);
}

// Each set bit adds its option with a trailing blank, so the result can go straight before "-i".
// kDataWaypoints with kDataTracks gives "-w -t ", and 0 gives an empty string.
std::string DataOptions(int mask) {
    std::string options;
    if (mask & kDataWaypoints) options += "-w ";
    if (mask & kDataRoutes) options += "-r ";
    if (mask & kDataTracks) options += "-t ";
    return options;
}

std::string ConverterDownloadArguments(int dataMask, const std::string& format, const std::string& port,
                                       const std::string& workFile) {
    // The port goes through QuoteArgument, while the work file is wrapped in plain double quotes,
    // which RunConverter's splitting keeps together as one argument.
    return DataOptions(dataMask) + "-i " + format + " -f " + QuoteArgument(port) + " -o gpx -F \"" +
           workFile + "\"";
}

std::string ConverterUploadArguments(int filledKinds, const std::string& workFile, const std::string& format,
                                     const std::string& port) {
    return DataOptions(filledKinds) + "-i gpx -f \"" + workFile + "\" -o " + format + " -F " +
           QuoteArgument(port);
}

// Trailing slashes are dropped from the drive unless it is a lone "/", backslashes in the folder
// become slashes, and one slash joins the two. Drive "/mnt/gps/" with "\Garmin\GPX" gives
// "/mnt/gps/Garmin/GPX"; drive "/" gives "/Garmin/GPX".
std::string DeviceFolderPath(const std::string& drive, const std::string& folder) {
    std::string root = drive;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    std::string sub = folder;
    std::replace(sub.begin(), sub.end(), '\\', '/');
    if (root == "/" && !sub.empty() && sub.front() == '/') sub.erase(0, 1);
    if (!sub.empty() && sub.front() != '/' && root != "/") sub.insert(0, "/");
    return root + sub;
}

bool ConverterDownload(GpsTransfer& t, const TGpsModel& model, const std::string& port, int keepMask,
                       int dataMask) {
    // With no kind chosen there is nothing to ask for, and on this route that counts as a failed
    // download.
    if ((dataMask & kDataAll) == 0) return false;
    std::string format = model.ConverterFormat;
    // The erase request rides on the format text, so the -i option and the name given to
    // RunConverter both carry it.
    if (model.OfferErase && t.ui.AskYesNo(Tr("ログをダウンロード後に消去しますか？"), false) == Answer::Yes) {
        format += ",erase";
    }
    const std::string workFile = WorkFilePath(t.workFolder);
    RemoveFile(workFile);  // a stale file must not pass for this download's data
    if (!RunConverter(t.ui, format, ConverterDownloadArguments(dataMask, format, port, workFile), false)) {
        RemoveFile(workFile);  // whatever a failed or cancelled run left behind
        return false;
    }
    if (!FileExists(workFile)) return true;  // the receiver had nothing to give
    // The converter decides what the file holds: every kind in it is taken.
    const GpxReadResult result = t.files.Read(workFile, keepMask, kDataAll);
    RemoveFile(workFile);
    switch (result.status) {
        case GpxReadStatus::Ok:
            return true;
        case GpxReadStatus::SyntaxError:
            t.ui.ShowErrorBox(Tr("GPXの構文が正しくありません。"));
            return false;
        case GpxReadStatus::InputOutputError:
        case GpxReadStatus::OtherError:
            t.ui.ShowErrorBox(result.message);
            return false;
    }
    return false;
}

bool GarminFolderDownload(GpsTransfer& t, const std::string& drive, const std::string& folder, int keepMask,
                          int dataMask) {
    // No kind chosen counts as success on the folder routes, unlike the converter route.
    if ((dataMask & kDataAll) == 0) return true;
    const std::string path = FolderOnDrive(drive, folder);
    // The active log sits in a Current subfolder of the GPX folder. A missing subfolder is passed
    // over silently, but a subfolder without current.gpx is reported.
    const std::string currentFolder = EntryIgnoringCase(path, "current");
    if (FolderExists(currentFolder)) {
        const std::string current = EntryIgnoringCase(currentFolder, "current.gpx");
        if (FileExists(current)) {
            // The active log's messages name it as the user knows it, whatever
            // case the receiver wrote.
            ReadDeviceFile(t, current, keepMask, dataMask, "current.gpx");
        } else {
            t.ui.ShowErrorBox(Tr("current.gpxが存在しません。"));
        }
    }
    // Errors in one file are shown and the remaining files are still read, so once started this
    // route returns true.
    for (const fs::path& file : FilesIn(path))
        ReadDeviceFile(t, file, keepMask, dataMask);
    // Beside the GPX folder, the receiver keeps its recordings as FIT files:
    // activities, courses (a track and its course points) and saved locations.
    const std::size_t cut = folder.find_last_of("\\/");
    // The FIT folders sit beside the GPX folder, so the last part is cut off: "\Garmin\GPX" gives
    // "\Garmin". A folder with no separator, or with one only at the start, is used as it is.
    const std::string garmin =
        FolderOnDrive(drive, cut == std::string::npos || cut == 0 ? folder : folder.substr(0, cut));
    const struct {
        const char* folder;
        int kinds;
    } fitFolders[] = {{"Activities", kDataTracks},
                      {"Courses", kDataTracks | kDataWaypoints},
                      {"Locations", kDataWaypoints}};
    for (const auto& f : fitFolders) {
        // Each folder is read only for the chosen kinds it can hold, and the reader is held to
        // those. Choosing waypoints alone reads Courses for their course points and Locations, and
        // skips Activities.
        const int kinds = dataMask & f.kinds;
        if (!kinds) continue;
        for (const fs::path& file : FilesIn(EntryIgnoringCase(garmin, f.folder), ".fit"))
            ReadDeviceFile(t, file, keepMask, kinds);
    }
    return true;
}

bool MagellanFolderDownload(GpsTransfer& t, const std::string& drive, const std::string& folder, int keepMask,
                            int dataMask) {
    if ((dataMask & kDataAll) == 0) return true;
    const std::string base = FolderOnDrive(drive, folder);
    const struct {
        int kind;
        const char* folder;
    } kinds[] = {{kDataWaypoints, "Waypoints"}, {kDataRoutes, "Routes"}, {kDataTracks, "Tracks"}};
    for (const auto& k : kinds) {
        // Each kind has its own subfolder, and files there are read with only that kind allowed.
        if (!(dataMask & k.kind)) continue;
        for (const fs::path& file : FilesIn(EntryIgnoringCase(base, k.folder)))
            ReadDeviceFile(t, file, keepMask, k.kind);
    }
    return true;
}

bool ConverterUpload(GpsTransfer& t, const TGpsModel& model, const std::string& port, bool reduce) {
    // Fails only when no kind has a list. An existing but empty list still lets the write go
    // ahead, while the converter options come from the filled kinds alone.
    if ((t.files.UploadKinds() & kDataAll) == 0) return false;
    const std::string workFile = WorkFilePath(t.workFolder);
    RemoveFile(workFile);  // so that a stale file cannot pass for a new one
    // The result of Write is not used; the file's existence is the test, and Write shows its own
    // box when it fails.
    t.files.Write(workFile, DeviceGpxMode::ActiveLog, kDataAll, reduce);
    if (!FileExists(workFile)) {
        t.ui.ShowErrorBox(Tr("ワークファイルの作成に失敗しました。"));
        return false;
    }
    const std::string arguments =
        ConverterUploadArguments(t.files.FilledUploadKinds(), workFile, model.ConverterFormat, port);
    const bool ok = RunConverter(t.ui, model.ConverterFormat, arguments, false);
    RemoveFile(workFile);
    return ok;
}

bool GarminFolderUpload(GpsTransfer& t, const std::string& drive, const std::string& folder, bool reduce,
                        const std::string& fileName) {
    if ((t.files.UploadKinds() & kDataAll) == 0) return false;
    const std::string path = FolderOnDrive(drive, folder);
    if (!FolderExists(path)) {
        t.ui.ShowErrorBox(Tr("アップロードディレクトリが存在しません。"));
        return false;
    }
    // Every chosen kind goes into this one file in the upload folder, under the name the caller
    // built.
    const std::string file = path + "/" + fileName;
    t.files.Write(file, DeviceGpxMode::DeviceFile, kDataAll, reduce);
    if (!FileExists(file)) {
        t.ui.ShowErrorBox(Tr("GPXファイルの作成に失敗しました。"));
        return false;
    }
    return true;
}

bool MagellanFolderUpload(GpsTransfer& t, const std::string& drive, const std::string& folder, bool reduce,
                          const std::string& fileName) {
    if ((t.files.UploadKinds() & kDataAll) == 0) return false;
    const std::string base = FolderOnDrive(drive, folder);
    // Unlike the Garmin route, only kinds with at least one item get a file, each in its own
    // subfolder and holding only that kind. A missing subfolder or a failed write is reported, and
    // the other kinds are still tried.
    const int filled = t.files.FilledUploadKinds();
    const struct {
        int kind;
        const char* folder;
    } kinds[] = {{kDataWaypoints, "Waypoints"}, {kDataRoutes, "Routes"}, {kDataTracks, "Tracks"}};
    bool ok = true;
    for (const auto& k : kinds) {
        if (!(filled & k.kind)) continue;
        const std::string dir = EntryIgnoringCase(base, k.folder);
        if (!FolderExists(dir)) {
            t.ui.ShowErrorBox(Format(Tr("{1}ディレクトリが存在しません。"), {k.folder}));
            ok = false;
            continue;
        }
        const std::string file = dir + "/" + fileName;
        t.files.Write(file, DeviceGpxMode::DeviceKind, k.kind, reduce);
        if (!FileExists(file)) {
            t.ui.ShowErrorBox(Tr("GPXファイルの作成に失敗しました。"));
            ok = false;
        }
    }
    return ok;
}

namespace {

// Status text and busy cursor for the length of one transfer.
class TransferScope {
  public:
    // busy_ is built in the initializer list, so the cursor is busy before the status text is set.
    // The destructor body clears the text before busy_ is destroyed.
    explicit TransferScope(UserInterface& ui) : ui_(ui), busy_(ui) {
        ui_.SetStatusText(1, Tr(kTransferStatusText));
    }
    ~TransferScope() { ui_.SetStatusText(1, ""); }
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;

  private:
    UserInterface& ui_;
    BusyCursor busy_;
};

bool IsMassStorage(const TGpsModel& model) {
    return model.ConnectionKind == kConnectionGarminMassStorage ||
           model.ConnectionKind == kConnectionMagellanMassStorage;
}

}  // namespace

bool DownloadCommand(GpsTransfer& t, const TGpsModel& model, const std::string& port,
                     const std::string& drive, int dataMask, const std::function<void()>& downloaded) {
    bool ok = false;
    {
        // The scope closes before activity(false) and the result box, so the status text and busy
        // cursor are gone while the box is up.
        TransferScope scope(t.ui);
        if (t.activity) t.activity(true);
        // A mass-storage model with no drive chosen is reported here and leaves ok false, so the
        // checklist box follows the error.
        if (IsMassStorage(model)) {
            if (drive.empty()) {
                t.ui.ShowErrorBox(Tr("マスストレージドライブを選択して下さい。"));
            } else if (model.ConnectionKind == kConnectionGarminMassStorage) {
                ok = GarminFolderDownload(t, drive, model.DownloadFolder, kDataAll, dataMask);
            } else {
                ok = MagellanFolderDownload(t, drive, model.DownloadFolder, kDataAll, dataMask);
            }
        } else {
            ok = ConverterDownload(t, model, port, kDataAll, dataMask);
        }
    }
    if (t.activity) t.activity(false);
    if (ok) {
        // downloaded runs only on success, and before the success box.
        if (downloaded) downloaded();
        t.ui.ShowInfoBox(Tr("ダウンロードは正常に終了しました。"));
    } else {
        t.ui.ShowInfoBox(std::string(Tr("ダウンロードできませんでした。以下の点をご確認下さい。\n\n")) +
                         Tr(kConnectionChecklist));
    }
    return ok;
}

bool UploadCommand(GpsTransfer& t, const TGpsModel& model, const std::string& port, const std::string& drive,
                   bool reduce) {
    // Models that cannot upload are turned away before the scope opens, so they get no busy
    // cursor, activity callback or checklist.
    if (!model.CanUpload) {
        t.ui.ShowInfoBox(Tr("この機種はアップロードできません。"));
        return false;
    }
    bool ok = false;
    {
        TransferScope scope(t.ui);
        if (t.activity) t.activity(true);
        if (IsMassStorage(model)) {
            if (drive.empty()) {
                t.ui.ShowErrorBox(Tr("マスストレージドライブを選択して下さい。"));
            } else if (model.ConnectionKind == kConnectionGarminMassStorage) {
                // The file name is read from the clock at this moment, just before the write.
                ok = GarminFolderUpload(t, drive, model.UploadFolder, reduce, UploadFileNameNow());
            } else {
                ok = MagellanFolderUpload(t, drive, model.UploadFolder, reduce, UploadFileNameNow());
            }
        } else {
            ok = ConverterUpload(t, model, port, reduce);
        }
    }
    if (t.activity) t.activity(false);
    if (ok) {
        t.ui.ShowInfoBox(Tr("アップロードは正常に終了しました。"));
    } else {
        t.ui.ShowInfoBox(std::string(Tr("アップロードできませんでした。以下の点をご確認下さい。\n\n")) +
                         Tr(kConnectionChecklist));
    }
    return ok;
}

}  // namespace tb
