/*
 * Tests the tour-level behaviour of TourDocument: the confirmation and selective clearing done by
 * NewTour, how the tour time zone relates to the preference zone, how ChangePreferences recomputes
 * track statistics, and how NewTrack and NewRoute pick up the current defaults. Each test builds a
 * fresh document. FillTour stuffs it so that clearing can be seen field by field.
 * RecordingUserInterface supplies the queued answers and records every message shown.
 */
#include "model/tour_document.h"

#include <gtest/gtest.h>

#include "recording_ui.h"
#include "tour_fixtures.h"

namespace tb {
namespace {

using test::At;
using test::MakeTrack;
using test::MakeWaypoint;

// Sets one value in every kind of content, so a clear shows up in each field. The clipboard and
// the author are filled too, so the test can show that they survive a clear.
void FillTour(TourDocument& document) {
    document.Waypoints.Add(MakeWaypoint("w"));
    document.Routes.Add(document.NewRoute());
    document.Tracks.Add(MakeTrack("t", At(9, 0), 3));
    document.WaypointClipboard.Add(MakeWaypoint("clip"));
    document.DocumentProperty.Title = "title";
    document.DocumentProperty.Description = "description";
    document.DocumentProperty.Keywords = "k";
    document.DocumentProperty.Author = "author";
    document.DocumentProperty.TimeZone = 5.75;
    document.FileName = "/tours/a.tbk";
}

// Both answers run through the same checks, with every expectation flipping on `yes`. On yes, the
// tour content, the file name and the zone (back to 9.0) are cleared. Author and the clipboard
// stay in both cases.
TEST(TourDocumentTest, NewTourAsksAndClearsOnlyOnYes) {
    for (Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "yes" : "no");
        TourDocument document;
        FillTour(document);
        test::RecordingUserInterface ui;
        // The single queued answer is used up by the one confirmation message the test expects.
        ui.answers.push_back(answer);
        const bool yes = answer == Answer::Yes;

        EXPECT_EQ(document.NewTour(ui), yes);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].title, "確認");
        EXPECT_EQ(ui.messages[0].text,
                  "この操作を行うと未保存のデータはすべて消去されます。\n本当に実行しますか？");
        EXPECT_EQ(document.IsEmpty(), yes);
        EXPECT_EQ(document.Tracks.Empty(), yes);
        EXPECT_EQ(document.DocumentProperty.Title.empty(), yes);
        EXPECT_EQ(document.DocumentProperty.Description.empty(), yes);
        EXPECT_EQ(document.DocumentProperty.Keywords.empty(), yes);
        // On a yes the zone comes back as 9.0, the zone a fresh document reports in the
        // preferences test below; on a no the filled 5.75 stays.
        EXPECT_EQ(document.DocumentProperty.TimeZone, yes ? 9.0 : 5.75);
        EXPECT_EQ(document.FileName.empty(), yes);
        EXPECT_EQ(document.DocumentProperty.Author, "author");
        EXPECT_EQ(document.WaypointClipboard.Count(), 1);
    }
}

TEST(TourDocumentTest, StartsInThePreferenceTimeZone) {
    TourDocument document;
    EXPECT_TRUE(document.IsEmpty());
    EXPECT_EQ(document.DocumentProperty.TimeZone, document.Preference.TimeZone);
    EXPECT_EQ(document.NewWaypointCounter, 1);
    // Changing the preference alone does not move the tour zone here; the new value is checked
    // only after AdoptSettings.
    document.Preference.TimeZone = -3.5;  // as read from the settings file
    document.AdoptSettings();
    EXPECT_EQ(document.DocumentProperty.TimeZone, -3.5);
}

TEST(TourDocumentTest, ChangingPreferencesRecomputesStatisticsButNotTheTourZone) {
    TourDocument document;
    // Two points 1 minute and ~100 m apart: 6 km/h.
    TTrack& track = document.Tracks.Add(MakeTrack("t", At(9, 0), 2));
    // MakeTrack spaces its two points one minute and about 100 m apart, so the single segment runs
    // at about 6 km/h. Under the default limits all 60 s count as moving.
    document.ComputeStatistics(track);
    EXPECT_EQ(track.TrackStatistics.MovingTime, 60);

    TPreference preference;
    // A 10 km/h low limit makes the 6 km/h segment slow. MinStopTime 0 stops a short stop from
    // being counted back as moving, so the moving time drops to 0.
    preference.LowLimitSpeed = 10.0;  // now the segment is a stop
    preference.MinStopTime = 0;
    preference.TimeZone = 1.0;
    // ChangePreferences reruns the statistics of tracks already in the document. The preference
    // zone changes to 1.0, but the tour's own zone stays at 9.0.
    document.ChangePreferences(preference);
    EXPECT_EQ(track.TrackStatistics.MovingTime, 0);
    EXPECT_EQ(document.Preference.TimeZone, 1.0);
    EXPECT_EQ(document.DocumentProperty.TimeZone, 9.0);
}

TEST(TourDocumentTest, NewItemsTakeTheCurrentDefaults) {
    TourDocument document;
    std::unique_ptr<TTrack> before = document.NewTrack();
    EXPECT_EQ(before->Color, 255);
    EXPECT_EQ(before->Width, 3);
    EXPECT_FALSE(before->DoReduce);

    document.TrackDefaults.Color = 0x00FF00;
    document.TrackDefaults.Keywords = "hike";
    document.ProfileDefaults.AutoSetting = false;
    std::unique_ptr<TTrack> after = document.NewTrack();
    EXPECT_EQ(after->Color, 0x00FF00);
    EXPECT_EQ(after->Keywords, "hike");
    EXPECT_FALSE(after->ProfileMapStyle.AutoSetting);
    // The earlier track keeps colour 255, so defaults are applied when a track is created and are
    // not linked to it afterwards.
    EXPECT_EQ(before->Color, 255);

    // Routes have their own defaults (colour 0xFF0000, width 3), and a new route owns its items.
    std::unique_ptr<TWaypointList> route = document.NewRoute();
    EXPECT_EQ(route->Color, 0xFF0000);
    EXPECT_EQ(route->Width, 3);
    EXPECT_TRUE(route->OwnsItems());
}

}  // namespace
}  // namespace tb
