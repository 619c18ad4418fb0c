/*
 * Commands that place photos on the tour. Each command checks its input, asks for a folder where
 * needed, and hands the per-photo work to RunOrdered. The work lambda only reads the document and
 * the files. The done lambda, taken in list order, adds waypoints, sets results and moves the
 * progress bar. Shooting times come from CorrectedPhotoTime, and positions from FindPointByTime on
 * each track. Geotagged copies are named by GeotagFileName. GeotagThreads cuts the run to one
 * thread when copy names would collide.
 */
#include "photos/geotag.h"

#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <set>

#include "model/conversions.h"
#include "model/datetime.h"
#include "model/tour_document.h"
#include "model/track.h"
#include "model/waypoint.h"
#include "photos/exif.h"
#include "photos/image.h"
#include "photos/thumbnail.h"
#include "platform/file_names.h"
#include "platform/folders.h"
#include "platform/ordered_work.h"
#include "platform/ui.h"
#include "platform/i18n.h"

namespace tb {

namespace {

namespace fs = std::filesystem;

constexpr int kStatusPanel = 1;
// The messages stay untranslated here; each use passes them through Tr.
constexpr const char* kDone = TrNoop("処理は終了しました。");
constexpr const char* kNoTracks = TrNoop("照合の対象となるトラックを読み込んで下さい。");
constexpr const char* kFolderPrompt = TrNoop("ジオタグ付き画像を出力するフォルダを選択してください。");
constexpr const char* kWritingGeotags = TrNoop("ジオタグを書き込んでいます。しばらくお待ち下さい。");

std::string FileNameOf(const std::string& path) {
    return fs::path(path).filename().string();
}

// The shooting time in the tour's zone. A camera that records its UTC offset
// gives a real instant; without one the camera's clock is taken as the tour's.
TDateTime CorrectedPhotoTime(const std::string& path, int correction, double tourTimeZone) {
    // When the photo records an offset, the offset is turned into days with kMinutesPerDay and
    // taken off the camera time to give UTC. LocalFromUtc then moves that to the tour's zone.
    TDateTime time = ReadPhotoTime(path);
    if (const auto offset = ReadPhotoTimeOffset(path)) {
        const TDateTime instant = LocalFromUtc(IncDays(time, -*offset / kMinutesPerDay), tourTimeZone);
        // at the ends of the calendar the camera's clock stays as it is
        int year, month, day;
        DecodeDate(instant, year, month, day);
        // When the shifted time decodes outside years 1..9999, the camera time is kept.
        if (year >= 1 && year <= 9999) time = instant;
    }
    // In whole milliseconds, so that a photo halfway between two points stays
    // exactly halfway after the correction.
    return MillisecondsToDateTime(DateTimeToMilliseconds(time) + std::int64_t(correction) * 1000);
}

// The first count characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t count) {
    // Counts lead bytes and skips continuation bytes (top bits 10), so a character is never cut.
    // Example: "café!" with count 4 gives five bytes, "café".
    std::size_t i = 0;
    for (std::size_t n = 0; i < text.size() && n < count; ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text.substr(0, i);
}

// Lexical, without asking the file system: listed photos and the copies'
// names come from one folder choice, so aliases through links do not arise.
// Letter case is folded: on a memory card IMG_1.JPG and img_1.jpg are one file.
std::string PathKey(const std::string& path, const fs::path& base) {
    // A relative path is joined to base; an absolute path replaces base in operator/. Only ASCII
    // letters are folded.
    std::string key = (base / path).lexically_normal().string();
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// The photo work of a waypoint made from a photo, done away from the UI thread.
PreparedThumbnail PhotoThumbnail(const std::string& path, const TourDocument& document,
                                 const PhotoSettings& settings) {
    // An empty PreparedThumbnail when thumbnails are off.
    if (!settings.createThumbnail) return {};
    return PrepareThumbnail(path, ThumbnailReduction(document.Preference.JpegScale));
}

// Sets the thumbnail of one waypoint (several waypoints can share a photo).
void ApplyPhotoThumbnail(TWaypoint& waypoint, const PreparedThumbnail& prepared, UserInterface& ui) {
    // ApplyThumbnail takes a modifiable PreparedThumbnail. Each waypoint gets its own copy, so the
    // shared one stays whole for the next waypoint made from the same photo.
    PreparedThumbnail copy = prepared;
    ApplyThumbnail(waypoint, copy, ui, kThumbnailMemoryPhotos);
}

}  // namespace

// seen holds the keys of all sources. A target key equal to any source, or to an earlier target,
// gives 1. Example: a/IMG_1.jpg and b/img_1.JPG both lead to out/img_1_geotag.jpg, so they share
// one key. When current_path fails, base stays empty and the keys are purely lexical.
unsigned GeotagThreads(const std::vector<std::string>& sources, const std::string& outputFolder) {
    std::error_code ec;
    const fs::path base = fs::current_path(ec);
    std::set<std::string> seen;
    for (const std::string& source : sources)
        if (!source.empty()) seen.insert(PathKey(source, base));
    std::set<std::string> targets;
    for (const std::string& source : sources) {
        if (source.empty()) continue;  // fails without writing
        const std::string target = PathKey(GeotagFileName(source, outputFolder), base);
        if (seen.count(target) || !targets.insert(target).second) return 1;
    }
    return WorkThreads();
}

int PhotoTimeCorrection(bool minus, int hours, int minutes, int seconds) {
    // Example: minus with 1 h 2 min 3 s gives -3723.
    const int total = hours * 3600 + minutes * 60 + seconds;
    return minus ? -total : total;
}

// Example: "/a/IMG_1.JPG" gives "IMG_1_geotag.jpg" in outputFolder, and "/a/x_geotag.jpeg" keeps
// its name. The suffix test is case-sensitive, and in the first case the extension is always
// ".jpg".
std::string GeotagFileName(const std::string& sourcePath, const std::string& outputFolder) {
    const std::string name = FileNameOf(sourcePath);
    const std::string stem = fs::path(name).stem().string();
    const std::string suffix = "_geotag";
    if (stem.size() >= suffix.size() && stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0)
        return JoinPath(outputFolder, name);
    return JoinPath(outputFolder, stem + "_geotag.jpg");
}

bool MatchPhotos(TourDocument& document, const std::vector<std::string>& photoPaths,
                 const PhotoSettings& settings, UserInterface& ui, PhotoResultList& results) {
    // These two checks are the only paths that return false.
    if (document.Tracks.Count() == 0) {
        ui.ShowInfoBox(Tr(kNoTracks));
        return false;
    }
    if (photoPaths.empty()) {
        ui.ShowInfoBox(Tr("照合の対象となるファイルを登録して下さい。"));
        return false;
    }
    ui.SetStatusText(kStatusPanel, Tr("サムネイルを作成しています。しばらくお待ち下さい。"));
    {
        BusyCursor busy(ui);
        ui.SetProgressRange(0, static_cast<int>(photoPaths.size()));
        ui.SetProgressPosition(0);
        // points has one entry per track. A photo that does not exist keeps it empty, so done
        // records only a failure for it.
        struct Matched {
            bool exists = false;
            TDateTime time = 0;
            std::vector<int> points;  // per track; -1: outside it
            PreparedThumbnail thumbnail;
        };
        // The photos are read side by side (the tracks only looked at); the
        // waypoints are made here, in list order.
        auto work = [&](std::size_t k) {
            Matched m;
            const std::string& path = photoPaths[k];
            if (!FileExists(path)) return m;
            m.exists = true;
            // Every track is searched with the same corrected time.
            m.time = CorrectedPhotoTime(path, settings.timeCorrection, document.DocumentProperty.TimeZone);
            bool any = false;
            for (std::size_t i = 0; i < document.Tracks.Count(); ++i) {
                m.points.push_back(FindPointByTime(document.Tracks[i], m.time));
                any = any || m.points.back() >= 0;
            }
            // Only a photo that matches at least one track gets a thumbnail, so unmatched photos
            // are never decoded.
            if (any) m.thumbnail = PhotoThumbnail(path, document, settings);
            return m;
        };
        auto done = [&](std::size_t k, Matched& m) {
            const std::string& path = photoPaths[k];
            const std::string name = FileNameOf(path);
            // The result starts as false. It turns true with the first waypoint made, so a photo
            // outside every track stays false.
            results.Set(name, false);
            for (std::size_t i = 0; i < m.points.size(); ++i) {
                if (m.points[i] < 0) continue;
                const TTrackPoint& point = document.Tracks[i][static_cast<std::size_t>(m.points[i])];
                auto waypoint = std::make_unique<TWaypoint>();
                waypoint->Latitude = point.Latitude;
                waypoint->Longitude = point.Longitude;
                waypoint->Height = point.Height;
                // UseCameraTime picks the corrected photo time over the track point's time.
                waypoint->Time = document.Preference.UseCameraTime ? m.time : point.Time;
                // Numbered by list position, so a photo that fails still uses up its number.
                waypoint->Name = Format(Tr("画像{1}"), {std::to_string(k + 1)});
                waypoint->Image = name;
                waypoint->ImageSrc = path;
                ApplyPhotoThumbnail(*waypoint, m.thumbnail, ui);
                document.Waypoints.Add(std::move(waypoint));
                results.Set(name, true);
            }
            ui.SetProgressPosition(static_cast<int>(k) + 1);
            ui.ProcessEvents();
        };
        RunOrdered<Matched>(photoPaths.size(), work, done);
        ui.FinishProgress();
    }
    ui.SetStatusText(kStatusPanel, Tr(kDone));
    return true;
}

// Unlike MatchPhotos, only the first track in document order that has a point for the time is
// used. A missing file or a non-JPEG gives false.
void GeotagFromTracks(const TourDocument& document, const std::vector<std::string>& photoPaths,
                      const std::string& outputFolder, int timeCorrection, UserInterface& ui,
                      PhotoResultList& results) {
    ui.SetProgressRange(0, static_cast<int>(photoPaths.size()));
    ui.SetProgressPosition(0);
    // Each photo is a copy of megabytes that waits on memory and disk: the
    // photos go side by side, the results and progress in list order.
    auto work = [&](std::size_t k) {
        const std::string& path = photoPaths[k];
        if (!FileExists(path) || !IsJpegFile(path)) return false;
        const TDateTime t = CorrectedPhotoTime(path, timeCorrection, document.DocumentProperty.TimeZone);
        for (std::size_t i = 0; i < document.Tracks.Count(); ++i) {
            const TTrack& track = document.Tracks[i];
            const int index = FindPointByTime(track, t);
            if (index < 0) continue;
            const TTrackPoint& point = track[static_cast<std::size_t>(index)];
            const TDateTime time = document.Preference.UseCameraTime ? t : point.Time;
            return WriteGeoTag({point.Latitude, point.Longitude, point.Height}, time, path,
                               GeotagFileName(path, outputFolder));
        }
        return false;
    };
    auto done = [&](std::size_t k, bool ok) {
        results.Set(FileNameOf(photoPaths[k]), ok);
        ui.SetProgressPosition(static_cast<int>(k) + 1);
        ui.ProcessEvents();
    };
    // The thread count comes from GeotagThreads. When targets collide, the run is kept to one
    // thread, so the list order decides which write lands last.
    RunOrdered<bool>(photoPaths.size(), work, done, GeotagThreads(photoPaths, outputFolder));
    ui.FinishProgress();
}

bool AddGeoTagCommand(const TourDocument& document, const std::vector<std::string>& photoPaths,
                      int timeCorrection, UserInterface& ui, PhotoResultList& results) {
    if (document.Tracks.Count() == 0) {
        ui.ShowInfoBox(Tr(kNoTracks));
        return false;
    }
    if (photoPaths.empty()) {
        ui.ShowInfoBox(Tr("照合の対象となる写真を登録して下さい。"));
        return false;
    }
    // Cancelling the folder choice returns false before anything is written.
    const auto folder = ui.AskFolder(Tr(kFolderPrompt), "");
    if (!folder) return false;
    ui.SetStatusText(kStatusPanel, Tr(kWritingGeotags));
    {
        BusyCursor busy(ui);
        GeotagFromTracks(document, photoPaths, *folder, timeCorrection, ui, results);
    }
    ui.SetStatusText(kStatusPanel, Tr(kDone));
    return true;
}

// Unlike GeotagFromTracks, the waypoints' own positions and times are written, with no track
// lookup.
void GeotagFromWaypoints(const std::vector<TWaypoint*>& waypoints, const std::string& outputFolder,
                         UserInterface& ui, PhotoResultList& results, bool replaceSource) {
    ui.SetProgressRange(0, static_cast<int>(waypoints.size()));
    ui.SetProgressPosition(0);
    // Waypoints are only read by the work; they change in done, on this thread.
    auto work = [&](std::size_t k) {
        const TWaypoint& waypoint = *waypoints[k];
        const std::string& source = waypoint.ImageSrc;
        if (!FileExists(source) || !IsJpegFile(source)) return false;
        return WriteGeoTag({waypoint.Latitude, waypoint.Longitude, waypoint.Height}, waypoint.Time, source,
                           GeotagFileName(source, outputFolder));
    };
    auto done = [&](std::size_t k, bool ok) {
        TWaypoint* waypoint = waypoints[k];
        // Copied before the replacement below, so the result key names the original photo.
        const std::string source = waypoint->ImageSrc;
        // Only a successful write moves the waypoint to the copy. A failed one keeps it on its
        // original photo.
        if (ok && replaceSource) {
            const std::string target = GeotagFileName(source, outputFolder);
            waypoint->ImageSrc = target;
            waypoint->Image = FileNameOf(target);
        }
        // Example key: the first ten characters of the waypoint name, an arrow, then the source
        // file name, or a "no file" text when ImageSrc is empty.
        const std::string key = FirstCharacters(waypoint->Name, 10) + "→" +
                                (source.empty() ? std::string(Tr("ファイルなし")) : FileNameOf(source));
        results.Set(key, ok);
        ui.SetProgressPosition(static_cast<int>(k) + 1);
        ui.ProcessEvents();
    };
    // Gathered up front for GeotagThreads, including empty sources, which it skips.
    std::vector<std::string> sources;
    for (const TWaypoint* waypoint : waypoints)
        sources.push_back(waypoint->ImageSrc);
    RunOrdered<bool>(waypoints.size(), work, done, GeotagThreads(sources, outputFolder));
    ui.FinishProgress();
}

bool AddGeoTagFromWaypointsCommand(TourDocument& document, UserInterface& ui, PhotoResultList& results) {
    // Pointers into document.Waypoints. Nothing is added to or removed from that list while they
    // are in use here.
    std::vector<TWaypoint*> checked;
    for (TWaypoint& w : document.Waypoints)
        if (w.Checked) checked.push_back(&w);
    if (checked.empty()) {
        ui.ShowInfoBox(Tr("地点を１つ以上チェックしてください。"));
        return false;
    }
    const auto folder = ui.AskFolder(Tr(kFolderPrompt), "");
    if (!folder) return false;
    const bool replace =
        ui.AskYesNo(Tr("地点の画像ソースをジオタグ付き画像に置き換えますか？"), false) == Answer::Yes;
    ui.SetStatusText(kStatusPanel, Tr(kWritingGeotags));
    {
        BusyCursor busy(ui);
        GeotagFromWaypoints(checked, *folder, ui, results, replace);
    }
    ui.SetStatusText(kStatusPanel, Tr(kDone));
    return true;
}

namespace {

// What a photo that carries a geotag gives its waypoint; read away from the UI
// thread.
struct GeotaggedPhoto {
    // Empty when geotags are disabled or the photo has none. time and thumbnail are filled only
    // when a position was read.
    std::optional<GeoPosition> position;
    TDateTime time = 0;
    PreparedThumbnail thumbnail;
};

GeotaggedPhoto ReadGeotaggedPhoto(const TourDocument& document, const std::string& photoPath,
                                  const PhotoSettings& settings) {
    GeotaggedPhoto photo;
    if (!document.Preference.EnableGeoTag) return photo;
    photo.position = ReadGeoTag(photoPath);
    if (!photo.position) return photo;
    photo.time = CorrectedPhotoTime(photoPath, settings.timeCorrection, document.DocumentProperty.TimeZone);
    photo.thumbnail = PhotoThumbnail(photoPath, document, settings);
    return photo;
}

// The waypoint is named after the file stem, and its time is the corrected shooting time, not a
// track time.
bool AddGeotaggedPhoto(TourDocument& document, const std::string& photoPath, const GeotaggedPhoto& photo,
                       UserInterface& ui) {
    if (!photo.position) return false;
    auto waypoint = std::make_unique<TWaypoint>();
    waypoint->Latitude = photo.position->latitude;
    waypoint->Longitude = photo.position->longitude;
    waypoint->Height = photo.position->altitude;
    waypoint->Time = photo.time;
    waypoint->Name = fs::path(photoPath).stem().string();
    waypoint->Image = FileNameOf(photoPath);
    waypoint->ImageSrc = photoPath;
    ApplyPhotoThumbnail(*waypoint, photo.thumbnail, ui);
    document.Waypoints.Add(std::move(waypoint));
    return true;
}

}  // namespace

bool AddPhotoWaypoint(TourDocument& document, const std::string& photoPath, const PhotoSettings& settings,
                      UserInterface& ui) {
    // Reads and adds on the calling thread in one step.
    return AddGeotaggedPhoto(document, photoPath, ReadGeotaggedPhoto(document, photoPath, settings), ui);
}

bool AddPhotoFiles(TourDocument& document, const std::vector<std::string>& files,
                   std::vector<std::string>& photoList, const PhotoSettings& settings, UserInterface& ui) {
    bool made = false;
    ui.SetStatusText(kStatusPanel, Tr("データを読み込んでいます。しばらくお待ち下さい。"));
    {
        BusyCursor busy(ui);
        ui.SetProgressRange(0, static_cast<int>(files.size()));
        struct Added {
            bool exists = false;
            GeotaggedPhoto photo;
        };
        auto work = [&](std::size_t k) {
            Added added;
            // A file that exists enters the photo list even when it is not a JPEG or carries no
            // geotag. A missing file is skipped entirely.
            added.exists = FileExists(files[k]);
            if (added.exists && IsJpegFile(files[k]))
                added.photo = ReadGeotaggedPhoto(document, files[k], settings);
            return added;
        };
        auto done = [&](std::size_t k, Added& added) {
            if (added.exists) {
                photoList.push_back(files[k]);
                if (AddGeotaggedPhoto(document, files[k], added.photo, ui)) made = true;
            }
            ui.SetProgressPosition(static_cast<int>(k) + 1);
            ui.ProcessEvents();
        };
        RunOrdered<Added>(files.size(), work, done);
        ui.FinishProgress();
    }
    ui.SetStatusText(kStatusPanel, Tr(kDone));
    return made;
}

bool AddImageCommand(TourDocument& document, std::vector<std::string>& photoList, std::string& imageDir,
                     const PhotoSettings& settings, UserInterface& ui) {
    FileDialogRequest request;
    request.filter = Tr("JPEGファイル(*.jpg;*.jpe;*.jpeg)|*.jpg;*.jpe;*.jpeg|すべてのファイル(*.*)|*.*");
    request.defaultExt = "jpg";
    request.initialDir = imageDir;
    request.multiSelect = true;
    const std::vector<std::string> files = ui.AskOpenFiles(request);
    if (files.empty()) return false;
    const bool made = AddPhotoFiles(document, files, photoList, settings, ui);
    // The folder of the first chosen file is remembered, even when no waypoint was made.
    imageDir = fs::path(files.front()).parent_path().string();
    return made;
}

}  // namespace tb
