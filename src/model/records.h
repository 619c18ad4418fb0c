// The tour's records and the application-wide defaults that travel with it.
#pragma once

#include <cstdint>
#include <string>

#include "model/datetime.h"
#include "model/preference.h"
#include "model/profile_map_style.h"
#include "model/track.h"

namespace tb {

struct TDocumentProperty {
    std::string Title;
    std::string Description;
    std::string Author;
    std::string Keywords;
    TDateTime Time = 0.0;  // metadata time as last read from a GPX file
    // Metadata bounds as last read from a GPX file; informational only.
    TBoundingBox Bounds{0.0, 0.0, 0.0, 0.0};
    double TimeZone = 9.0;  // hours east of UTC

    friend bool operator==(const TDocumentProperty&, const TDocumentProperty&) = default;
};

struct TExportStyle {
    std::string APIKey;  // carried with the tour, never put into a page
    std::string Subject;
    std::int32_t MapWidth = 960;
    std::int32_t MapHeight = 600;
    std::int32_t ZoomLevel = 12;
    bool AutoZoom = true;
    std::int32_t MapControlType = 0;
    std::int32_t InitialMapType = 0;
    std::int32_t MarkerListWidth = 160;
    std::int32_t ContentWidthExtent = 0;
    bool ShowScale = true;
    bool DoubleClickZoom = true;
    bool WheelZoom = true;
    bool OverviewMap = true;
    bool ShowMarkerList = true;
    bool ShowDate = true;
    bool ShowTime = true;
    bool ShowLocation = true;
    bool ShowHeight = true;
    bool RoutePlay = true;
    bool ShowMeterPanel = false;
    bool RealTimePlay = false;
    bool ShowProfileMap = true;
    bool ShowTimeLine = false;
    bool ShowTraining = false;
    bool ShowAnalysis = true;
    bool ShowSectionAnalysis = false;
    bool ShowReport = false;
    bool CreateImage = true;
    std::int32_t ImageSize = 280;
    std::string ImagePath;
    std::int32_t JPEGQuality = 85;
    bool ShowImage = true;
    bool ShowRoutePoint = false;
    bool LinkGPX = false;

    friend bool operator==(const TExportStyle&, const TExportStyle&) = default;
};

struct KmlOptions {
    std::int32_t AltitudeMode = 0;
    std::int32_t Tessellate = 1;
    std::int32_t Extrude = 0;

    friend bool operator==(const KmlOptions&, const KmlOptions&) = default;
};

struct StaticMapOptions {
    std::int32_t MarkerSize = 2;
    std::int32_t MarkerColor = 5;

    friend bool operator==(const StaticMapOptions&, const StaticMapOptions&) = default;
};

// Default properties of every new track.
struct TTrackProperty {
    std::string Name;
    std::int32_t Color = 255;  // red
    std::int32_t Width = 3;
    double Opacity = 0.7;
    double HiddenRadius = 500.0;
    bool HideInitial = false;
    bool HideFinal = false;
    bool DoReduce = false;
    std::int32_t TargetPoints = 1000;
    std::string Keywords;
    std::string Description;
    std::string Url;
    std::string ImageSrc;

    friend bool operator==(const TTrackProperty&, const TTrackProperty&) = default;
};

// Default properties of every new route.
struct TRouteProperty {
    std::string Name;
    std::int32_t Color = 0xFF0000;  // blue
    std::int32_t Width = 3;
    double Opacity = 0.7;
    std::string Keywords;
    std::string Description;
    std::string Url;
    std::string ImageSrc;

    friend bool operator==(const TRouteProperty&, const TRouteProperty&) = default;
};

// Sets the track's name, style, thinning, privacy and text fields from the defaults.
void ApplyTrackProperty(TTrack& track, const TTrackProperty& property);

}  // namespace tb
