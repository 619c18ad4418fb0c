// Times "地図上で修正" in the window's own dialog (Qt WebEngine) on a long
// track: from the question until the track is on the map and painted, then
// "編集確定" until the dialog has closed with the positions read back. Run
// under a display (Xvfb); a third argument saves a picture of the screen
// once the track is drawn. Not run by the tests.
//   build/bench/bench_map_view_dialog build/bin [points] [screen.png]
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/web/map_view_dialogs.h"
#include "app/web/web_map_host.h"
#include "model/conversions.h"
#include "platform/ui.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_map_view_dialog PROGRAM_FOLDER [points] [screen.png]\n");
        return 2;
    }
    const std::string programFolder = std::filesystem::absolute(argv[1]).string();
    const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
    const QString picture = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    // A winding walk of one fix a second, about 3 m apart.
    tb::TTrack track;
    const tb::TDateTime start = tb::ParseDateTimeText("2015/03/01", "09:00:00");
    for (int k = 0; k < count; ++k)
        track.Points.emplace_back(35.6 + k * 0.00002 + 0.002 * std::sin(k / 500.0),
                                  139.7 + 0.003 * std::sin(k / 2000.0) + k * 0.00001, 500.0,
                                  tb::IncDays(start, k / static_cast<double>(tb::kSecondsPerDay)));
    tb::EditTargets targets;
    targets.Track = &track;
    const tb::TBoundingBox bounds = tb::InitialBounds(tb::EditMode::Track, targets);

    tb::SilentUserInterface ui;
    tb::app::TEditOnMapDialog dialog(ui);
    dialog.resize(1280, 900);
    QElapsedTimer clock;
    qint64 readyMs = -1, paintedMs = -1, confirmStartMs = -1;
    bool painted = false;

    // Polls: the page filled (PageReady), then two frames painted, then confirm.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (readyMs < 0) {
            if (!dialog.PageReady()) return;
            readyMs = clock.elapsed();
            dialog.Host().Run(
                "window.tbPainted = false; requestAnimationFrame(function () { requestAnimationFrame(function () "
                "{ window.tbPainted = true; }); });");
            return;
        }
        if (!painted) {
            poll.stop();
            painted = dialog.Host().Evaluate(QStringLiteral("window.tbPainted === true")).toBool();
            if (painted) {
                paintedMs = clock.elapsed();
                if (!picture.isEmpty()) {
                    auto shoot = [&](const QString& file) {
                        QEventLoop settle;  // tiles (none resolve offline) and the window frame
                        QTimer::singleShot(1500, &settle, &QEventLoop::quit);
                        settle.exec();
                        QGuiApplication::primaryScreen()->grabWindow(0).save(file);
                    };
                    shoot(picture);
                    // Close up on the middle of the track, where single points show.
                    dialog.Host().Run(
                        "map.setView(track.points[Math.floor(track.count() / 2)].latlng, 17, {animate: false});");
                    shoot(QString(picture).replace(QStringLiteral(".png"), QStringLiteral("_close.png")));
                }
                confirmStartMs = clock.elapsed();
                dialog.findChild<QPushButton*>(QStringLiteral("ConfirmButton"))->click();
                return;
            }
            poll.start();
        }
    });
    poll.start();
    clock.start();
    const bool changed =
        dialog.Run(programFolder, tb::EditMode::Track, targets, bounds, tb::TPreference());
    const qint64 doneMs = clock.elapsed();
    std::printf("%d points: filled after %lld ms, painted after %lld ms, confirmed in %lld ms (%s)\n", count,
                static_cast<long long>(readyMs), static_cast<long long>(paintedMs),
                static_cast<long long>(doneMs - confirmStartMs), changed ? "accepted" : "not accepted");
    return changed && paintedMs >= 0 ? 0 : 1;
}
