/*
 * Maps between degrees and canvas pixels by an equirectangular projection: latitude gets
 * PixelsPerDegree pixels per degree, longitude that times the cosine of the centre latitude, and Y
 * grows southward. ToPoint inverts it for mouse positions, and CentreOn and Scroll move the centre
 * with it. Fit leaves a free scale (EditorZoomStep 0), from which ZoomIn and ZoomOut first snap to
 * a ZoomTable step.
 */
#include "editor/editor_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include "platform/i18n.h"

namespace tb {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// Far-away points still get a pixel: projected values are held to a range in
// which the integer conversion is defined and painters stay exact.
constexpr double kPixelLimit = 1.0e8;

// NaN goes to the negative limit, off the canvas; the clamp keeps the cast into int defined.
int ToPixelCoordinate(double v) {
    if (std::isnan(v)) return static_cast<int>(-kPixelLimit);
    return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// Brings a longitude past ±180 back into range by its fraction of a turn: 190 gives -170 and -190
// gives 170.
double WrapLongitude(double longitude) {
    if (longitude > 180.0) {
        double whole;
        return std::modf((longitude + 180.0) / 360.0, &whole) * 360.0 - 180.0;
    }
    if (longitude < -180.0) {
        double whole;
        return std::modf((longitude - 180.0) / 360.0, &whole) * 360.0 + 180.0;
    }
    return longitude;
}

}  // namespace

double TEditorView::PixelsPerDegree() const {
    // Metres per degree of latitude over metres per pixel: at ViewScale 100, 6378137 × π/180 ≈
    // 111319.5 m gives about 1113.2 px per degree.
    return kDegree * kEditorEarthRadius / ViewScale;
}

EditorProjection TEditorView::Projection() const {
    const double k = PixelsPerDegree();
    return {ViewCentre.Latitude,
            ViewCentre.Longitude,
            k,
            std::cos(ViewCentre.Latitude * kDegree) * k,
            CentreX(),
            CentreY()};
}

EditorPixel EditorProjection::operator()(double latitude, double longitude) const {
    return {ToPixelCoordinate(KX * (longitude - CentreLongitude) + CentreX),
            ToPixelCoordinate(CentreY - K * (latitude - CentreLatitude))};
}

TSpherical TEditorView::ToPoint(int x, int y) const {
    const double k = PixelsPerDegree();
    TSpherical p;
    p.Latitude = std::clamp(ViewCentre.Latitude - (y - CentreY()) / k, -84.0, 84.0);
    p.Longitude =
        WrapLongitude((x - CentreX()) / k / std::cos(ViewCentre.Latitude * kDegree) + ViewCentre.Longitude);
    return p;
}

void TEditorView::Fit(const TBoundingBox& given) {
    const TBoundingBox box = given.MinLatitude > given.MaxLatitude ? kEditorDefaultBox : given;
    ViewCentre.Latitude = (box.MinLatitude + box.MaxLatitude) / 2.0;
    ViewCentre.Longitude = (box.MinLongitude + box.MaxLongitude) / 2.0;
    ViewCentre.Height = 0.0;
    // Metres per usable pixel each way, the margin taken off both sides: a box 1° high on a
    // 650-pixel canvas gives down = 111319.5 / 610 ≈ 182.5; the larger of the two wins.
    const double across = std::cos(ViewCentre.Latitude * kDegree) * kEditorEarthRadius * kDegree *
                          (box.MaxLongitude - box.MinLongitude) / (Width - 2 * kEditorFitMargin);
    const double down =
        kEditorEarthRadius * kDegree * (box.MaxLatitude - box.MinLatitude) / (Height - 2 * kEditorFitMargin);
    ViewScale = std::max(across, down);
    // A box without extent (one spot) would give no scale at all: show its
    // surroundings at 10 m per pixel; anything finer than the finest step is
    // held there.
    if (!(ViewScale > 0.0)) ViewScale = 10.0;
    ViewScale = std::max(ViewScale, ZoomTable.back());
    EditorZoomStep = 0;
}

bool TEditorView::ZoomIn() {
    int step;
    if (EditorZoomStep == 0) {
        step = kZoomStepCount;
        for (int i = 1; i <= kZoomStepCount; ++i) {
            // From a free scale the first step finer than the current one is taken: 182.5 m per
            // pixel goes to step 7 (100); at or below 0.1 it lands on step 16 and still reports
            // true.
            if (ZoomTable[i - 1] < ViewScale) {
                step = i;
                break;
            }
        }
    } else {
        if (EditorZoomStep >= kZoomStepCount) return false;
        step = EditorZoomStep + 1;
    }
    EditorZoomStep = step;
    ViewScale = ZoomTable[step - 1];
    return true;
}

bool TEditorView::ZoomOut() {
    int step;
    if (EditorZoomStep == 0) {
        step = 1;
        for (int i = kZoomStepCount; i >= 1; --i) {
            // Mirror of ZoomIn: 182.5 goes to step 6 (250), and 10000 or coarser to step 1.
            if (ZoomTable[i - 1] > ViewScale) {
                step = i;
                break;
            }
        }
    } else {
        if (EditorZoomStep <= 1) return false;
        step = EditorZoomStep - 1;
    }
    EditorZoomStep = step;
    ViewScale = ZoomTable[step - 1];
    return true;
}

void TEditorView::Scroll(ScrollDirection direction) {
    switch (direction) {
        case ScrollDirection::Up:
            // Recentres on the point a quarter of the canvas away, so the view shifts by about a
            // quarter in that direction.
            CentreOn(Width / 2, Height / 4);
            break;
        case ScrollDirection::Right:
            CentreOn(Width * 3 / 4, Height / 2);
            break;
        case ScrollDirection::Down:
            CentreOn(Width / 2, Height * 3 / 4);
            break;
        case ScrollDirection::Left:
            CentreOn(Width / 4, Height / 2);
            break;
    }
}

std::string ScaleBarLabel(double viewScale) {
    // The bar is 100 px long: scale 2.5 reads 250m, 25 reads 2.5km, 100 reads 10km and 123.4 reads
    // 12.3km; metres below 1000 are truncated to whole numbers.
    const double metres = 100.0 * viewScale;
    char text[64];
    if (metres < 1000.0) {
        std::snprintf(text, sizeof text, "%dm", static_cast<int>(metres));
    } else {
        const double km = metres / 1000.0;
        std::snprintf(text, sizeof text, km != std::trunc(km) ? "%.1fkm" : "%.0fkm", km);
    }
    return text;
}

namespace {

void AppendDms(std::string& out, const char* positive, const char* negative, double value) {
    const DmsAngle dms = DegreesToDms(value);
    // Rounded to one decimal; a value that would print 60.0 stays in its minute.
    double seconds = std::round(dms.Seconds * 10.0) / 10.0;
    // E.g. 59.96 would round to 60.0 and is shown as 59.9 instead of carrying into the minutes.
    if (seconds >= 60.0) seconds = 59.9;
    char text[96];
    // The hemisphere word comes from the sign of value, so the degrees are printed without a sign.
    std::snprintf(text, sizeof text, Tr("%s%d度%02d分%04.1f秒"), value >= 0 ? positive : negative,
                  std::abs(dms.Degrees), dms.Minutes, seconds);
    out += text;
}

}  // namespace

std::string PositionText(double latitude, double longitude) {
    std::string text;
    AppendDms(text, Tr("北緯"), Tr("南緯"), latitude);
    text += "  ";
    AppendDms(text, Tr("東経"), Tr("西経"), longitude);
    return text;
}

}  // namespace tb
