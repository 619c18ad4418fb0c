// The profile-map, preferences and noise-filter dialogs.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "app/dialogs/dialog_support.h"
#include "app/dialogs/noise_filter_dialog.h"
#include "app/dialogs/preference_dialog.h"
#include "app/dialogs/profile_map_dialog.h"
#include "dialog_test_support.h"
#include "model/track.h"
#include "model/waypoint.h"
#include "recording_ui.h"

using namespace tb;
using namespace tb::app;
using tb::test::Click;
using tb::test::RecordingUserInterface;

namespace {

// Builds a steady climb: each point is 0.001° further north, 5 m higher and 10 s later than the
// last, starting at day value 42000.0. Climb(50) rises from 100 m to 100 + 5·49 = 345 m.
TTrack Climb(int points) {
    TTrack track;
    for (int i = 0; i < points; ++i)
        track.Points.emplace_back(35.0 + 0.001 * i, 139.0, 100.0 + 5 * i, 42000.0 + i * 10 / 86400.0);
    return track;
}

}  // namespace

// Each private slot runs as one Qt test. A test calls Begin with a style, preference or track
// list, sets widgets by hand and presses OK or Yes. It then compares the message
// RecordingUserInterface recorded with what was stored.
class SettingsDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    // A minimum of 300 is not below the style's right range of 300, and -1 is below zero; both are
    // refused, while 150 passes. A top of 0 is refused as equal to the bottom, as the row name
    // says. Steps of 0.009 for distance and 0.9 for altitude are too small. A smoothing interval
    // of 0 passes though -1 does not.
    void profileRangeAndStepChecks_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("minimum above maximum") << "XminBox"
                                               << "300"
                                               << "距離上限・下限の指定が正しくありません。";
        QTest::newRow("minimum negative") << "XminBox"
                                          << "-1"
                                          << "距離上限・下限の指定が正しくありません。";
        QTest::newRow("minimum accepted") << "XminBox"
                                          << "150"
                                          << "";
        QTest::newRow("altitude equal") << "YmaxBox"
                                        << "0"
                                        << "高度上限・下限の指定が正しくありません。";
        QTest::newRow("distance step") << "DivXBox"
                                       << "0.009"
                                       << "距離間隔の値が小さすぎます。";
        QTest::newRow("altitude step") << "DivYBox"
                                       << "0.9"
                                       << "高度間隔の値が小さすぎます。";
        QTest::newRow("interval negative") << "IntervalBox"
                                           << "-1"
                                           << "スムージング間隔は正でなければなりません。";
        QTest::newRow("interval zero") << "IntervalBox"
                                       << "0"
                                       << "";
        QTest::newRow("not a number") << "YminBox"
                                      << "abc"
                                      << "数値の形式が正しくありません。";
    }
    // The fields are checked even while "自動設定" disables them.
    void profileRangeAndStepChecks() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, error);
        RecordingUserInterface ui;
        TProfileMapDialog dialog(ui);
        ProfileMapStyle style;
        // This right range of 300 is the maximum that the XminBox rows are checked against.
        style.RangeRight = 300;
        style.AutoFit = true;
        style.AutoDivision = true;
        dialog.Begin(style, nullptr, nullptr, {});
        dialog.show();
        QVERIFY(!dialog.XminBox->isEnabled());
        QVERIFY(!dialog.DivXBox->isEnabled());
        dialog.findChild<QLineEdit*>(field)->setText(text);
        Click(dialog.OKButton);
        // An empty error column means the row's value must be accepted with no message.
        if (error.isEmpty()) {
            QVERIFY(ui.messages.empty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(QString::fromStdString(ui.LastError()), error);
            QVERIFY(dialog.isVisible());
            // After a refused OK, RangeLeft is still 0.0 and Interval still 100.0, as the fresh
            // style held them.
            QCOMPARE(style.RangeLeft, 0.0);
            QCOMPARE(style.Interval, 100.0);
        }
    }

    // Given a track and a waypoint list, Begin shows a distance maximum of "100.0" and an altitude
    // maximum of "1000". Unchecking AutoFit enables the range boxes. OK stores width, altitude
    // range, AutoFit and line colour.
    void profileStoresAndPreviews() {
        RecordingUserInterface ui;
        TProfileMapDialog dialog(ui);
        ProfileMapStyle style;
        TTrack track = Climb(50);
        TWaypointList waypoints(true);
        dialog.Begin(style, &track, &waypoints, {});
        dialog.show();
        tb::test::Snapshot(dialog, QStringLiteral("profile_map"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("高低図（プロフィールマップ）の設定"));
        QCOMPARE(dialog.XmaxBox->text(), QStringLiteral("100.0"));
        QCOMPARE(dialog.YmaxBox->text(), QStringLiteral("1000"));
        QCOMPARE(dialog.WidthBox->singleStep(), 10);
        QCOMPARE(dialog.LineWidthBox->maximum(), 20);
        dialog.AutoFitBox->setChecked(false);
        QVERIFY(dialog.XminBox->isEnabled());
        dialog.WidthBox->setValue(400);
        dialog.HeightBox->setValue(200);
        dialog.YminBox->setText(QStringLiteral("50"));
        dialog.YmaxBox->setText(QStringLiteral("450"));
        dialog.LineColorBox->SetColor(0x0000FF);
        // The preview draws from the unsaved boxes, since style is still untouched. Its image is
        // 400 by 200, the sizes typed into the width and height boxes.
        Click(dialog.PreviewButton);
        QVERIFY(ui.messages.empty());
        QVERIFY(dialog.PreviewShown());
        tb::test::Snapshot(dialog, QStringLiteral("profile_map_preview"));
        QCOMPARE(dialog.PreviewImage->pixmap().size(), QSize(400, 200));
        Click(dialog.OKButton);
        QCOMPARE(style.Width, 400);
        QCOMPARE(style.RangeBottom, 50.0);
        QCOMPARE(style.RangeTop, 450.0);
        QVERIFY(!style.AutoFit);
        QCOMPARE(style.LineColor, 0x0000FF);
    }

    // Text and negative numbers get separate messages. An empty averaging-interval box counts as a
    // format error, not as zero.
    void preferenceChecks_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("speed text") << "LowLimitSpeedBox"
                                    << "abc"
                                    << "数値の形式が正しくありません。";
        QTest::newRow("speed negative") << "LowLimitSpeedBox"
                                        << "-1"
                                        << "速度は正でなければなりません。";
        QTest::newRow("interval") << "AveragingIntervalBox"
                                  << "-0.5"
                                  << "高度平均化間隔は正でなければなりません。";
        QTest::newRow("interval text") << "AveragingIntervalBox"
                                       << ""
                                       << "数値の形式が正しくありません。";
        QTest::newRow("aspect") << "ProfileMapAspectBox"
                                << "-0.1"
                                << "縦横比は正でなければなりません。";
    }
    void preferenceChecks() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, error);
        RecordingUserInterface ui;
        TPreferenceDialog dialog(ui);
        TPreference preference;
        dialog.Begin(preference);
        dialog.show();
        dialog.findChild<QLineEdit*>(field)->setText(text);
        Click(dialog.OKButton);
        QCOMPARE(QString::fromStdString(ui.LastError()), error);
        QVERIFY(dialog.isVisible());
        // Result() still equals the preference given to Begin, so a refused OK takes nothing from
        // the boxes.
        QCOMPARE(dialog.Result(), preference);
    }

    // A zone of -3.5 h shows as hour "-4" and minutes "30", since -4 + 0.5 = -3.5. Zero passes in
    // the three boxes whose messages ask for positive values. Hour index 18 (+5) with minute index
    // 3 (45) gives 5 + 45/60 = 5.75.
    void preferenceZeroPassesAndZoneItems() {
        RecordingUserInterface ui;
        TPreferenceDialog dialog(ui);
        TPreference preference;
        preference.TimeZone = -3.5;
        dialog.Begin(preference);
        dialog.show();
        QCOMPARE(dialog.TimeZoneHourBox->currentText(), QStringLiteral("-4"));
        tb::test::Snapshot(dialog, QStringLiteral("preference"));
        QCOMPARE(dialog.TimeZoneMinBox->currentText(), QStringLiteral("30"));
        QCOMPARE(dialog.TimeZoneHourBox->count(), 27);
        QCOMPARE(dialog.MinStopTimeBox->maximum(), 86400);
        QCOMPARE(dialog.TimeLineHeightBox->minimum(), 200);
        QCOMPARE(dialog.TimeLineHeightBox->singleStep(), 10);
        for (QLineEdit* box :
             {dialog.LowLimitSpeedBox, dialog.AveragingIntervalBox, dialog.ProfileMapAspectBox})
            box->setText(QStringLiteral("0"));
        dialog.TimeZoneHourBox->setCurrentIndex(18);  // +5
        dialog.TimeZoneMinBox->setCurrentIndex(3);    // 45
        dialog.UseCameraTimeBox->setChecked(true);
        dialog.JpegScaleBar->setValue(3);
        Click(dialog.OKButton);
        QVERIFY(ui.messages.empty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Result().TimeZone, 5.75);
        QCOMPARE(dialog.Result().LowLimitSpeed, 0.0);
        QVERIFY(dialog.Result().UseCameraTime);
        QCOMPARE(dialog.Result().JpegScale, 3);
    }

    // "デフォルト" fills the boxes, both checks cleared; Cancel stores nothing.
    void preferenceDefaults() {
        RecordingUserInterface ui;
        TPreferenceDialog dialog(ui);
        // Every value set here differs from the defaults checked after the button, so each
        // comparison shows that the button acted.
        TPreference preference;
        preference.TimeZone = -3.5;
        preference.LowLimitSpeed = 4.5;
        preference.MinStopTime = 90;
        preference.UseCameraTime = true;
        preference.EnableGeoTag = true;
        preference.JpegScale = 3;
        dialog.Begin(preference);
        dialog.show();
        Click(dialog.SetDefaultButton);
        QCOMPARE(dialog.TimeZoneHourBox->currentText(), QStringLiteral("+9"));
        QCOMPARE(dialog.TimeZoneMinBox->currentText(), QStringLiteral("00"));
        QCOMPARE(dialog.LowLimitSpeedBox->text(), QStringLiteral("1"));
        QCOMPARE(dialog.AveragingIntervalBox->text(), QStringLiteral("200"));
        QCOMPARE(dialog.ProfileMapAspectBox->text(), QStringLiteral("0.4"));
        QCOMPARE(dialog.MinStopTimeBox->value(), 30);
        QCOMPARE(dialog.TimeLineHeightBox->value(), 320);
        QCOMPARE(dialog.JpegScaleBar->value(), 1);
        QVERIFY(!dialog.UseCameraTimeBox->isChecked());
        QVERIFY(!dialog.EnableGeoTagBox->isChecked());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.Result(), preference);
    }

    // Climb(60) moves 0.001° of latitude every 10 s. Point 30 is pushed 0.05° north, fifty normal
    // steps, so the speeds into and out of it jump. The maximum-speed box starts at "60" and the
    // velocity filter starts unchecked.
    void noiseFilterBadSpeedKeepsTracks() {
        RecordingUserInterface ui;
        TNoiseFilterDialog dialog(ui);
        TTrack track = Climb(60);
        track.Points[30].Latitude += 0.05;  // a 5 km spike
        dialog.Begin({&track}, {});
        dialog.show();
        tb::test::Snapshot(dialog, QStringLiteral("noise_filter"));
        QCOMPARE(dialog.MaxSpeedBox->text(), QStringLiteral("60"));
        QVERIFY(!dialog.ApplyVelocityFilterBox->isChecked());
        dialog.MaxSpeedBox->setText(QStringLiteral("fast"));
        // A speed that does not parse is reported, the dialog stays open and all 60 points remain.
        Click(dialog.YesButton);
        QCOMPARE(ui.LastError(), std::string("数値の形式が正しくありません。"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(track.Count(), std::size_t(60));

        dialog.MaxSpeedBox->setText(QStringLiteral("60"));
        // With "60", only the spike goes: 59 points remain, and index 30 now holds the former
        // point 31 at latitude 35.031.
        Click(dialog.YesButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(track.Count(), std::size_t(59));
        QCOMPARE(track.Points[30].Latitude, 35.0 + 0.001 * 31);
    }
};

// Creates the test object and hands ownership to the caller.
std::unique_ptr<QObject> MakeSettingsDialogsTest() {
    return std::make_unique<SettingsDialogsTest>();
}

#include "settings_dialogs_test.moc"
