// The waypoint, route and track dialogs: what they show, what OK refuses
// with which message, and what it stores.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "app/dialogs/dialog_support.h"
#include "app/dialogs/new_waypoint_dialog.h"
#include "app/dialogs/profile_map_dialog.h"
#include "app/dialogs/qt_property_dialogs.h"
#include "app/dialogs/route_property_dialog.h"
#include "app/dialogs/track_property_dialog.h"
#include "app/dialogs/waypoint_dialog.h"
#include "dialog_test_support.h"
#include "model/conversions.h"
#include "model/datetime.h"
#include "model/dialogs/colour_names.h"
#include "model/dialogs/property_forms.h"
#include "photo_fixtures.h"
#include "recording_ui.h"
#include "test_support.h"

using namespace tb;
using namespace tb::app;
using tb::test::Click;
using tb::test::RecordingUserInterface;

// Each private slot runs as one Qt test. A test builds a dialog, calls Begin with a model object,
// sets the widgets directly and presses OK or Escape, then checks two things: the message
// RecordingUserInterface recorded and what reached the object. A refused OK keeps the dialog
// visible and leaves the object as it was, so the failure branches compare against the starting
// values.
class PropertyDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    // Each row gives the text for the single latitude/longitude box and the name, then either an
    // empty error with the expected coordinates or the expected message. Error rows never read
    // their coordinate columns. Hemisphere letters work in either case, and S or W makes the value
    // negative: "s33.9, W151.2" gives -33.9 and -151.2. The separator may be a comma, a blank or
    // both.
    void newWaypointLatLonForms_data() {
        QTest::addColumn<QString>("latLon");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("letters") << "N35.5, E139.7"
                                 << "a"
                                 << "" << 35.5 << 139.7;
        QTest::newRow("comma only") << "35.5,139.7"
                                    << "a"
                                    << "" << 35.5 << 139.7;
        QTest::newRow("blank only") << "35.5 139.7"
                                    << "a"
                                    << "" << 35.5 << 139.7;
        QTest::newRow("south west") << "s33.9, W151.2"
                                    << "a"
                                    << "" << -33.9 << -151.2;
        // An empty box has its own message, separate from the layout message that one number or
        // three numbers produce.
        QTest::newRow("empty") << ""
                               << "a"
                               << "緯度経度が入力されていません。" << 0.0 << 0.0;
        QTest::newRow("one number") << "35.5"
                                    << "a"
                                    << "緯度経度の形式が正しくありません。" << 0.0 << 0.0;
        QTest::newRow("three numbers") << "1,2,3"
                                       << "a"
                                       << "緯度経度の形式が正しくありません。" << 0.0 << 0.0;
        // A number with trailing letters gives the number-format message, not the layout message.
        QTest::newRow("not a number") << "35.5x, 139"
                                      << "a"
                                      << "数値の形式が正しくありません。" << 0.0 << 0.0;
        // 90.1 lies past the latitude limit of 90, and -180.5 lies past the longitude limit of
        // -180.
        QTest::newRow("latitude") << "90.1, 0"
                                  << "a"
                                  << "緯度の範囲が正しくありません。" << 0.0 << 0.0;
        QTest::newRow("longitude") << "0, -180.5"
                                   << "a"
                                   << "経度の範囲が正しくありません。" << 0.0 << 0.0;
        // A valid position with an empty name is refused on the name alone.
        QTest::newRow("no name") << "35, 139"
                                 << ""
                                 << "地点名が入力されていません。" << 0.0 << 0.0;
    }
    // Begin shows the waypoint with six decimals for the coordinates and an integer height. The
    // test then overwrites all three boxes. The height 1234 is typed in every row but checked only
    // when OK succeeds.
    void newWaypointLatLonForms() {
        QFETCH(QString, latLon);
        QFETCH(QString, name);
        QFETCH(QString, error);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        RecordingUserInterface ui;
        TNewWaypointDialogSimple dialog(ui);
        TWaypoint waypoint;
        waypoint.Name = "新規1";
        waypoint.Latitude = 1.0;
        waypoint.Longitude = 2.0;
        dialog.Begin(waypoint);
        dialog.show();
        // Worked: latitude 1.0 and longitude 2.0 appear together as "1.000000, 2.000000" in one
        // box.
        QCOMPARE(dialog.LatLonBox->text(), QStringLiteral("1.000000, 2.000000"));
        QCOMPARE(dialog.HeightBox->text(), QStringLiteral("0"));
        dialog.LatLonBox->setText(latLon);
        dialog.NameBox->setText(name);
        dialog.HeightBox->setText(QStringLiteral("1234"));
        Click(dialog.OkButton);
        // Success means no message, an accepted result and every field written back, including the
        // row's name "a".
        if (error.isEmpty()) {
            QVERIFY(ui.messages.empty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(waypoint.Latitude, latitude);
            QCOMPARE(waypoint.Longitude, longitude);
            QCOMPARE(waypoint.Height, 1234.0);
            QCOMPARE(waypoint.Name, std::string("a"));
        } else {
            // The waypoint still has latitude 1.0 and name "新規1", so nothing is stored until every
            // check passes.
            QCOMPARE(QString::fromStdString(ui.LastError()), error);
            QVERIFY(dialog.isVisible());  // stays open
            QCOMPARE(waypoint.Latitude, 1.0);
            QCOMPARE(waypoint.Name, std::string("新規1"));
        }
    }

    // The name edited before Escape never reaches the waypoint, because only OK writes the boxes
    // back.
    void newWaypointEscapeCancels() {
        RecordingUserInterface ui;
        TNewWaypointDialogSimple dialog(ui);
        TWaypoint waypoint;
        waypoint.Name = "keep";
        dialog.Begin(waypoint);
        dialog.show();
        tb::test::Snapshot(dialog, QStringLiteral("new_waypoint"));
        dialog.NameBox->setText(QStringLiteral("changed"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(waypoint.Name, std::string("keep"));
    }

    // Rows name a QLineEdit by its object name, which the test reaches through findChild; renaming
    // a widget's object name breaks the row. 90.000001 shows the latitude limit is exactly 90.
    // Month 13 in the date box gives the number-format message, not a range message.
    void waypointRangesAndName_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("latitude high") << "LatitudeBox"
                                       << "90.000001"
                                       << "緯度の範囲が正しくありません。";
        QTest::newRow("latitude low") << "LatitudeBox"
                                      << "-91"
                                      << "緯度の範囲が正しくありません。";
        QTest::newRow("longitude") << "LongitudeBox"
                                   << "180.5"
                                   << "経度の範囲が正しくありません。";
        QTest::newRow("name") << "NameBox"
                              << ""
                              << "地点名が入力されていません。";
        QTest::newRow("height") << "HeightBox"
                                << "12m"
                                << "数値の形式が正しくありません。";
        QTest::newRow("date") << "DateBox"
                              << "2015/13/01"
                              << "数値の形式が正しくありません。";
    }
    // Only the row's box differs from what Begin filled. The name "hut" and latitude 35.1 must
    // survive the refused OK.
    void waypointRangesAndName() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, error);
        RecordingUserInterface ui;
        TWaypointDialog dialog(ui);
        TWaypoint waypoint;
        waypoint.Name = "hut";
        waypoint.Latitude = 35.1;
        dialog.Begin(waypoint, false, {});
        dialog.show();
        // findChild returns null when no child has that object name, so a misspelt row crashes
        // here instead of failing.
        dialog.findChild<QLineEdit*>(field)->setText(text);
        Click(dialog.OKButton);
        QCOMPARE(QString::fromStdString(ui.LastError()), error);
        QVERIFY(dialog.isVisible());
        QCOMPARE(waypoint.Name, std::string("hut"));
        QCOMPARE(waypoint.Latitude, 35.1);
    }

    // Begin splits the waypoint time into a date box "2015/03/01" and a time box "09:15:00". OK
    // writes every field back. The icon and image rotation come from combo-box indices, 8 and 2.
    // The two-line description keeps its newline.
    void waypointStoresEveryField() {
        RecordingUserInterface ui;
        TWaypointDialog dialog(ui);
        TWaypoint waypoint;
        waypoint.Name = "hut";
        waypoint.Time = EncodeDateTime(2015, 3, 1, 9, 15, 0, 0);
        dialog.Begin(waypoint, false, {});
        dialog.show();
        QCOMPARE(dialog.DateBox->text(), QStringLiteral("2015/03/01"));
        QCOMPARE(dialog.TimeBox->text(), QStringLiteral("09:15:00"));
        QVERIFY(dialog.NameBox->isEnabled());
        dialog.NameBox->setText(QStringLiteral("小屋"));
        dialog.LatitudeBox->setText(QStringLiteral("-33.5"));
        dialog.LongitudeBox->setText(QStringLiteral("151.25"));
        dialog.HeightBox->setText(QStringLiteral("812"));
        dialog.TimeBox->setText(QStringLiteral("10:00:30"));
        dialog.IconBox->setCurrentIndex(8);
        dialog.SectionButton->setChecked(true);
        dialog.ImageRotationButton->setCurrentIndex(2);
        dialog.URLBox->setText(QStringLiteral("https://example.org/"));
        dialog.DescBox->setPlainText(QStringLiteral("一行目\n二行目"));
        dialog.KeywordBox->setText(QStringLiteral("山 小屋"));
        tb::test::Snapshot(dialog, QStringLiteral("waypoint"));
        Click(dialog.OKButton);
        QVERIFY(ui.messages.empty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(waypoint.Name, std::string("小屋"));
        QCOMPARE(waypoint.Latitude, -33.5);
        QCOMPARE(waypoint.Longitude, 151.25);
        QCOMPARE(waypoint.Height, 812.0);
        // Only the time of day is compared, as formatted text; the date box keeps what Begin put
        // there.
        QCOMPARE(FormatTimeText(waypoint.Time), std::string("10:00:30"));
        QCOMPARE(int(waypoint.Icon), 8);
        QVERIFY(waypoint.Section);
        QCOMPARE(waypoint.Rotation, 2);
        QCOMPARE(waypoint.Url, std::string("https://example.org/"));
        QCOMPARE(waypoint.Description, std::string("一行目\n二行目"));
        QCOMPARE(waypoint.Keywords, std::string("山 小屋"));
    }

    // A photo taken during a track moves the position boxes to the track
    // point of that time, takes a thumbnail and its file name; "削除" forgets it.
    void waypointPhotoPlacedOnTrack() {
        tb::test::TempDir dir;
        const std::string photo = dir.File("photo.jpg");
        // The photo's recorded time is 09:15:00 on the day the track starts.
        tb::test::WriteBytes(photo, tb::test::RichExifJpeg(true, "2015:03:01 09:15:00"));
        TTrackList tracks;
        TTrack& track = tracks.Add();
        const TDateTime start = EncodeDateTime(2015, 3, 1, 9, 0, 0, 0);
        // The track has 61 points, one every 30 s (i·30/86400 of a day) from 09:00:00 to 09:30:00.
        // Point i lies at latitude 35.0 + 0.001·i with height 100 + i.
        for (int i = 0; i <= 60; ++i)
            track.Points.emplace_back(35.0 + 0.001 * i, 139.0, 100.0 + i, start + i * 30 / 86400.0);

        RecordingUserInterface ui;
        TWaypointDialog dialog(ui);
        TWaypoint waypoint;
        waypoint.Name = "photo";
        WaypointDialogValues values;
        values.Tracks = &tracks;
        values.PhotoTimeOffset = 60;  // the camera runs a minute slow
        dialog.Begin(waypoint, false, values);
        dialog.show();
        // The photo time plus PhotoTimeOffset is 09:15:00 + 60 s = 09:16:00. That is 960 s after
        // the start, and at 30 s per point it lands on point 32.
        dialog.ChoosePhoto(photo);
        QVERIFY(ui.messages.empty());
        // 09:16:00 is point 32.
        QCOMPARE(dialog.LatitudeBox->text(), QStringLiteral("35.032000"));
        QCOMPARE(dialog.HeightBox->text(), QStringLiteral("132"));
        QCOMPARE(dialog.TimeBox->text(), QStringLiteral("09:16:00"));
        // The URL box takes only the file name, while the source box and later ImageSrc hold the
        // full path.
        QCOMPARE(dialog.ImageURLBox->text(), QStringLiteral("photo.jpg"));
        QCOMPARE(dialog.ImageSrcBox->text(), QString::fromStdString(photo));
        QVERIFY(dialog.HasThumbnail());
        tb::test::Snapshot(dialog, QStringLiteral("waypoint_photo"));
        Click(dialog.OKButton);
        // OK stores the thumbnail that was made when the photo was chosen.
        QVERIFY(waypoint.Thumbnail.has_value());
        QCOMPARE(waypoint.ImageSrc, photo);

        // A time outside every track leaves the position alone.
        values.PhotoTimeOffset = 86400;
        // An offset of 86400 s moves the photo time to 09:15 on the next day, long after the last
        // point at 09:30:00.
        dialog.Begin(waypoint, false, values);
        // The latitude is typed by hand so that any move made by ChoosePhoto would show in the
        // check below.
        dialog.LatitudeBox->setText(QStringLiteral("1.000000"));
        dialog.ChoosePhoto(photo);
        QCOMPARE(dialog.LatitudeBox->text(), QStringLiteral("1.000000"));

        // The link option is switched on first, so the delete button is seen clearing it along
        // with both image boxes and the thumbnail.
        dialog.ImageLinkButton->setChecked(true);
        Click(dialog.ImageDeleteButton);
        QVERIFY(dialog.ImageSrcBox->text().isEmpty());
        QVERIFY(dialog.ImageURLBox->text().isEmpty());
        QVERIFY(!dialog.ImageLinkButton->isChecked());
        QVERIFY(!dialog.HasThumbnail());
    }

    // A drop is taken only when it holds exactly one existing file. Two files give the
    // multiple-file message, and a missing file gives the not-found message; neither touches the
    // image boxes. A single existing JPEG fills the URL box without a message, so the count stays
    // at 2.
    void waypointDropsOnePhotoOnly() {
        tb::test::TempDir dir;
        const std::string photo = dir.File("a.jpg");
        tb::test::WriteBytes(photo, tb::test::PlainJpeg(64, 48));
        RecordingUserInterface ui;
        TWaypointDialog dialog(ui);
        TWaypoint waypoint;
        waypoint.Name = "x";
        dialog.Begin(waypoint, false, {});
        dialog.DropFiles({photo, dir.File("b.jpg")});
        QCOMPARE(ui.LastError(), std::string("複数のファイルはドロップできません。"));
        QVERIFY(dialog.ImageSrcBox->text().isEmpty());
        dialog.DropFiles({dir.File("missing.jpg")});
        QCOMPARE(ui.LastError(), std::string("ファイルが存在しません。"));
        QVERIFY(dialog.ImageURLBox->text().isEmpty());
        dialog.DropFiles({photo});
        QCOMPARE(dialog.ImageURLBox->text(), QStringLiteral("a.jpg"));
        QCOMPARE(ui.messages.size(), std::size_t(2));
        // "参照..." asks for one JPEG file.
        Click(dialog.ImageDeleteButton);
        // The file the open dialog will return is queued before the click. The request must ask
        // for JPEG files with single selection. The chosen file refills the URL box that the
        // delete button emptied.
        ui.openFiles.push_back({photo});
        Click(dialog.ImageFileOpenButton);
        QCOMPARE(ui.openRequests.size(), std::size_t(1));
        QCOMPARE(ui.openRequests[0].filter,
                 std::string("JPEGファイル(*.jpg; *.jpeg)|*.jpg;*.jpeg|すべてのファイル(*.*)|*.*"));
        QVERIFY(!ui.openRequests[0].multiSelect);
        QCOMPARE(dialog.ImageURLBox->text(), QStringLiteral("a.jpg"));
    }

    // The group template "無題" passes OK; only icon and switches are open.
    void waypointGroupMode() {
        RecordingUserInterface ui;
        TWaypointDialog dialog(ui);
        // The second Begin argument, true, selects group mode. This disables name, position, image
        // browsing and drops, and leaves icon, section and image link editable.
        auto group = NewGroupTemplateWaypoint();
        dialog.Begin(*group, true, {});
        dialog.show();
        tb::test::Snapshot(dialog, QStringLiteral("waypoint_group"));
        QVERIFY(!dialog.NameBox->isEnabled());
        QVERIFY(!dialog.LatitudeBox->isEnabled());
        QVERIFY(!dialog.ImageFileOpenButton->isEnabled());
        QVERIFY(!dialog.acceptDrops());
        QVERIFY(dialog.IconBox->isEnabled());
        QVERIFY(dialog.SectionButton->isEnabled());
        QVERIFY(dialog.ImageLinkButton->isEnabled());
        // Even a path that does not exist raises no message, so in group mode a drop is ignored
        // before any file check.
        dialog.DropFiles({"/nonexistent.jpg"});
        QVERIFY(ui.messages.empty());
        dialog.IconBox->setCurrentIndex(3);
        dialog.SectionButton->setChecked(true);
        // Return in the combo box triggers the default OK. The group's name, disabled here, does
        // not block acceptance.
        QTest::keyClick(dialog.IconBox, Qt::Key_Return);  // Enter presses OK
        QVERIFY(ui.messages.empty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(int(group->Icon), 3);
        QVERIFY(group->Section);
    }

    // The box lists the custom entry at index 0, then 20 named colours. Red sits in the low byte:
    // 0x0000FF is the first colour and shows as "赤". A value that matches a name selects that
    // entry. Any other value, such as 0x123456, selects index 0, and Color() returns the value
    // itself.
    void colourBoxNamesAndCustomColours() {
        ColorBox box;
        QCOMPARE(box.itemText(0), QStringLiteral("カスタム..."));
        QCOMPARE(box.count(), 1 + 16 + 4);
        QCOMPARE(box.Color(), 0x0000FF);  // red at first
        QCOMPARE(box.currentText(), QStringLiteral("赤"));
        box.SetColor(0xF0CAA6);
        QCOMPARE(box.currentText(), QStringLiteral("スカイブルー"));
        box.SetColor(0x123456);
        QCOMPARE(box.currentIndex(), 0);
        QCOMPARE(box.Color(), 0x123456);
        box.SetColor(0xC0C0C0);
        QCOMPARE(box.currentText(), QStringLiteral("銀色"));
        // A colour with no name has no index.
        QCOMPARE(NamedColourIndex(0x654321), std::nullopt);
    }

    // Opacity is edited as a percentage: 0.7 is shown as 70, and 55 is stored as 0.55. The colour
    // 0x00FF00 selects its named entry.
    void routeDialogStoresAndGroupMode() {
        TRoutePropertyDialog dialog;
        TWaypointList route;
        route.Name = "north";
        route.Color = 0x00FF00;
        route.Width = 5;
        route.Opacity = 0.7;
        dialog.Begin(route, false);
        dialog.show();
        tb::test::Snapshot(dialog, QStringLiteral("route"));
        QCOMPARE(dialog.OpacityBox->value(), 70);
        QCOMPARE(dialog.ColorBoxControl->currentText(), QStringLiteral("ライム"));
        dialog.NameBox->setText(QStringLiteral("北"));
        dialog.ColorBoxControl->SetColor(0x800000);
        dialog.WidthBox->setValue(7);
        dialog.OpacityBox->setValue(55);
        dialog.KeywordBox->setText(QStringLiteral("k"));
        Click(dialog.OKButton);
        QCOMPARE(route.Name, std::string("北"));
        QCOMPARE(route.Color, 0x800000);
        QCOMPARE(route.Width, 7);
        QCOMPARE(route.Opacity, 0.55);
        QCOMPARE(route.Keywords, std::string("k"));

        // Calling Begin again with true puts the same dialog into group mode. Name and keywords
        // are disabled, while width and opacity stay editable, both capped at 100.
        TWaypointList group;
        dialog.Begin(group, true);
        QVERIFY(!dialog.NameBox->isEnabled());
        QVERIFY(!dialog.KeywordBox->isEnabled());
        QVERIFY(dialog.WidthBox->isEnabled());
        QCOMPARE(dialog.WidthBox->maximum(), 100);
        QCOMPARE(dialog.OpacityBox->maximum(), 100);
    }

    // Values are converted in Begin and back on OK. Opacity 0.7 shows as 70 and returns as 0.7.
    // The hidden radius 350.5 shows as 350 and is stored as 350.0, so its fraction is lost in the
    // round trip.
    void trackOpacityRoundTripAndBadNumber() {
        RecordingUserInterface ui;
        TProfileMapDialog profile(ui);
        // The track dialog is given the profile-map dialog that its manual-settings button opens.
        TTrackPropertyDialog dialog(ui, profile);
        TTrack track;
        track.Name = "walk";
        track.Opacity = 0.7;
        track.HiddenRadius = 350.5;  // half to even: 350
        // Twelve points one second apart (i/86400 of a day), so the count label reads "12".
        for (int i = 0; i < 12; ++i)
            track.Points.emplace_back(35.0 + 0.001 * i, 139.0, 0.0, 42000.0 + i / 86400.0);
        dialog.Begin(track, false, nullptr, {});
        dialog.show();
        QCOMPARE(dialog.OpacityBox->value(), 70);
        tb::test::Snapshot(dialog, QStringLiteral("track"));
        QCOMPARE(dialog.HiddenRadiusBox->value(), 350);
        QCOMPARE(dialog.CountLabel->text(), QStringLiteral("12"));
        QCOMPARE(dialog.TargetPointsBox->minimum(), 2);
        QCOMPARE(dialog.TargetPointsBox->maximum(), 20000);
        QCOMPARE(dialog.TargetPointsBox->singleStep(), 10);
        QCOMPARE(dialog.HiddenRadiusBox->maximum(), 50000);

        // An emptied box is reported and nothing is stored.
        dialog.NameBox->setText(QStringLiteral("changed"));
        // TypeIntoSpin leaves the spin box empty. OK then reports the number-format message, keeps
        // the dialog open and stores nothing, not even the name changed just before.
        tb::test::TypeIntoSpin(dialog.TargetPointsBox, QString());
        Click(dialog.OKButton);
        QCOMPARE(ui.LastError(), std::string("数値の形式が正しくありません。"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(track.Name, std::string("walk"));

        // With a valid value, the second OK stores every field at once, including those set before
        // the refused attempt.
        dialog.TargetPointsBox->setValue(500);
        dialog.HideInitialBox->setChecked(true);
        Click(dialog.OKButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(track.Opacity, 0.7);
        QCOMPARE(track.Name, std::string("changed"));
        QCOMPARE(track.TargetPoints, 500);
        QCOMPARE(track.HiddenRadius, 350.0);
        QVERIFY(track.HideInitial);
    }

    // "手動設定..." is open only without "自動設定"; its OK edits the working
    // copy, which the track takes only with the track dialog's OK.
    void trackManualProfileSettings() {
        RecordingUserInterface ui;
        TProfileMapDialog profile(ui);
        TTrackPropertyDialog dialog(ui, profile);
        TTrack track;
        track.ProfileMapStyle.AutoSetting = true;
        track.ProfileMapStyle.Width = 960;
        dialog.Begin(track, false, nullptr, {});
        dialog.show();
        // While the track's AutoSetting is true, the manual button starts disabled. Unchecking the
        // auto box enables it at once, without OK.
        QVERIFY(!dialog.ProfMapSettingButton->isEnabled());
        dialog.ProfMapAutoBox->setChecked(false);
        QVERIFY(dialog.ProfMapSettingButton->isEnabled());

        // WhenModal is set before the click, because the click opens the profile dialog modally
        // and does not return until the callback closes it.
        tb::test::WhenModal<TProfileMapDialog>([](TProfileMapDialog& d) {
            d.WidthBox->setValue(640);
            Click(d.OKButton);
        });
        // The profile dialog's OK changes only the track dialog's working copy, to 640; the track
        // still has 960.
        Click(dialog.ProfMapSettingButton);
        QCOMPARE(dialog.WorkingProfile().Width, 640);
        QCOMPARE(track.ProfileMapStyle.Width, 960);
        tb::test::WhenModal<TProfileMapDialog>([](TProfileMapDialog& d) {
            d.WidthBox->setValue(320);
            Click(d.CancelButton);
        });
        // Cancel discards the 320, so the working copy stays at 640.
        Click(dialog.ProfMapSettingButton);
        QCOMPARE(dialog.WorkingProfile().Width, 640);
        // The track's OK copies the working profile and the unchecked auto box into the track.
        Click(dialog.OKButton);
        QCOMPARE(track.ProfileMapStyle.Width, 640);
        QVERIFY(!track.ProfileMapStyle.AutoSetting);
    }

    // A group track with one point still shows "0" in a disabled count label. Name and keywords
    // are disabled, and opacity stays editable.
    void trackGroupMode() {
        RecordingUserInterface ui;
        TProfileMapDialog profile(ui);
        TTrackPropertyDialog dialog(ui, profile);
        TTrack group;
        group.Points.emplace_back();
        dialog.Begin(group, true, nullptr, {});
        dialog.show();
        tb::test::Snapshot(dialog, QStringLiteral("track_group"));
        QCOMPARE(dialog.CountLabel->text(), QStringLiteral("0"));
        QVERIFY(!dialog.NameBox->isEnabled());
        QVERIFY(!dialog.KeywordBox->isEnabled());
        QVERIFY(!dialog.CountLabel->isEnabled());
        QVERIFY(dialog.OpacityBox->isEnabled());
        // Several tracks have no one profile to preview.
        dialog.ProfMapAutoBox->setChecked(false);
        // In group mode, the profile dialog opened from the track dialog has its preview button
        // disabled.
        tb::test::WhenModal<TProfileMapDialog>([](TProfileMapDialog& d) {
            QVERIFY(!d.PreviewButton->isEnabled());
            Click(d.CancelButton);
        });
        Click(dialog.ProfMapSettingButton);
    }
};

// Creates the test object and hands ownership to the caller.
std::unique_ptr<QObject> MakePropertyDialogsTest() {
    return std::make_unique<PropertyDialogsTest>();
}

#include "property_dialogs_test.moc"
