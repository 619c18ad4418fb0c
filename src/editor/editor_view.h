// The track editor's view: an equirectangular projection around a centre at
// a scale in metres per pixel, the zoom steps, fitting and scrolling, and the
// texts of the scale bar and the status bar.
#pragma once

#include <array>
#include <string>

#include "model/geodesy.h"
#include "model/track.h"

namespace tb {

inline constexpr double kEditorEarthRadius = 6378137.0;
inline constexpr int kEditorCanvasSize = 650;
inline constexpr int kEditorFitMargin = 20;
inline constexpr int kZoomStepCount = 16;
// Metres per pixel of steps 1 to 16 (index 0 is step 1).
inline constexpr std::array<double, kZoomStepCount> ZoomTable = {
    10000, 5000, 2500, 1000, 500, 250, 100, 50, 25, 10, 5, 2.5, 1, 0.5, 0.25, 0.1};
// The box fitted when the editor holds no point at all.
inline constexpr TBoundingBox kEditorDefaultBox{24.0, 123.0, 46.0, 146.0};

struct EditorPixel {
    int X = 0;
    int Y = 0;
    friend bool operator==(const EditorPixel&, const EditorPixel&) = default;
};

enum class ScrollDirection { Up, Right, Down, Left };

// The point-to-pixel mapping of one view with its factors worked out once,
// for loops over many points.
struct EditorProjection {
    double CentreLatitude = 0.0;
    double CentreLongitude = 0.0;
    double K = 1.0;   // pixels per degree of latitude
    double KX = 1.0;  // pixels per degree of longitude
    int CentreX = 0;
    int CentreY = 0;
    EditorPixel operator()(double latitude, double longitude) const;
};

class TEditorView {
  public:
    int Width = kEditorCanvasSize;
    int Height = kEditorCanvasSize;
    TSpherical ViewCentre{35.0, 135.0, 0.0};
    double ViewScale = 100.0;  // metres per pixel
    int EditorZoomStep = 0;    // 0: free scale after fitting, else 1 to 16

    int CentreX() const { return Width / 2; }
    int CentreY() const { return Height / 2; }
    bool Inside(EditorPixel p) const { return p.X >= 0 && p.X < Width && p.Y >= 0 && p.Y < Height; }

    EditorPixel ToPixel(double latitude, double longitude) const { return Projection()(latitude, longitude); }
    EditorProjection Projection() const;
    // Latitude held within +-84, longitude wrapped into +-180.
    TSpherical ToPoint(int x, int y) const;

    // Centre and scale that show the box with the fit margin on every side.
    void Fit(const TBoundingBox& box);
    // One step finer / coarser; false when already at the limit.
    bool ZoomIn();
    bool ZoomOut();
    void Scroll(ScrollDirection direction);
    void CentreOn(int x, int y) { ViewCentre = ToPoint(x, y); }

    // Pixels per degree of latitude and of longitude, as the projection uses them.
    double PixelsPerDegree() const;
};

// The label of the 100-pixel scale bar: "%dm" below 1000 m, else kilometres.
std::string ScaleBarLabel(double viewScale);
// "北緯35度59分59.9秒  東経139度00分00.0秒"; seconds never read 60.0.
std::string PositionText(double latitude, double longitude);

}  // namespace tb
