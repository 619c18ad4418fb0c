// The elevation profile of a track (高低図): altitude in metres over
// horizontal distance in kilometres, drawn on a Cairo surface and saved as PNG
// for the web page, or handed to the profile map dialog as a preview.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/bitmap.h"
#include "platform/i18n.h"

typedef struct _cairo_surface cairo_surface_t;

namespace tb {

class TTrack;
class UserInterface;
struct TExportStyle;
struct ProfileMapStyle;

inline constexpr const char* kMsgBadProfileIndex = TrNoop("無効なインデックスが指定されました。");
inline constexpr const char* kMsgBadProfileRange = TrNoop("範囲の指定が正しくありません。");
inline constexpr const char* kMsgZeroMapWidth = TrNoop("マップの幅は0より大きくなければなりません。");
inline constexpr const char* kMsgZeroMapHeight = TrNoop("マップの高さは0より大きくなければなりません。");
inline constexpr const char* kMsgNoProfileMemory =
    TrNoop("メモリが足りないためプロフィールマップを作成できませんでした。");
inline constexpr const char* kMsgNoProfileFolder =
    TrNoop("プロフィールマップ保存用ディレクトリを作成できませんでした。");

// Larger images are refused as if memory had run out: a typo in a page width
// must not allocate gigabytes.
inline constexpr int kMaxProfileMapSide = 8192;

// Index, empty-profile and range errors; what() is the Japanese message.
class ProfileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TProfilePair {
    double x = 0.0;  // km
    double y = 0.0;  // m
};

// A fixed-capacity list of (distance, altitude) pairs.
class TProfile {
  public:
    explicit TProfile(std::size_t capacity) : capacity_(capacity) { pairs_.reserve(capacity); }

    std::size_t Capacity() const { return capacity_; }
    std::size_t Count() const { return pairs_.size(); }
    // ProfileError when full.
    void Add(double x, double y);
    // ProfileError when i >= Count().
    TProfilePair Get(std::size_t i) const;
    // ProfileError when empty.
    double MinX() const;
    double MinY() const;
    double MaxX() const;
    double MaxY() const;

  private:
    std::size_t capacity_;
    std::vector<TProfilePair> pairs_;
};

struct TProfileRange {
    double MinX = 0.0;
    double MinY = 0.0;
    double MaxX = 100.0;
    double MaxY = 1000.0;
};

// Valid: finite bounds with minimum < maximum on both axes.
bool IsValidProfileRange(const TProfileRange& range);

class TProfileMap {
  public:
    // Colours as 0x00BBGGRR.
    std::int32_t BackgroundColor = 0xFFFFFF;
    std::int32_t LineColor = 0xFF0000;
    int LineWidth = 1;
    std::int32_t AxisColor = 0x000000;
    std::int32_t ScaleColor = 0xC0C0C0;
    std::int32_t LabelColor = 0x000000;
    double DivX = 10.0;   // km
    double DivY = 100.0;  // m

    // Throws std::bad_alloc when the surface cannot be had (also for a side
    // above kMaxProfileMapSide) and ProfileError for a side below 1.
    TProfileMap(int width, int height);
    ~TProfileMap();
    TProfileMap(const TProfileMap&) = delete;
    TProfileMap& operator=(const TProfileMap&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }

    // The plot area becomes left, top, width - right, height - bottom.
    void SetMargins(int left, int top, int bottom, int right);
    int PlotLeft() const { return left_; }
    int PlotTop() const { return top_; }
    int PlotRight() const { return right_; }
    int PlotBottom() const { return bottom_; }

    void SetUnits(const std::string& xUnit, const std::string& yUnit);

    // ProfileError "範囲の指定が正しくありません。" for an invalid range.
    void SetRange(const TProfileRange& range);
    const TProfileRange& Range() const { return range_; }

    // The profile's extent rounded outwards to the grid steps, at least 1 km
    // by 10 m. ProfileError for an empty profile or non-finite values.
    void AutoFitRange(const TProfile& profile);
    // Grid steps from the extent of the current range.
    void AutoDivision();

    // World to pixel, truncated toward zero.
    int MapX(double x) const;
    int MapY(double y) const;

    // Background, dotted grid with labels, frame, then the clipped curve.
    void DrawProfile(const TProfile& profile);
    // The name written downwards in green beside a red cross at (x km, y m).
    void DrawSectionMark(const std::string& name, double x, double y);

    // The image as PNG bytes; empty when encoding failed.
    std::string EncodePng() const;
    Bitmap24 ToBitmap() const;

  private:
    void DrawGrid();
    void DrawLabel(const std::string& text, double anchorX, double anchorY, int alignment,
                   double numberWidth);

    int width_;
    int height_;
    int left_ = 50;
    int top_ = 20;
    int right_;
    int bottom_;
    TProfileRange range_;
    std::string xUnit_ = "km";
    std::string yUnit_ = "m";
    cairo_surface_t* surface_ = nullptr;
};

// Distance steps (km) and altitude steps (m) for a range extent.
double AutoDivisionX(double dx);
double AutoDivisionY(double dy);

// The shortest decimal text of an axis value (15 significant digits at most).
std::string ProfileNumberText(double value);

// Pairs of the track smoothed over interval metres; see the implementation.
void BuildProfile(const TTrack& track, TProfile& profile, double interval);

// Draws the track's profile into pngFile (saved atomically). With the style's
// AutoSetting, width and height are taken and recorded in the style together
// with the smoothing interval; otherwise the style's own values are used.
// Problems are shown in error boxes; true when the file was written.
bool WriteTrackProfileImage(TTrack& track, const std::string& pngFile, int width, int height,
                            UserInterface& ui);

// The web page's profile image width: the map plus the marker list beside it.
int ProfileImageWidth(const TExportStyle& style);

// One "<name>_prf<i>.png" per track with points in the page's companion
// folder; i is the position in tracks. Sections must be linked and the
// statistics computed.
void WriteProfileImages(const std::string& pageFile, const std::vector<TTrack*>& tracks,
                        const TExportStyle& style, double profileMapAspect, UserInterface& ui);

// Steps 3 to 6 of the image: the profile of a track with points, smoothed
// over style.Interval on a style.Width x style.Height map, with the automatic
// range and steps under AutoSetting and the style's own values otherwise, and
// the marks of the linked section waypoints. Throws ProfileError (with the
// message for the user) or std::bad_alloc.
std::unique_ptr<TProfileMap> DrawTrackProfile(const TTrack& track, const ProfileMapStyle& style);

}  // namespace tb
