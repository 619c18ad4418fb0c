// The elevation profile: smoothing, ranges and steps, what is really drawn
// where (read back from the pixels), the PNG files of the page, and the
// profile map dialog's checks and preview.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

#include "model/geodesy.h"
#include "model/records.h"
#include "model/track.h"
#include "model/waypoint.h"
#include "publish/profile_map.h"
#include "publish/profile_map_form.h"
#include "recording_ui.h"
#include "test_support.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// Points due north from 36 N 139 E, `spacing` degrees of latitude apart, one
// minute apart in time.
TTrack MakeTrack(const std::vector<double>& heights, double spacing = 0.0009) {
    TTrack track;
    // Time is counted in days, so each step of i / 1440 adds one minute; an empty `heights` vector
    // gives an empty track.
    for (std::size_t i = 0; i < heights.size(); ++i)
        track.Add(TTrackPoint(36.0 + spacing * static_cast<double>(i), 139.0, heights[i],
                              45000.0 + static_cast<double>(i) / 1440.0));
    return track;
}

// Pixel access as 0x00BBGGRR, for Bitmap24 and for decoded PNG files.
struct Pixels {
    // These stay 0 and `data` stays empty when a PNG cannot be loaded, so every `At` then returns
    // -1 and every count is 0.
    int width = 0, height = 0;
    std::vector<std::int32_t> data;

    // Each pixel is three bytes, and the first of them lands in bits 16 to 23, so the bytes are
    // read as blue, green and red to give the 0x00BBGGRR packing. The `i + 2` bound drops a
    // trailing partial triple.
    explicit Pixels(const Bitmap24& b) : width(b.Width), height(b.Height) {
        for (std::size_t i = 0; i + 2 < b.Pixels.size(); i += 3)
            data.push_back(b.Pixels[i] << 16 | b.Pixels[i + 1] << 8 | b.Pixels[i + 2]);
    }
    explicit Pixels(const std::string& pngFile) {
        // Cairo returns a surface in an error state rather than null when the file cannot be read,
        // so the status check decides whether anything is decoded, and the surface is destroyed
        // either way.
        cairo_surface_t* s = cairo_image_surface_create_from_png(pngFile.c_str());
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            width = cairo_image_surface_get_width(s);
            height = cairo_image_surface_get_height(s);
            // A row can be longer than four bytes per pixel, so each row is found by stride and
            // not by width.
            const int stride = cairo_image_surface_get_stride(s);
            const unsigned char* d = cairo_image_surface_get_data(s);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // Cairo keeps each pixel as one native 32-bit word with red in bits 16 to 23
                    // and blue in bits 0 to 7. The expression swaps those two bytes and drops
                    // alpha, which gives 0x00BBGGRR for opaque pixels.
                    const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(d + y * stride)[x];
                    data.push_back(
                        static_cast<std::int32_t>((v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF)));
                }
        }
        cairo_surface_destroy(s);
    }
    std::int32_t At(int x, int y) const {
        // -1 can never equal a packed colour because the top byte of a colour is always 0, and
        // `Count` uses this to skip positions off the image.
        if (x < 0 || y < 0 || x >= width || y >= height) return -1;
        return data[static_cast<std::size_t>(y * width + x)];
    }
    // Pixels in the rectangle [x0, x1] x [y0, y1] that satisfy pred.
    template <class Pred>
    int Count(int x0, int y0, int x1, int y1, Pred pred) const {
        int n = 0;
        // The bounds are inclusive on both ends, and any part of the rectangle outside the image
        // is ignored rather than clamped.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (At(x, y) >= 0 && pred(At(x, y))) ++n;
        return n;
    }
    int CountColor(int x0, int y0, int x1, int y1, std::int32_t color) const {
        return Count(x0, y0, x1, y1, [&](std::int32_t c) { return c == color; });
    }
};

// Channels are taken from 0x00BBGGRR. Green must beat red and blue by more than 40 each: pure
// green 0x00FF00 passes, and silver 0xC0C0C0, with differences of 0, fails, so grid and frame
// never count.
bool Greenish(std::int32_t c) {
    const int r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
    return g - r > 40 && g - b > 40;
}
bool NotWhite(std::int32_t c) {
    // Anything short of pure white counts, including the anti-aliased edge pixels of text.
    return c != 0xFFFFFF;
}
// Colours are in the same 0x00BBGGRR order, so blue sits in the top byte and red in the low byte.
constexpr std::int32_t kBlue = 0xFF0000, kRed = 0x0000FF, kSilver = 0xC0C0C0, kBlack = 0;

// ---- TProfile and the smoothing

TEST(TProfile, KeepsItsCapacityAndReportsBadIndices) {
    // The profile holds at most two pairs. Asking an empty profile for its minimum throws rather
    // than returning a value.
    TProfile p(2);
    EXPECT_THROW(p.MinX(), ProfileError);
    p.Add(1.5, 300);
    p.Add(0.5, 900);
    // A third pair goes past the capacity and is refused with the index error.
    try {
        p.Add(2, 2);
        FAIL() << "a full profile took a pair";
    } catch (const ProfileError& e) {
        EXPECT_STREQ(e.what(), "無効なインデックスが指定されました。");
    }
    // Index 2 is past the two stored pairs. Pairs keep their order of insertion, so index 1 is
    // (0.5, 900), while the minima and maxima are taken over the values, whatever their order.
    EXPECT_THROW(p.Get(2), ProfileError);
    EXPECT_EQ(p.Get(1).y, 900);
    EXPECT_EQ(p.MinX(), 0.5);
    EXPECT_EQ(p.MaxX(), 1.5);
    EXPECT_EQ(p.MinY(), 300);
    EXPECT_EQ(p.MaxY(), 900);
}

TEST(BuildProfile, GroupsPointsByInterval) {
    // 0.0009 degrees of latitude is about 100 m
    const TTrack track = MakeTrack({5, 10, 20, 30, 40, 50});
    // `at[i]` is the running distance in km to point i, built from the same horizontal distances
    // the profile uses, so the expected x values match to rounding.
    std::vector<double> at{0};
    for (std::size_t i = 1; i < track.Count(); ++i)
        at.push_back(at.back() + HorizontalDistance(track[i], track[i - 1]) * 0.001);

    struct Case {
        double interval;
        std::vector<TProfilePair> pairs;
    };
    // With 250 the first point stays alone, points 1 to 3 (about 100, 200 and 300 m) average (10 +
    // 20 + 30) / 3 = 20 at at[3], and points 4 and 5 average 45 at at[5]. With 1e6, points 1 to 5
    // average (10 + 20 + 30 + 40 + 50) / 5 = 30.
    const Case cases[] = {
        // 0: every point is its own group
        {0, {{0, 5}, {at[1], 10}, {at[2], 20}, {at[3], 30}, {at[4], 40}, {at[5], 50}}},
        // groups close after 250 m (the third point) and at the last point;
        // the first point is never part of a group
        {250, {{0, 5}, {at[3], 20}, {at[5], 45}}},
        // longer than the track: one group
        {1e6, {{0, 5}, {at[5], 30}}},
    };
    for (const Case& c : cases) {
        // A capacity of one pair per point is always enough, since each group holds at least one
        // point.
        TProfile p(track.Count());
        BuildProfile(track, p, c.interval);
        ASSERT_EQ(p.Count(), c.pairs.size()) << c.interval;
        for (std::size_t i = 0; i < p.Count(); ++i) {
            EXPECT_NEAR(p.Get(i).x, c.pairs[i].x, 1e-12) << c.interval << " pair " << i;
            EXPECT_NEAR(p.Get(i).y, c.pairs[i].y, 1e-12) << c.interval << " pair " << i;
        }
    }

    // a long step ahead closes the group before it
    TTrack gap = MakeTrack({0, 100, 200, 300});
    gap[3].Latitude = gap[2].Latitude + 0.009;  // about 1 km
    TProfile p(gap.Count());
    // With 500 m, points 1 and 2 average (100 + 200) / 2 = 150. The 1 km step to point 3 ends that
    // group, and point 3 stands alone at 300.
    BuildProfile(gap, p, 500);
    ASSERT_EQ(p.Count(), 3u);
    EXPECT_EQ(p.Get(1).y, 150);
    EXPECT_EQ(p.Get(2).y, 300);

    // An empty track in a profile of capacity 0 adds nothing and throws nothing.
    TProfile none(0);
    BuildProfile(TTrack(), none, 100);
    EXPECT_EQ(none.Count(), 0u);
}

// ---- range and steps

TEST(ProfileRange, AutoDivisionComparesStrictlyGreater) {
    // Each pair is (span, expected step). 4000 still gives 200 but 4000.5 gives 500, so a larger
    // step is chosen only when the span is strictly greater than the threshold. A zero span gets
    // the smallest step, 0.05.
    const std::pair<double, double> xs[] = {{4000, 200}, {4000.5, 500}, {40, 2},  {40.5, 5},
                                            {1, 0.05},   {1.5, 0.1},    {0, 0.05}};
    for (auto [dx, step] : xs)
        EXPECT_EQ(AutoDivisionX(dx), step) << dx;
    // The altitude steps follow the same rule: 5000 keeps 200 and 5000.5 jumps to 1000, 10 keeps 1
    // and 10.5 gives 2, and 0 gives 1.
    const std::pair<double, double> ys[] = {{5000, 200}, {5000.5, 1000}, {10, 1}, {10.5, 2}, {0, 1}};
    for (auto [dy, step] : ys)
        EXPECT_EQ(AutoDivisionY(dy), step) << dy;
}

TEST(ProfileRange, AutoFitRoundsOutwardsToTheSteps) {
    TProfileMap map(400, 200);
    TProfile one(1);
    // A single point leaves both spans zero. They come out as 0 to 1 km and 1234 to 1244 m, so a
    // zero span is widened rather than drawn flat.
    one.Add(0, 1234.5);
    map.AutoFitRange(one);
    EXPECT_EQ(map.Range().MinX, 0);
    EXPECT_EQ(map.Range().MaxX, 1);
    EXPECT_EQ(map.Range().MinY, 1234);
    EXPECT_EQ(map.Range().MaxY, 1244);

    TProfile walk(2);
    // The spans are 12.4 km and 678 m, which give steps of 1 and 100. 0.3 rounds down to 0, 12.7
    // up to 13, 812 down to 800 and 1490 up to 1500.
    walk.Add(0.3, 812);
    walk.Add(12.7, 1490);
    map.AutoFitRange(walk);
    EXPECT_EQ(map.Range().MinX, 0);
    EXPECT_EQ(map.Range().MaxX, 13);
    EXPECT_EQ(map.Range().MinY, 800);
    EXPECT_EQ(map.Range().MaxY, 1500);
    EXPECT_EQ(map.DivX, 1);
    EXPECT_EQ(map.DivY, 100);

    TProfile broken(1);
    // A NaN altitude and a profile with no pairs both leave nothing to fit, and both throw.
    broken.Add(0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_THROW(map.AutoFitRange(broken), ProfileError);
    EXPECT_THROW(map.AutoFitRange(TProfile(3)), ProfileError);
}

TEST(ProfileRange, InvalidRangesAreRefused) {
    TProfileMap map(200, 100);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The values run MinX, MinY, MaxX, MaxY. The cases are equal distances, a minimum altitude
    // above the maximum, a NaN distance and an infinite distance, and each one is refused with the
    // same message.
    for (const TProfileRange& r : {TProfileRange{1, 0, 1, 10}, TProfileRange{0, 10, 1, 5},
                                   TProfileRange{nan, 0, 1, 10}, TProfileRange{0, 0, HUGE_VAL, 10}}) {
        try {
            map.SetRange(r);
            ADD_FAILURE() << "accepted " << r.MinX << " " << r.MinY << " " << r.MaxX << " " << r.MaxY;
        } catch (const ProfileError& e) {
            EXPECT_STREQ(e.what(), "範囲の指定が正しくありません。");
        }
    }
    EXPECT_EQ(map.Range().MaxY, 1000);  // unchanged
}

// ---- drawing, read back from the pixels

TEST(ProfileDrawing, GridLinesAndLabelsLieOnTheSteps) {
    // The steps of 5 km and 250 m are set by hand, so the grid falls at known values: x 5 to 20
    // and y 250, 500 and 750.
    TProfileMap map(500, 220);
    map.SetRange({0, 0, 25, 1000});
    map.DivX = 5;
    map.DivY = 250;
    // An empty profile still gets its frame, grid and labels, so this test reads only those.
    map.DrawProfile(TProfile(0));
    const Pixels px(map.ToBitmap());
    const int top = map.PlotTop(), bottom = map.PlotBottom(), left = map.PlotLeft(), right = map.PlotRight();
    // `inner` counts the rows strictly between the frame lines. A dotted line must fill more than
    // a third of them, which separates it from the few crossings of the horizontal lines.
    const int inner = bottom - top - 2;
    auto silverIn = [&](int x) { return px.CountColor(x, top + 1, x, bottom - 1, kSilver); };
    for (double v : {5.0, 10.0, 15.0, 20.0})
        EXPECT_GT(silverIn(map.MapX(v)), inner / 3) << "no dotted line at " << v;
    for (double v : {2.5, 7.5, 12.5, 17.5, 22.5})  // only the three horizontal lines cross here
        EXPECT_LE(silverIn(map.MapX(v)), 3) << "stray line at " << v;
    // no grid line over the frame at 0 and 25
    EXPECT_EQ(px.At(left, (top + bottom) / 2), kBlack);
    EXPECT_EQ(px.At(right, (top + bottom) / 2), kBlack);
    EXPECT_EQ(px.At((left + right) / 2, top), kBlack);
    EXPECT_EQ(px.At((left + right) / 2, bottom), kBlack);
    // The 500 m line is dotted along its row inside the frame, so more than a third of that row is
    // silver.
    EXPECT_GT(px.CountColor(left + 1, map.MapY(500), right - 1, map.MapY(500), kSilver), (right - left) / 3);

    // labels 0, 5, ... 25km under the lines, nothing between them
    const int band0 = bottom + 5, band1 = bottom + 22;
    for (double v : {0.0, 5.0, 10.0, 15.0, 20.0, 25.0})
        EXPECT_GT(px.Count(map.MapX(v) - 3, band0, map.MapX(v) + 3, band1, NotWhite), 3) << v;
    for (double v : {2.5, 7.5, 12.5, 17.5, 22.5})
        EXPECT_EQ(px.Count(map.MapX(v) - 2, band0, map.MapX(v) + 2, band1, NotWhite), 0) << v;
    // the unit hangs right of the number centred on the line
    EXPECT_GT(px.Count(map.MapX(25) + 12, band0, map.MapX(25) + 30, band1, NotWhite), 5);
    // altitude labels end left of the frame, beside their lines
    EXPECT_GT(px.Count(left - 30, map.MapY(250) - 4, left - 5, map.MapY(250) + 4, NotWhite), 5);
    // The 4 px strip just left of the frame stays white, so the altitude labels end at least 5 px
    // before it.
    EXPECT_EQ(px.Count(left - 4, top + 1, left - 1, bottom - 1, NotWhite), 0);
}

TEST(ProfileDrawing, CurveIsClippedToThePlotArea) {
    TProfileMap map(400, 240);
    map.SetRange({0, 0, 10, 1000});
    // The steps are chosen from the range set just above, so `SetRange` must come first.
    map.AutoDivision();
    TProfile p(3);
    p.Add(0, 500);
    p.Add(5, 2000);  // far above the top
    p.Add(10, 500);
    map.DrawProfile(p);
    // The rising segment climbs 1500 m over 5 km, 300 m per km, so at 1 km it is at 500 + 300 =
    // 800 m, still inside the plot.
    const Pixels px(map.ToBitmap());
    // on the way up: at 1 km the line passes 800 m
    EXPECT_GT(px.CountColor(map.MapX(1) - 1, map.MapY(800) - 2, map.MapX(1) + 1, map.MapY(800) + 2, kBlue),
              0);
    // No blue above the plot's top row, yet blue on its first rows, shows the peak at 2000 m is
    // cut at the frame rather than left out.
    EXPECT_EQ(px.CountColor(0, 0, px.width - 1, map.PlotTop() - 1, kBlue), 0);
    EXPECT_GT(px.CountColor(0, map.PlotTop(), px.width - 1, map.PlotTop() + 2, kBlue), 0);
}

TEST(ProfileDrawing, SectionNamesRunDownwardsAwayFromTheMiddle) {
    struct Case {
        double altitude;
        bool nameBelow;
    };
    // 850 lies in the upper part of the 0 to 1000 range and must put the name below the cross; 150
    // lies in the lower part and must put it above.
    for (const Case c : {Case{850, true}, Case{150, false}}) {
        TProfileMap map(400, 400);
        map.SetRange({0, 0, 10, 1000});
        // No curve is drawn, so every greenish pixel belongs to the section name.
        map.DrawProfile(TProfile(0));
        map.DrawSectionMark("二荒山神社中宮祠", 5, c.altitude);
        const Pixels px(map.ToBitmap());
        // The cross is checked at its centre and 6 px out along each of its four arms.
        const int x = map.MapX(5), y = map.MapY(c.altitude);
        for (auto [dx, dy] : {std::pair{0, 0}, {-6, 0}, {6, 0}, {0, -6}, {0, 6}})
            EXPECT_EQ(px.At(x + dx, y + dy), kRed) << c.altitude << " cross at " << dx << "," << dy;
        // Both areas start 7 px past the cross and reach the image edge, in a column from 8 px
        // left to 12 px right of it.
        const int below = px.Count(x - 8, y + 7, x + 12, px.height - 1, Greenish);
        const int above = px.Count(x - 8, 0, x + 12, y - 7, Greenish);
        EXPECT_GT(c.nameBelow ? below : above, 100) << c.altitude;
        EXPECT_EQ(c.nameBelow ? above : below, 0) << c.altitude;
        // eight characters one under the other, starting 12 px off the cross
        int first = -1, last = -1;
        // Rows are scanned from the top to find where the name's first and last green pixels lie.
        for (int row = 0; row < px.height; ++row)
            if (px.Count(x - 8, row, x + 12, row, Greenish) > 0) {
                if (first < 0) first = row;
                last = row;
            }
        // Eight characters stacked over more than 80 rows shows they run one under another and not
        // across.
        EXPECT_GT(last - first, 80);
        if (c.nameBelow)
            EXPECT_NEAR(first, y + 12, 3);
        else
            EXPECT_NEAR(last, y - 12, 3);
        // Nothing green left of the column shows the text does not spread left of the cross.
        EXPECT_EQ(px.Count(0, 0, x - 9, px.height - 1, Greenish), 0);
    }
}

// ---- the image files

struct ProfileFiles : ::testing::Test {
    // Each test gets its own temporary folder and a user interface that records messages instead
    // of showing them.
    test::TempDir dir;
    test::RecordingUserInterface ui;
};

// A track of about 40 km straight north.
TTrack FortyKilometres() {
    std::vector<double> heights;
    // 401 heights from a sine of amplitude 400 around 500, so they range over 100 to 900 m.
    for (int i = 0; i <= 400; ++i)
        heights.push_back(500 + 400 * std::sin(i / 40.0));
    TTrack t = MakeTrack(heights, 0.0009);
    // scale the spacing so the whole is 40 km to the metre
    const double k = 40000.0 / t.Length();
    for (std::size_t i = 0; i < t.Count(); ++i)
        t[i].Latitude = 36.0 + (t[i].Latitude - 36.0) * k;
    return t;
}

TEST_F(ProfileFiles, AutoSettingSmoothsToTheWidthAndRecordsTheSize) {
    TTrack track = FortyKilometres();
    ASSERT_NEAR(track.Length(), 40000, 1);
    const std::string file = dir.File("a.png");
    ASSERT_TRUE(WriteTrackProfileImage(track, file, 800, 320, ui));
    EXPECT_TRUE(ui.messages.empty());
    // The automatic interval is the length over the width: 40000 m / 800 px = 50 m.
    EXPECT_NEAR(track.ProfileMapStyle.Interval, 50, 0.01);
    EXPECT_EQ(track.ProfileMapStyle.Width, 800);
    EXPECT_EQ(track.ProfileMapStyle.Height, 320);
    const Pixels png(file);
    ASSERT_EQ(png.width, 800);
    ASSERT_EQ(png.height, 320);
    // More blue pixels than the image is wide means the curve runs across the plot and is not a
    // stray mark.
    EXPECT_GT(png.CountColor(0, 0, 799, 319, kBlue), 800);
    EXPECT_GT(png.CountColor(0, 0, 799, 319, kSilver), 500);
}

TEST_F(ProfileFiles, OwnSettingsReplaceTheArguments) {
    TTrack track = MakeTrack({100, 300, 200});
    // With `AutoSetting` off, the style's own size, margins, range, steps and colours take the
    // place of the 800 x 320 passed below.
    ProfileMapStyle& s = track.ProfileMapStyle;
    s.AutoSetting = false;
    s.AutoFit = false;
    s.AutoDivision = false;
    s.Width = 300;
    s.Height = 200;
    s.MarginLeft = s.MarginTop = s.MarginRight = s.MarginBottom = 10;
    s.RangeLeft = 0, s.RangeRight = 1, s.RangeBottom = 0, s.RangeTop = 400;
    s.DivX = 0.5, s.DivY = 100;
    s.LineColor = 0x00FF00;
    s.LineWidth = 3;
    s.AxisColor = 0x800080;
    const std::string file = dir.File("b.png");
    ASSERT_TRUE(WriteTrackProfileImage(track, file, 800, 320, ui));
    const Pixels png(file);
    ASSERT_EQ(png.width, 300);
    ASSERT_EQ(png.height, 200);
    // With 10 px margins the frame lies at x = 10 and at 300 - 10 = 290, in the chosen axis
    // colour.
    EXPECT_EQ(png.At(10, 100), 0x800080);   // frame at the margin
    EXPECT_EQ(png.At(290, 100), 0x800080);  // width - right margin
    // The curve is drawn in the style's colour and width, so no default blue is left.
    EXPECT_GT(png.CountColor(0, 0, 299, 199, 0x00FF00), 30);
    EXPECT_EQ(png.CountColor(0, 0, 299, 199, kBlue), 0);
    EXPECT_EQ(s.Interval, 100);  // untouched
}

TEST_F(ProfileFiles, ProblemsAreReportedAndWriteNothing) {
    // The folder does not exist, so the file cannot be created.
    const std::string missing = dir.File("no such folder/p.png");
    struct Case {
        const char* name;
        int width, height;
        double height0;
        std::string file;
        std::string message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case must give exactly one message under the error title, leave no file behind and
    // leave the interval finite. The NaN first height is refused as a range error, and the very
    // wide map as a lack of memory.
    const Case cases[] = {
        {"zero width", 0, 100, 100, dir.File("c.png"), "マップの幅は0より大きくなければなりません。"},
        {"zero height", 400, 0, 100, dir.File("c.png"), "マップの高さは0より大きくなければなりません。"},
        {"absurd width", 200000, 300, 100, dir.File("c.png"),
         "メモリが足りないためプロフィールマップを作成できませんでした。"},
        {"NaN height", 400, 300, nan, dir.File("c.png"), "範囲の指定が正しくありません。"},
        {"unwritable", 400, 300, 100, missing, "ファイル\"" + missing + "\"に書き込めません。"},
    };
    for (const Case& c : cases) {
        ui.Clear();
        TTrack track = MakeTrack({c.height0, 200, 300});
        EXPECT_FALSE(WriteTrackProfileImage(track, c.file, c.width, c.height, ui)) << c.name;
        EXPECT_EQ(ui.TextsTitled("エラー"), std::vector<std::string>{c.message}) << c.name;
        EXPECT_FALSE(fs::exists(c.file)) << c.name;
        // No failed run may leave a NaN or infinite interval in the track's style.
        EXPECT_TRUE(std::isfinite(track.ProfileMapStyle.Interval)) << c.name;
    }
    ui.Clear();
    TTrack empty;
    // An empty track is not an error: nothing is written and no message is shown.
    EXPECT_FALSE(WriteTrackProfileImage(empty, dir.File("d.png"), 400, 300, ui));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ProfileFiles, SectionMarksSitAtTheWaypointsTotalDistance) {
    TTrack track = MakeTrack({100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600});
    TWaypointList waypoints;
    // Only the waypoint at point 7 is a section; the one at point 3 must not be marked.
    TWaypoint& w = waypoints.Add(std::make_unique<TWaypoint>(track[7]));
    w.Name = "峠";
    w.Section = true;
    waypoints.Add(std::make_unique<TWaypoint>(track[3])).Name = "not a section";
    LinkSectionWaypoints(waypoints, track);
    // Linking and then computing the statistics fills `TotalDistance`, which gives the mark its x
    // position; the order matters.
    ComputeTrackStatistics(track, TPreference());
    ASSERT_GT(w.PointStatistics.TotalDistance, 0);

    track.ProfileMapStyle.AutoSetting = false;
    track.ProfileMapStyle.Width = 400;
    track.ProfileMapStyle.Height = 300;
    // Interval 0 keeps every point, so the profile built below with 0 has the same range as the
    // file's.
    track.ProfileMapStyle.Interval = 0;
    const std::string file = dir.File("e.png");
    // The 0 x 0 size in the arguments is ignored, since the style's own 400 x 300 is used.
    ASSERT_TRUE(WriteTrackProfileImage(track, file, 0, 0, ui));
    const Pixels png(file);
    // the same mapping on a map of the same settings
    TProfileMap map(400, 300);
    TProfile p(track.Count());
    BuildProfile(track, p, 0);
    map.AutoFitRange(p);
    const int x = map.MapX(w.PointStatistics.TotalDistance * 0.001), y = map.MapY(w.Height);
    EXPECT_EQ(png.At(x - 6, y), kRed);
    EXPECT_EQ(png.At(x, y + 6), kRed);
    // 25 red pixels is one cross, the centre plus four arms of 6 px, so the waypoint that is not a
    // section draws nothing.
    EXPECT_EQ(png.CountColor(0, 0, 399, 299, kRed), 25);  // one cross only
}

TEST_F(ProfileFiles, PageImagesAreNumberedByListPosition) {
    TTrack first = MakeTrack({100, 200, 150});
    TTrack empty;
    TTrack third = MakeTrack({900, 800});
    TExportStyle style;
    style.MapWidth = 500;
    style.MarkerListWidth = 160;
    style.ShowMarkerList = true;
    // With the marker list shown, the width is the map plus the list: 500 + 160 = 660.
    EXPECT_EQ(ProfileImageWidth(style), 660);
    const std::string page = dir.File("tour.html");
    // Images go into a folder named after the page with `_files`, and are numbered by list
    // position, so the empty track at index 1 leaves a gap between prf0 and prf2.
    WriteProfileImages(page, {&first, &empty, &third}, style, 0.333, ui);
    EXPECT_TRUE(ui.messages.empty());
    const fs::path folder = dir.path() / "tour_files";
    EXPECT_FALSE(fs::exists(folder / "tour_prf1.png"));
    for (const char* name : {"tour_prf0.png", "tour_prf2.png"}) {
        const Pixels png((folder / name).string());
        EXPECT_EQ(png.width, 660) << name;
        EXPECT_EQ(png.height, 219) << name;  // 660 x 0.333 = 219.78
    }
    style.ShowMarkerList = false;
    EXPECT_EQ(ProfileImageWidth(style), 500);

    // a file where the folder should be
    ui.Clear();
    // A plain file already stands at the folder's path, so the folder cannot be created and
    // exactly one error is reported.
    test::WriteFileBytes(dir.File("blocked_files"), "x");
    WriteProfileImages(dir.File("blocked.html"), {&first}, style, 0.4, ui);
    EXPECT_EQ(ui.TextsTitled("エラー"),
              std::vector<std::string>{"プロフィールマップ保存用ディレクトリを作成できませんでした。"});
}

// ---- the profile map dialog

ProfileMapForm ValidForm() {
    // The default style with both automatic options off loads into a form that the checks accept,
    // and each case starts from it.
    ProfileMapStyle style;
    style.AutoFit = false;
    style.AutoDivision = false;
    return LoadProfileMapForm(style);
}

TEST(ProfileMapForm, LoadsWithTheDialogsNumberForms) {
    ProfileMapStyle style;
    style.RangeLeft = 12.34;
    style.RangeRight = 150;
    style.RangeBottom = 99.5;
    style.RangeTop = 1234.6;
    style.DivX = 0.25;
    style.DivY = 50;
    style.Interval = 50.4;
    style.AutoFit = true;
    style.AutoDivision = false;
    // Distances show one decimal, altitudes and intervals none. Halves round to even, so 99.5
    // gives 100 and 0.25 gives 0.2.
    const ProfileMapForm form = LoadProfileMapForm(style, true);
    EXPECT_EQ(form.Width, "960");
    EXPECT_EQ(form.MarginRight, "40");
    EXPECT_EQ(form.Xmin, "12.3");
    EXPECT_EQ(form.Xmax, "150.0");
    EXPECT_EQ(form.Ymin, "100");
    EXPECT_EQ(form.Ymax, "1235");
    EXPECT_EQ(form.DivX, "0.2");  // 0.25 is exact: halves go to even
    EXPECT_EQ(form.DivY, "50");
    EXPECT_EQ(form.Interval, "50");
    // `AutoFit` on disables the range fields, while `AutoDivision` off leaves the step fields
    // enabled.
    EXPECT_FALSE(RangeFieldsEnabled(form));
    EXPECT_TRUE(DivisionFieldsEnabled(form));
    EXPECT_FALSE(form.PreviewEnabled);
}

TEST(ProfileMapForm, ChecksInTheDialogsOrder) {
    struct Case {
        const char* name;
        void (*edit)(ProfileMapForm&);
        const char* message;  // nullptr: accepted
    };
    // Each case edits a valid form, and only the first problem found is reported. The observed
    // order is the distance range, then the altitude numbers, then the altitude range, then the
    // steps, then the interval. The smallest distance step accepted is 0.01, an interval of 0
    // passes, and "3O", an empty field and "1,5" are not numbers.
    const Case cases[] = {
        {"valid", [](ProfileMapForm&) {}, nullptr},
        {"150 to 300 km", [](ProfileMapForm& f) { f.Xmin = "150", f.Xmax = "300"; }, nullptr},
        {"300 to 150 km", [](ProfileMapForm& f) { f.Xmin = "300", f.Xmax = "150"; },
         "距離上限・下限の指定が正しくありません。"},
        {"equal distances", [](ProfileMapForm& f) { f.Xmin = f.Xmax = "5"; },
         "距離上限・下限の指定が正しくありません。"},
        {"negative distance", [](ProfileMapForm& f) { f.Xmin = "-1"; },
         "距離上限・下限の指定が正しくありません。"},
        {"equal altitudes", [](ProfileMapForm& f) { f.Ymin = f.Ymax = "100"; },
         "高度上限・下限の指定が正しくありません。"},
        {"tiny distance step", [](ProfileMapForm& f) { f.DivX = "0.009"; }, "距離間隔の値が小さすぎます。"},
        {"smallest distance step", [](ProfileMapForm& f) { f.DivX = "0.01"; }, nullptr},
        {"tiny altitude step", [](ProfileMapForm& f) { f.DivY = "0.5"; }, "高度間隔の値が小さすぎます。"},
        {"interval 0", [](ProfileMapForm& f) { f.Interval = "0"; }, nullptr},
        {"negative interval", [](ProfileMapForm& f) { f.Interval = "-1"; },
         "スムージング間隔は正でなければなりません。"},
        {"size not a number", [](ProfileMapForm& f) { f.MarginBottom = "3O"; },
         "数値の形式が正しくありません。"},
        {"line width not a number", [](ProfileMapForm& f) { f.LineWidth = ""; },
         "数値の形式が正しくありません。"},
        {"step not a number", [](ProfileMapForm& f) { f.DivY = "1,5"; }, "数値の形式が正しくありません。"},
        // order: the first problem wins
        {"range before steps", [](ProfileMapForm& f) { f.Xmin = "9", f.Xmax = "1", f.DivX = "0"; },
         "距離上限・下限の指定が正しくありません。"},
        {"distance before altitude number",
         [](ProfileMapForm& f) { f.Xmin = "9", f.Xmax = "1", f.Ymax = "x"; },
         "距離上限・下限の指定が正しくありません。"},
        {"altitude number before altitude range", [](ProfileMapForm& f) { f.Ymin = "x", f.Ymax = "-5"; },
         "数値の形式が正しくありません。"},
        {"step before interval", [](ProfileMapForm& f) { f.DivY = "0", f.Interval = "-3"; },
         "高度間隔の値が小さすぎます。"},
        // disabled fields are checked all the same
        {"disabled range", [](ProfileMapForm& f) { f.AutoFit = true, f.Ymin = "500", f.Ymax = "100"; },
         "高度上限・下限の指定が正しくありません。"},
        {"disabled step", [](ProfileMapForm& f) { f.AutoDivision = true, f.DivX = "abc"; },
         "数値の形式が正しくありません。"},
    };
    for (const Case& c : cases) {
        ProfileMapForm form = ValidForm();
        c.edit(form);
        ProfileMapStyle style;
        // 77 marks the style, so any write made by a refused form shows up.
        style.Interval = 77;
        const std::optional<std::string> error = StoreProfileMapForm(form, style);
        if (c.message) {
            EXPECT_EQ(error, std::optional<std::string>(c.message)) << c.name;
            EXPECT_EQ(style.Interval, 77) << c.name << ": a refused form changed the style";
        } else {
            EXPECT_EQ(error, std::nullopt) << c.name;
        }
    }
}

TEST(ProfileMapForm, StoresTheValuesAndClampsSpinBoxes) {
    ProfileMapForm form = ValidForm();
    // Out-of-range sizes are clamped rather than refused: 5000 to 2048, 1 to 10, -3 to 0 and 25 to
    // 20.
    form.Width = "5000";
    form.Height = "1";
    form.MarginLeft = "-3";
    form.LineWidth = "25";
    form.Xmin = "150";
    form.Xmax = "300";
    form.DivX = "12.5";
    form.Interval = "0";
    form.LineColor = 0x123456;
    form.AutoFit = true;
    ProfileMapStyle style;
    // `AutoSetting` is not taken from the form, so it keeps the style's value.
    style.AutoSetting = false;
    ASSERT_EQ(StoreProfileMapForm(form, style), std::nullopt);
    EXPECT_EQ(style.Width, 2048);
    EXPECT_EQ(style.Height, 10);
    EXPECT_EQ(style.MarginLeft, 0);
    EXPECT_EQ(style.LineWidth, 20);
    EXPECT_EQ(style.RangeLeft, 150);
    EXPECT_EQ(style.RangeRight, 300);
    EXPECT_EQ(style.DivX, 12.5);
    EXPECT_EQ(style.Interval, 0);
    EXPECT_EQ(style.LineColor, 0x123456);
    EXPECT_TRUE(style.AutoFit);
    EXPECT_FALSE(style.AutoSetting);
}

TEST(ProfileMapForm, PreviewLinksSectionsAndDrawsTheFormsValues) {
    TTrack track = MakeTrack({100, 200, 300, 250, 150});
    TWaypointList waypoints;
    TWaypoint& w = waypoints.Add(std::make_unique<TWaypoint>(track[2]));
    w.Name = "山頂";
    w.Section = true;
    // Only size and interval change, so the other fields keep the default style's valid values.
    ProfileMapForm form = LoadProfileMapForm(ProfileMapStyle());
    form.Width = "300";
    form.Height = "150";
    form.Interval = "0";
    // The preview links section waypoints into the track and computes their statistics before
    // drawing, which the two checks after the size confirm.
    const ProfilePreview preview = PreviewProfileMap(form, track, waypoints, TPreference());
    ASSERT_TRUE(preview.Image) << preview.Error.value_or("");
    EXPECT_EQ(preview.Image->Width, 300);
    EXPECT_EQ(preview.Image->Height, 150);
    EXPECT_EQ(ResolveWaypointLink(track[2].Waypoint), &w);
    EXPECT_GT(w.PointStatistics.TotalDistance, 0);
    const Pixels px(*preview.Image);
    // One cross of 25 red pixels and the green name show that the section mark is drawn.
    EXPECT_EQ(px.CountColor(0, 0, 299, 149, kRed), 25);
    EXPECT_GT(px.Count(0, 0, 299, 149, Greenish), 20);

    // A refused form gives no image, only the same message that storing the form would give.
    form.DivY = "0";
    EXPECT_EQ(PreviewProfileMap(form, track, waypoints, TPreference()).Error,
              std::optional<std::string>("高度間隔の値が小さすぎます。"));
    TTrack empty;
    // An empty track gives neither an image nor an error.
    const ProfilePreview none = PreviewProfileMap(form, empty, waypoints, TPreference());
    EXPECT_FALSE(none.Image);
    EXPECT_FALSE(none.Error);
}

}  // namespace
}  // namespace tb
