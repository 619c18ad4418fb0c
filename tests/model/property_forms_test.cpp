/*
 * Tests the text-form layer between waypoint, route and track objects and their property dialogs.
 * Load functions turn model fields into display strings: six-decimal coordinates, whole-number
 * heights, percent opacity, and date and time text. Store functions parse those strings back and
 * return nullopt on success. On the first failing check they return an error message and leave the
 * target unchanged. Also covered are the delimited-text splitter, the latitude/longitude parser,
 * placing a photo by the track position at its time, and setting or clearing the photo path.
 */
#include "model/dialogs/property_forms.h"

#include <gtest/gtest.h>

#include "model/conversions.h"
#include "test_support.h"
#include "tour_fixtures.h"

namespace tb {
namespace {

using test::At;
using test::MakeTrack;

// Commas or runs of spaces separate items, and surrounding blanks are trimmed. Empty fields
// survive between commas and after a trailing comma. Double quotes group text that contains
// commas, and a doubled quote inside quotes becomes one quote. Blank input yields no items.
TEST(PropertyFormsTest, SplitDelimitedText) {
    const struct {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"35.5,139.7", {"35.5", "139.7"}},
        {"  35.5 ,  139.7  ", {"35.5", "139.7"}},
        {"35.5 139.7", {"35.5", "139.7"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"\"N 35, 5\" x", {"N 35, 5", "x"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitDelimitedText(c.text), c.items) << c.text;
}

// N/E/S/W prefixes are case-insensitive, and S and W negate. Exactly two fields are required. Hex,
// nan and overflowing numbers count as number-format errors rather than being accepted by
// strtod-like parsing.
TEST(PropertyFormsTest, LatLonParser) {
    const struct {
        const char* text;
        double latitude, longitude;
        const char* error;
    } cases[] = {
        {"N35.5, E139.7", 35.5, 139.7, ""},
        {"35.5,139.7", 35.5, 139.7, ""},
        {"35.5 139.7", 35.5, 139.7, ""},
        {"n35.5 e139.7", 35.5, 139.7, ""},
        {"S33.9, W151.2", -33.9, -151.2, ""},
        {"s33.9,w151.2", -33.9, -151.2, ""},
        {"\"35.5\",\"139.7\"", 35.5, 139.7, ""},
        {"", 0, 0, "緯度経度が入力されていません。"},
        {"35.5", 0, 0, "緯度経度の形式が正しくありません。"},
        {"35.5, 139.7, 10", 0, 0, "緯度経度の形式が正しくありません。"},
        {"35.5,,139.7", 0, 0, "緯度経度の形式が正しくありません。"},
        {"35.5, E", 0, 0, "数値の形式が正しくありません。"},
        {"35,5, 139", 0, 0, "緯度経度の形式が正しくありません。"},
        {"0x10, 139", 0, 0, "数値の形式が正しくありません。"},
        {"nan, 139", 0, 0, "数値の形式が正しくありません。"},
        {"1e999, 139", 0, 0, "数値の形式が正しくありません。"},
        {"35.5E, 139.7", 0, 0, "数値の形式が正しくありません。"},  // E is removed only from the longitude
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LatLonResult r = ParseLatLonText(c.text);
        // An empty Error string means success, and only then are the coordinates checked.
        EXPECT_EQ(r.Error, c.error);
        if (r.Error.empty()) {
            EXPECT_DOUBLE_EQ(r.Latitude, c.latitude);
            EXPECT_DOUBLE_EQ(r.Longitude, c.longitude);
        }
    }
}

TEST(PropertyFormsTest, NewWaypointFormChecksInOrder) {
    TWaypoint original;
    original.Name = "新規1";
    original.Latitude = 35.123456789;
    original.Height = 12.6;
    const NewWaypointForm loaded = LoadNewWaypointForm(original);
    // Longitude was never set, yet it shows 136 and latitude 35 is assumed unchanged below. These
    // are the values of a default TWaypoint. Height 12.6 is shown rounded as "13".
    EXPECT_EQ(loaded.LatLon, "35.123457, 136.000000");
    EXPECT_EQ(loaded.Height, "13");
    EXPECT_EQ(loaded.Name, "新規1");

    // The rows pin the order of the checks: empty input, then parsing of all numbers including
    // height, then latitude range, then longitude range, then name. So "91, 0" with height "x"
    // reports the number error. -90 and -180 are accepted boundaries.
    const struct {
        const char* name;
        const char* latLon;
        const char* height;
        const char* error;
    } cases[] = {
        {"", "", "0", "緯度経度が入力されていません。"},
        {"", "91, 0", "x", "数値の形式が正しくありません。"},  // numbers before ranges
        {"", "90.0001, 0", "0", "緯度の範囲が正しくありません。"},
        {"", "-90, 180.5", "0", "経度の範囲が正しくありません。"},
        {"", "-90, -180", "0", "地点名が入力されていません。"},
        {"p", "-90, -180", "", "数値の形式が正しくありません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latLon);
        TWaypoint w;
        w.Name = "kept";
        std::optional<std::string> error = StoreNewWaypointForm({c.name, c.latLon, c.height}, w);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, c.error);
        // A failed store must write nothing, so the name and default latitude survive.
        EXPECT_EQ(w.Name, "kept");
        EXPECT_EQ(w.Latitude, 35.0);
    }

    TWaypoint w;
    // Height with surrounding spaces is accepted and trimmed.
    EXPECT_FALSE(StoreNewWaypointForm({"峠", "S33.9, W151.2", " 250 "}, w).has_value());
    EXPECT_EQ(w.Name, "峠");
    EXPECT_DOUBLE_EQ(w.Latitude, -33.9);
    EXPECT_DOUBLE_EQ(w.Longitude, -151.2);
    EXPECT_EQ(w.Height, 250.0);
}

TEST(PropertyFormsTest, WaypointFormRoundTripAndErrors) {
    TWaypoint source;
    source.Name = "峠";
    source.Latitude = 35.5;
    source.Longitude = 139.25;
    source.Height = 1200.4;
    source.Time = At(9, 5, 7);
    source.Icon = 12;
    source.Rotation = 3;
    source.Keywords = "a b";
    const WaypointForm form = LoadWaypointForm(source);
    EXPECT_EQ(form.Latitude, "35.500000");
    EXPECT_EQ(form.Height, "1200");
    // The date and time come from At(9, 5, 7), which fixes the fixture day as 2015-01-04.
    EXPECT_EQ(form.Date, "2015/01/04");
    EXPECT_EQ(form.Time, "09:05:07");

    TWaypoint target;
    ASSERT_FALSE(StoreWaypointForm(form, target).has_value());
    EXPECT_EQ(target.Name, "峠");
    EXPECT_EQ(target.Time, At(9, 5, 7));
    // The store keeps the displayed whole number, so 1200.4 becomes 1200.0 after a round trip.
    EXPECT_EQ(target.Height, 1200.0);
    EXPECT_EQ(target.Icon, 12);
    EXPECT_EQ(target.Rotation, 3);
    EXPECT_EQ(target.Keywords, "a b");

    // Each case breaks one field of an otherwise valid form. An out-of-range hour and a
    // dash-separated date are reported as number-format errors.
    const struct {
        void (*edit)(WaypointForm&);
        const char* error;
    } cases[] = {
        {[](WaypointForm& f) { f.Latitude = "-90.5"; }, "緯度の範囲が正しくありません。"},
        {[](WaypointForm& f) { f.Longitude = "181"; }, "経度の範囲が正しくありません。"},
        {[](WaypointForm& f) { f.Height = "high"; }, "数値の形式が正しくありません。"},
        {[](WaypointForm& f) { f.Time = "25:00:00"; }, "数値の形式が正しくありません。"},
        {[](WaypointForm& f) { f.Date = "2015-01-04"; }, "数値の形式が正しくありません。"},
        {[](WaypointForm& f) { f.Name.clear(); }, "地点名が入力されていません。"},
        {[](WaypointForm& f) { f.Latitude = "north"; }, "数値の形式が正しくありません。"},
    };
    for (const auto& c : cases) {
        WaypointForm bad = form;
        c.edit(bad);
        TWaypoint untouched;
        untouched.Name = "kept";
        std::optional<std::string> error = StoreWaypointForm(bad, untouched);
        ASSERT_TRUE(error.has_value()) << c.error;
        EXPECT_EQ(*error, c.error);
        EXPECT_EQ(untouched.Name, "kept");
    }
}

TEST(PropertyFormsTest, GroupTemplateAlwaysValidates) {
    std::unique_ptr<TWaypoint> group = NewGroupTemplateWaypoint();
    // The template loads with a fixed name. The group form must still pass validation, and Section
    // must be written back.
    WaypointForm form = LoadWaypointForm(*group, true);
    EXPECT_EQ(form.Name, "無題");
    form.Section = true;
    EXPECT_FALSE(StoreWaypointForm(form, *group).has_value());
    EXPECT_TRUE(group->Section);
}

// The fixture tracks have 10 points each, starting at 09:00 and 09:02. The last argument decides
// whether the form keeps the photo's own time.
TEST(PropertyFormsTest, ChosenPhotoTakesThePositionOfTheTrackAtItsTime) {
    TTrackList tracks;
    tracks.Add(MakeTrack("morning", At(9, 0), 10));
    tracks.Add(MakeTrack("overlapping", At(9, 2), 10));
    TWaypoint w;
    w.Latitude = 10.0;
    const WaypointForm loaded = LoadWaypointForm(w);

    WaypointForm outside = loaded;
    // At 12:00 no track covers the photo, so the result is false and the form is left as loaded.
    EXPECT_FALSE(PlacePhotoOnWaypointForm(outside, At(12, 0), tracks, false));
    EXPECT_EQ(outside.Latitude, loaded.Latitude);
    EXPECT_EQ(outside.Date, loaded.Date);
    EXPECT_EQ(outside.Time, loaded.Time);
    // A photo without a time can never be placed.
    EXPECT_TRUE(PlacePhotoOnWaypointForm(outside, std::nullopt, tracks, true) == false);
    // Still unplaced, but with the flag set the photo's time is written into the form anyway.
    EXPECT_FALSE(PlacePhotoOnWaypointForm(outside, At(12, 0), tracks, true));
    EXPECT_EQ(outside.Latitude, loaded.Latitude);
    EXPECT_EQ(outside.Time, "12:00:00");

    // 9:03:20 lies in both tracks; the later track's nearest point wins.
    WaypointForm inside = loaded;
    EXPECT_TRUE(PlacePhotoOnWaypointForm(inside, At(9, 3, 20), tracks, false));
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.6f", tracks[1][1].Latitude);
    EXPECT_EQ(inside.Latitude, expected);
    // Without the flag the form takes the matched track point's time rather than the photo's.
    EXPECT_EQ(inside.Time, "09:03:00");
    EXPECT_TRUE(PlacePhotoOnWaypointForm(inside, At(9, 3, 20), tracks, true));
    EXPECT_EQ(inside.Time, "09:03:20");

    inside.ImageSrc = "/p/a.jpg";
    inside.Image = "a.jpg";
    inside.ImageLink = true;
    inside.Thumbnail = Bitmap24(4, 3);
    // Clearing resets the source path, file name, link flag and thumbnail together.
    ClearPhotoOnWaypointForm(inside);
    EXPECT_TRUE(inside.ImageSrc.empty() && inside.Image.empty() && !inside.ImageLink && !inside.Thumbnail);
}

TEST(PropertyFormsTest, ChosenPhotoPath) {
    test::TempDir dir;
    const std::string photo = dir.File("IMG_0001.JPG");
    test::WriteFileBytes(photo, "not really a jpeg");
    WaypointForm form;
    form.Image = "old.jpg";

    // A missing file is reported, but its path is still recorded in ImageSrc while Image keeps the
    // old name.
    EXPECT_EQ(SetPhotoPathOnWaypointForm(form, dir.File("missing.jpg")), "ファイルが存在しません。");
    EXPECT_EQ(form.ImageSrc, dir.File("missing.jpg"));
    EXPECT_EQ(form.Image, "old.jpg");

    // Only existence is checked here, since the content is not valid JPEG. Image becomes the bare
    // file name.
    EXPECT_FALSE(SetPhotoPathOnWaypointForm(form, photo).has_value());
    EXPECT_EQ(form.ImageSrc, photo);
    EXPECT_EQ(form.Image, "IMG_0001.JPG");
}

TEST(PropertyFormsTest, RouteFormOpacityInPercent) {
    TWaypointList route;
    route.Opacity = 0.7;
    route.Width = 4;
    RouteForm form = LoadRouteForm(route);
    EXPECT_EQ(form.OpacityPercent, 70);
    StoreRouteForm(form, route);
    EXPECT_DOUBLE_EQ(route.Opacity, 0.7);

    // 12.5 rounds half to even, giving 12, which the stored percent then carries.
    route.Opacity = 0.125;  // 12.5 % shows as 12 (half to even)
    EXPECT_EQ(LoadRouteForm(route).OpacityPercent, 12);

    TRouteProperty defaults;
    defaults.Width = 6;
    RouteForm group = LoadGroupRouteForm(defaults);
    EXPECT_TRUE(group.GroupMode);
    EXPECT_EQ(group.Width, 6);
    // Color is not set on the defaults, so 0xFF0000 is the default route colour.
    EXPECT_EQ(group.Color, 0xFF0000);
}

TEST(PropertyFormsTest, TrackFormLoadsAndStores) {
    auto track = MakeTrack("t", At(9, 0), 4);
    track->Opacity = 0.7;
    track->HiddenRadius = 502.5;  // shows as 502 (half to even)
    track->ProfileMapStyle.AutoSetting = false;
    TrackForm form = LoadTrackForm(*track);
    EXPECT_EQ(form.OpacityPercent, "70");
    // 502.5 rounds half to even, giving "502", and storing reads back that rounded text as 502.0.
    EXPECT_EQ(form.HiddenRadius, "502");
    EXPECT_EQ(form.PointCount, "4");
    EXPECT_FALSE(form.ProfileAuto);

    form.ProfileAuto = true;
    form.Profile.Width = 640;
    // Values below the spin range are clamped, here to 2, not rejected.
    form.TargetPoints = "1";  // below the spin range
    ASSERT_FALSE(StoreTrackForm(form, *track).has_value());
    EXPECT_DOUBLE_EQ(track->Opacity, 0.7);
    EXPECT_EQ(track->HiddenRadius, 502.0);
    EXPECT_EQ(track->TargetPoints, 2);
    EXPECT_TRUE(track->ProfileMapStyle.AutoSetting);
    EXPECT_EQ(track->ProfileMapStyle.Width, 640);

    // Each numeric box in turn gets trailing garbage. The whole store must fail before any field,
    // including Name, is written.
    for (std::string TrackForm::*box : {&TrackForm::Width, &TrackForm::OpacityPercent,
                                        &TrackForm::TargetPoints, &TrackForm::HiddenRadius}) {
        TrackForm bad = form;
        bad.*box = "12a";
        track->Name = "kept";
        bad.Name = "changed";
        std::optional<std::string> error = StoreTrackForm(bad, *track);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, "数値の形式が正しくありません。");
        EXPECT_EQ(track->Name, "kept");
    }

    TTrackProperty defaults;
    ProfileMapStyle profile;
    profile.Height = 200;
    // The group form shows no point count and the default width 3. The profile comes from the
    // passed style, not the defaults.
    TrackForm group = LoadGroupTrackForm(defaults, profile);
    EXPECT_EQ(group.PointCount, "0");
    EXPECT_EQ(group.Width, "3");
    EXPECT_EQ(group.Profile.Height, 200);
}

}  // namespace
}  // namespace tb
