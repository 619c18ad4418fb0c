// Projection, fitting, zoom steps, scrolling and the view's texts.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/editor_view.h"

namespace tb {
namespace {

// Sets only the centre (at height 0) and the scale; every other field keeps the default that
// TEditorView is built with.
TEditorView ViewAt(double lat, double lon, double scale) {
    TEditorView v;
    v.ViewCentre = {lat, lon, 0.0};
    v.ViewScale = scale;
    return v;
}

// The view centre lands on pixel (325, 325), the middle of the 650-pixel canvas, so (400, 100) is
// a point 75 px right of and 225 px above the centre.
TEST(EditorView, PixelAndPointAreInverseNearTheCentre) {
    const TEditorView v = ViewAt(35.0, 139.0, 10.0);
    EXPECT_EQ(v.ToPixel(35.0, 139.0), (EditorPixel{325, 325}));
    const TSpherical p = v.ToPoint(400, 100);
    const EditorPixel back = v.ToPixel(p.Latitude, p.Longitude);
    // The integer part of a value a hair below the pixel may land one lower.
    EXPECT_NEAR(back.X, 400, 1);
    EXPECT_NEAR(back.Y, 100, 1);
    // North is up, east is right.
    EXPECT_LT(v.ToPixel(35.01, 139.0).Y, 325);
    EXPECT_GT(v.ToPixel(35.0, 139.01).X, 325);
}

TEST(EditorView, PointUnderPixelIsClampedAndWrapped) {
    struct Case {
        double lat, lon, scale;
        int x, y;
        double wantLat, wantLon;
    };
    const double k = 6378137.0 * M_PI / 180.0;  // metres per degree of latitude
    // Each scale makes the 325 px from centre to edge span a set number of degrees: 325 * (10 * k
    // / 325) = 10 * k metres, which is 10 degrees of latitude. The last case spans 400 degrees, so
    // 175 + 400 = 575 wraps to 575 - 720 = -145.
    const Case cases[] = {
        // 325 px * scale = 10 degrees north of 80 -> held at 84.
        {80.0, 0.0, 10.0 * k / 325.0, 325, 0, 84.0, 0.0},
        {-80.0, 0.0, 10.0 * k / 325.0, 325, 650, -84.0, 0.0},
        // On the equator 325 px = 20 degrees: 175 + 20 = 195 -> -165.
        {0.0, 175.0, 20.0 * k / 325.0, 650, 325, 0.0, -165.0},
        {0.0, -175.0, 20.0 * k / 325.0, 0, 325, 0.0, 165.0},
        // More than a whole turn past the line.
        {0.0, 175.0, 400.0 * k / 325.0, 650, 325, 0.0, -145.0},
    };
    for (const Case& c : cases) {
        const TSpherical p = ViewAt(c.lat, c.lon, c.scale).ToPoint(c.x, c.y);
        EXPECT_NEAR(p.Latitude, c.wantLat, 1e-9) << c.lat << " " << c.lon;
        EXPECT_NEAR(p.Longitude, c.wantLon, 1e-9) << c.lat << " " << c.lon;
    }
}

// At 0.1 m per pixel a point near the far corner of the globe lands well left of the canvas and
// below it, because south is down. A NaN position must come out as a pixel that Inside rejects.
TEST(EditorView, FarAndBrokenPointsGetDefinedPixels) {
    const TEditorView v = ViewAt(35.0, 139.0, 0.1);
    const EditorPixel far = v.ToPixel(-89.0, -179.0);
    EXPECT_LT(far.X, 0);
    EXPECT_GT(far.Y, 650);
    const EditorPixel nan = v.ToPixel(std::nan(""), std::nan(""));
    EXPECT_FALSE(v.Inside(nan));
}

// The box is 0.1 degrees each way. Its east-west span in metres is shorter at 35 degrees, so the
// latitude span sets the scale over 610 px, which is the 650-pixel canvas less a 20 px margin at
// each side. That puts the north edge at y 20 and the south edge at y 630, and Fit resets the zoom
// step to 0.
TEST(EditorView, FitShowsTheBoxWithMargins) {
    TEditorView v;
    v.EditorZoomStep = 5;
    v.Fit(TBoundingBox{35.0, 139.0, 35.1, 139.1});
    EXPECT_DOUBLE_EQ(v.ViewCentre.Latitude, 35.05);
    EXPECT_DOUBLE_EQ(v.ViewCentre.Longitude, 139.05);
    EXPECT_EQ(v.EditorZoomStep, 0);
    // Latitude span is the larger one on the canvas.
    EXPECT_NEAR(v.ViewScale, 6378137.0 * M_PI / 180.0 * 0.1 / 610.0, 1e-9);
    EXPECT_NEAR(v.ToPixel(35.1, 139.05).Y, 20, 1);
    EXPECT_NEAR(v.ToPixel(35.0, 139.05).Y, 630, 1);

    // Nothing at all: the default box. One spot: 10 m per pixel around it.
    v.Fit(TBoundingBox{});
    EXPECT_DOUBLE_EQ(v.ViewCentre.Latitude, 35.0);
    EXPECT_DOUBLE_EQ(v.ViewCentre.Longitude, 134.5);
    v.Fit(TBoundingBox{36.0, 140.0, 36.0, 140.0});
    EXPECT_DOUBLE_EQ(v.ViewScale, 10.0);
    EXPECT_DOUBLE_EQ(v.ViewCentre.Latitude, 36.0);
}

// From a free scale with step 0, ZoomIn picks the next finer table entry and ZoomOut the next
// coarser one: 120 goes to step 7 (100) or step 6 (250). At step 16 ZoomIn returns false and at
// step 1 ZoomOut returns false, and then neither the step nor the scale changes.
TEST(EditorView, ZoomStepsFromAFreeScaleAndAtTheLimits) {
    TEditorView v;
    v.ViewScale = 120.0;
    ASSERT_TRUE(v.ZoomIn());
    EXPECT_EQ(v.EditorZoomStep, 7);
    EXPECT_DOUBLE_EQ(v.ViewScale, 100.0);

    v.EditorZoomStep = 0;
    v.ViewScale = 120.0;
    ASSERT_TRUE(v.ZoomOut());
    EXPECT_EQ(v.EditorZoomStep, 6);
    EXPECT_DOUBLE_EQ(v.ViewScale, 250.0);

    v.EditorZoomStep = 16;
    v.ViewScale = 0.1;
    EXPECT_FALSE(v.ZoomIn());
    EXPECT_EQ(v.EditorZoomStep, 16);
    EXPECT_TRUE(v.ZoomOut());
    EXPECT_DOUBLE_EQ(v.ViewScale, 0.25);

    v.EditorZoomStep = 1;
    v.ViewScale = 10000.0;
    EXPECT_FALSE(v.ZoomOut());
    EXPECT_DOUBLE_EQ(v.ViewScale, 10000.0);

    // Free scales beyond the table: finer than all -> 16, coarser than all -> 1.
    v.EditorZoomStep = 0;
    v.ViewScale = 0.1;
    ASSERT_TRUE(v.ZoomIn());
    EXPECT_EQ(v.EditorZoomStep, 16);
    v.EditorZoomStep = 0;
    v.ViewScale = 20000.0;
    ASSERT_TRUE(v.ZoomOut());
    EXPECT_EQ(v.EditorZoomStep, 1);
}

// A quarter of 650 px is 162.5, so the new centre is the point under pixel 325 - 162.5 = 162 (for
// Up) or under x 162 (for Left), and the other coordinate stays put.
TEST(EditorView, ScrollMovesAQuarterOfTheCanvas) {
    TEditorView v = ViewAt(35.0, 139.0, 100.0);
    const TSpherical up = v.ToPoint(325, 162);
    v.Scroll(ScrollDirection::Up);
    EXPECT_DOUBLE_EQ(v.ViewCentre.Latitude, up.Latitude);
    EXPECT_DOUBLE_EQ(v.ViewCentre.Longitude, 139.0);
    const TSpherical left = v.ToPoint(162, 325);
    v.Scroll(ScrollDirection::Left);
    EXPECT_DOUBLE_EQ(v.ViewCentre.Longitude, left.Longitude);
}

// The bar is 100 px long, so the label shows 100 * scale metres. 9.999 gives 999.9 m, which is cut
// to "999m" rather than rounded. 12.34 gives 1234 m, shown as "1.2km".
TEST(EditorView, ScaleBarLabels) {
    const std::pair<double, const char*> cases[] = {
        {25.0, "2.5km"}, {10.0, "1km"},       {5.0, "500m"},   {0.1, "10m"},
        {2.5, "250m"},   {10000.0, "1000km"}, {9.999, "999m"}, {12.34, "1.2km"},
    };
    for (const auto& [scale, label] : cases)
        EXPECT_EQ(ScaleBarLabel(scale), label) << scale;
}

// 35.99999 degrees is 59 min 59.964 s, shown as 59.9, so seconds are cut to one decimal instead of
// rounded up to 60.0. Negative values switch the hemisphere word and drop the sign.
TEST(EditorView, PositionTextInDegreesMinutesSeconds) {
    EXPECT_EQ(PositionText(35.99999, 139.5), "北緯35度59分59.9秒  東経139度30分00.0秒");
    EXPECT_EQ(PositionText(-0.5, -70.25), "南緯0度30分00.0秒  西経70度15分00.0秒");
    EXPECT_EQ(PositionText(35.6895, 139.69171), "北緯35度41分22.2秒  東経139度41分30.2秒");
}

}  // namespace
}  // namespace tb
