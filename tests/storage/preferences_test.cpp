/*
 * Tests that turn tour preferences into dialog values and back, covering the time zone hour and
 * quarter boxes, the text fields and applying preferences to a document. A dialog is filled with
 * PreferenceToDialog or DefaultPreferenceDialogValues, edited, then read back with
 * PreferenceFromDialog, which returns either a preference or an error message. ApplyPreference
 * then stores the preference in the document and recomputes its tracks.
 */
#include "storage/preferences.h"

#include <gtest/gtest.h>

#include "model/tour_document.h"

namespace tb {
namespace {

TEST(Preferences, TimeZoneBoxesShowHourAndQuarter) {
    struct Case {
        double zone;
        const char* hour;
        const char* minute;
    };
    // The hour box shows the floor of the zone and the quarter box shows the positive remainder:
    // -3.5 floors to -4 (hour index 9) and leaves 0.5, which is quarter 2, shown as "30".
    const Case cases[] = {
        {5.75, "+5", "45"},  {-3.5, "-4", "30"},   {9.0, "+9", "00"},    {0.0, "0", "00"},
        {-0.25, "-1", "45"}, {-13.0, "-13", "00"}, {13.75, "+13", "45"}, {5.5, "+5", "30"},
    };
    for (const Case& c : cases) {
        TimeZoneIndexes ix = TimeZoneToIndexes(c.zone);
        EXPECT_EQ(TimeZoneHourItem(ix.Hour), c.hour) << c.zone;
        EXPECT_EQ(TimeZoneMinuteItem(ix.Quarter), c.minute) << c.zone;
        EXPECT_EQ(TimeZoneFromIndexes(ix), c.zone);
    }
    // Hour indexes run from -13 at index 0 to +13, so an hour index is that hour plus 13.
    EXPECT_EQ(TimeZoneHourItem(0), "-13");
    EXPECT_EQ(TimeZoneHourItem(kTimeZoneHourItems - 1), "+13");
    // Every pair of items maps to a zone that shows the same pair again.
    for (int h = 0; h < kTimeZoneHourItems; ++h) {
        for (int q = 0; q < kTimeZoneMinuteItems; ++q) {
            EXPECT_EQ(TimeZoneToIndexes(TimeZoneFromIndexes({h, q})), (TimeZoneIndexes{h, q}));
        }
    }
}

TEST(Preferences, OkChecksEachNumberInOrder) {
    struct Case {
        const char* speed;
        const char* interval;
        const char* aspect;
        const char* error;
    };
    // Speed, interval and aspect are checked in that order, and only the first failure is
    // reported. An empty string counts as a format error, zero passes the positive check, and
    // padding spaces and exponent notation are accepted.
    const Case cases[] = {
        {"abc", "200", "0.4", "数値の形式が正しくありません。"},
        {"-1", "200", "0.4", "速度は正でなければなりません。"},
        {"1", "", "0.4", "数値の形式が正しくありません。"},
        {"1", "-0.5", "0.4", "高度平均化間隔は正でなければなりません。"},
        {"1", "200", "x", "数値の形式が正しくありません。"},
        {"1", "200", "-2", "縦横比は正でなければなりません。"},
        {"-1", "-1", "-1", "速度は正でなければなりません。"},
        {"0", "0", "0", ""},
        {" 2.5 ", "150", "1e-1", ""},
    };
    for (const Case& c : cases) {
        PreferenceDialogValues v = PreferenceToDialog(TPreference{});
        v.LowLimitSpeed = c.speed;
        v.AveragingInterval = c.interval;
        v.ProfileMapAspect = c.aspect;
        PreferenceCheck r = PreferenceFromDialog(v);
        EXPECT_EQ(r.Error, c.error) << c.speed << " " << c.interval << " " << c.aspect;
        EXPECT_EQ(r.Preference.has_value(), std::string(c.error).empty());
    }
    PreferenceDialogValues v = PreferenceToDialog(TPreference{});
    v.LowLimitSpeed = " 2.5 ";
    // Hour index 18 minus 13 gives +5, and quarter 3 adds 0.75, so the zone becomes 5.75.
    v.TimeZone = {13 + 5, 3};
    v.MinStopTime = 45;
    v.UseCameraTime = true;
    v.JpegScale = 3;
    const TPreference p = *PreferenceFromDialog(v).Preference;
    EXPECT_EQ(p.LowLimitSpeed, 2.5);
    EXPECT_EQ(p.TimeZone, 5.75);
    EXPECT_EQ(p.MinStopTime, 45);
    EXPECT_TRUE(p.UseCameraTime);
    EXPECT_EQ(p.JpegScale, 3);
}

TEST(Preferences, DialogShowsShortestNumbersAndDefaultsClearBothChecks) {
    TPreference p;
    // This sum cannot be held exactly, so the dialog must show enough digits for the text to parse
    // back to the same double.
    p.ProfileMapAspect = 0.1 + 0.2;
    p.TimeZone = -3.5;
    PreferenceDialogValues shown = PreferenceToDialog(p);
    EXPECT_EQ(shown.ProfileMapAspect, "0.30000000000000004");
    EXPECT_EQ(shown.LowLimitSpeed, "1");
    EXPECT_TRUE(shown.EnableGeoTag);
    EXPECT_EQ(*PreferenceFromDialog(shown).Preference, p);  // shown and taken back unchanged

    // Default dialog values leave both the camera-time and geotag checks off, even though a
    // default TPreference shows geotagging on.
    PreferenceDialogValues d = DefaultPreferenceDialogValues();
    EXPECT_EQ(TimeZoneHourItem(d.TimeZone.Hour), "+9");
    EXPECT_EQ(TimeZoneMinuteItem(d.TimeZone.Quarter), "00");
    EXPECT_EQ(d.LowLimitSpeed, "1");
    EXPECT_EQ(d.MinStopTime, 30);
    EXPECT_EQ(d.AveragingInterval, "200");
    EXPECT_EQ(d.ProfileMapAspect, "0.4");
    EXPECT_EQ(d.TimeLineHeight, 320);
    EXPECT_EQ(d.JpegScale, 1);
    EXPECT_FALSE(d.UseCameraTime);
    EXPECT_FALSE(d.EnableGeoTag);
}

TEST(Preferences, ApplyingRecomputesEveryTrack) {
    TourDocument doc;
    for (int t = 0; t < 2; ++t) {
        TTrack& track = doc.Tracks.Add();
        // 100 m per minute: 6 km/h
        for (int i = 0; i < 10; ++i)
            track.Add(TTrackPoint(35.0 + i * 0.0009, 135.0, 0.0, 44000.0 + i / 1440.0));
        // Nine one-minute steps at 6 km/h give 540 seconds of moving time.
        doc.ComputeStatistics(track);
        ASSERT_EQ(track.TrackStatistics.MovingTime, 540);
    }
    TPreference p = doc.Preference;
    // Every segment's 6 km/h is below the new 10 limit, so the recomputed moving time must drop to
    // zero on both tracks.
    p.LowLimitSpeed = 10.0;
    ApplyPreference(doc, p);
    EXPECT_EQ(doc.Preference.LowLimitSpeed, 10.0);
    EXPECT_EQ(doc.Tracks[0].TrackStatistics.MovingTime, 0);
    EXPECT_EQ(doc.Tracks[1].TrackStatistics.MovingTime, 0);
    // The preference was copied from the document, so applying it leaves the document's time zone
    // at 9.0.
    EXPECT_EQ(doc.DocumentProperty.TimeZone, 9.0);
}

}  // namespace
}  // namespace tb
