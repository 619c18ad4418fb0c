// The tour document file (".tbk"): a flat sequence of tagged chunks, some
// nested, every fixed record followed by the strings it addresses by offset.
// TDataFile performs one read or one write.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/preference.h"
#include "platform/i18n.h"

namespace tb {

class TWaypoint;
class TWaypointList;
class TRouteList;
class TTrackList;
class UserInterface;
struct TDocumentProperty;
struct TExportStyle;
struct KmlOptions;
struct StaticMapOptions;

// "a.bc" is stored as the bytes (c, b, a, 0); read as a number it is abc.
std::int32_t EncodeVersion(std::string_view version);
int DecodeVersion(std::int32_t encoded);

inline constexpr const char* kTourFileFilter = TrNoop("トレイルブックファイル(*.tbk)|*.tbk");
inline constexpr const char* kTourFileExtension = "tbk";
inline constexpr const char* kFormatVersion = "1.01";
inline constexpr const char* kFormatName = "TRAILBOOK";
inline constexpr const char* kProgramVersion = "2.84";

struct TVersionRecord {
    std::int32_t FormatVersion = 0;  // encoded
    std::string Name;
    std::int32_t ProgramVersion = 0;  // encoded
};

// True when the file opens and begins with the tag "VRSN".
bool IsTourFile(const std::string& path);
// True when path is a regular file this process may read: a missing file, a
// folder or a FIFO is no tour and must not be called one of a foreign format.
bool IsReadableFile(const std::string& path);

class TDataFile {
  public:
    // The preferences give the application time zone (the save time) and the
    // statistics parameters.
    explicit TDataFile(const TPreference& preference);

    // Prepares the version record for writing.
    void SetVersion(std::string_view formatVersion = kFormatVersion, std::string_view name = kFormatName,
                    std::string_view programVersion = kProgramVersion);
    const TVersionRecord& Version() const { return version_; }

    // Writes the tour atomically. Routes and tracks without points are left
    // out; every written track's statistics are recomputed and it gets a new
    // identifier. False when the file cannot be written, with the system's
    // reason in Error(); the previous file is then untouched.
    bool Write(const std::string& path, const TWaypointList& waypoints, const TRouteList& routes,
               TTrackList& tracks, const TDocumentProperty& property, const TExportStyle& style,
               const KmlOptions& kml, const StaticMapOptions& staticMap);
    const std::string& Error() const { return error_; }

    // Appends the file's waypoints, routes and tracks to the (emptied) lists
    // and fills the four records. A file that cannot be opened or is damaged
    // is reported in an error box; the items read before the damage stay.
    bool Read(const std::string& path, TWaypointList& waypoints, TRouteList& routes, TTrackList& tracks,
              TDocumentProperty& property, TExportStyle& style, KmlOptions& kml, StaticMapOptions& staticMap,
              bool createThumbnails, UserInterface& ui);

    // Makes the thumbnails of the photo waypoints read (when thumbnails are
    // asked for; waypoints that name a source photo), all of them after the
    // waypoints are read, so the photos can be read side by side. It shows its
    // own messages through ui. Empty: none made.
    using ThumbnailMaker = std::function<void(const std::vector<TWaypoint*>& waypoints,
                                              const TPreference& preference, UserInterface& ui)>;
    static void SetThumbnailMaker(ThumbnailMaker maker);

  private:
    TPreference preference_;
    double timeZone_;  // the document time zone in use
    TVersionRecord version_;
    std::string error_;
};

}  // namespace tb
