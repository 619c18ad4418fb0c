// Operations that reshape a track's points: thinning for export, the privacy
// radius, the noise filter, merging and splitting.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/preference.h"
#include "model/track.h"
#include "platform/i18n.h"

namespace tb {

class UserInterface;

// result := copy of source (points and properties) with every point removed
// whose cross-track offset is below the tolerance (metres). The end points
// always stay. Returns the result's point count.
std::size_t ThinByTolerance(TTrack& result, const TTrack& source, double tolerance);

// A thinned copy with at most TargetPoints points (unless even a 505 m
// tolerance cannot reach it). A TargetPoints below 2 is raised to 2 in the
// source.
std::unique_ptr<TTrack> ReduceTrack(TTrack& source);

// Whether an exported point may be written: with HideInitial / HideFinal set,
// points closer than HiddenRadius (planar measure) to the track's first / last
// point are withheld, the end points themselves included.
bool HiddenRadiusRule(const TTrack& track, const TTrackPoint& point);

struct NoiseFilterOptions {
    bool ApplySpeedLimit = false;  // ApplyVelocityFilterBox
    double MaxSpeed = 60.0;        // km/h, MaxSpeedBox
};

inline constexpr const char* kNumberFormatError = TrNoop("数値の形式が正しくありません。");

// Texts of the noise filter dialog (buttons "はい" and "いいえ").
inline constexpr const char* kNoiseFilterCaption = TrNoop("ノイズフィルター");
inline constexpr const char* kNoiseFilterExplanation =
    TrNoop("衛星ロスト等で生じた異常ポイントを自動抽出し、削除します。");
inline constexpr const char* kNoiseFilterWarning =
    TrNoop("この操作は元のデータを変更します。元に戻したいときは保存してから行って下さい。");
inline constexpr const char* kNoiseFilterQuestion = TrNoop("ノイズフィルターを実行しますか？");
inline constexpr const char* kNoiseFilterDefaultMaxSpeed = "60";

// Reads the maximum-speed box. A text that is not a positive number is
// reported in an error box and gives nothing (the dialog stays open).
std::optional<double> ReadMaxSpeedBox(const std::string& text, UserInterface& ui);

struct NoiseFilterResult {
    std::size_t Duplicates = 0;  // standing duplicates removed
    std::size_t Outliers = 0;    // speed outliers removed
    int Passes = 0;              // outlier passes run
};

// Removes standing duplicates and speed outliers from one track and recomputes
// its statistics.
NoiseFilterResult FilterNoise(TTrack& track, const NoiseFilterOptions& options,
                              const TPreference& preference);
// The command after the dialog's "はい": validates the box, then filters each
// track in list order. Returns false (nothing changed) for a bad box.
bool RunNoiseFilter(const std::vector<TTrack*>& tracks, bool applySpeedLimit, const std::string& maxSpeedText,
                    const TPreference& preference, UserInterface& ui);

// The first selected track receives the points of the others (in index order,
// with the seam rule of AppendPoints), which are removed from the list.
// Fewer than two valid distinct indices: nothing happens. Returns whether merged.
bool MergeTracks(TTrackList& list, std::vector<std::size_t> selected, const TPreference& preference);

// Replaces track trackIndex by two property copies holding points 0..k and
// k..count-1, appended at the end of the list. Needs 0 < k < count - 1.
// Statistics are left to the caller. Returns whether split.
bool SplitTrack(TTrackList& list, std::size_t trackIndex, std::size_t k);

}  // namespace tb
