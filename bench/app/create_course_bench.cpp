// Times "データを取り込む" of "コース作成" in the window's own dialog (Qt
// WebEngine): a course drawn on the page (three waypoints, five route points
// and a track of N points, put in as the page's clicks put them) is read back
// into a tour. Run under a display (Xvfb); a third argument saves a picture
// of the screen with the course drawn. Not run by the tests.
//   build/bench/bench_create_course build/bin [points] [screen.png]
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/web/map_view_dialogs.h"
#include "app/web/web_map_host.h"
#include "platform/ui.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_create_course PROGRAM_FOLDER [points] [screen.png]\n");
        return 2;
    }
    const std::string programFolder = std::filesystem::absolute(argv[1]).string();
    const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
    const QString picture = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    tb::TourDocument document;
    tb::SilentUserInterface ui;
    tb::app::TCreateCourseDialog dialog(ui);
    dialog.resize(1280, 900);
    qint64 confirmStartMs = -1;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!dialog.PageReady()) return;
        poll.stop();
        dialog.Host().Run(QStringLiteral(
                              "map.setView([35.68, 139.76], 15, {animate: false});"
                              "[[35.684, 139.752, '駅'], [35.679, 139.768, '公園'], [35.676, 139.756, '寺']]"
                              ".forEach(function (w) { waypoints.add(w[0], w[1], w[2], true); });"
                              "for (var i = 0; i < 5; i++) route.add(35.672 + i * 0.002, 139.745 + i * 0.004, "
                              "'RPT00' + (i + 1), true);"
                              "for (var k = 0; k < %1; k++) track.add(35.686 - k * 0.012 / %1, 139.748 + 0.03 * k / %1 "
                              "+ 0.002 * Math.sin(k / %1 * 20), undefined, true);"
                              "showCounts();")
                              .arg(count)
                              .toStdString());
        if (!picture.isEmpty()) {
            QEventLoop settle;
            QTimer::singleShot(1500, &settle, &QEventLoop::quit);
            settle.exec();
            QGuiApplication::primaryScreen()->grabWindow(0).save(picture);
        }
        confirmStartMs = clock.elapsed();
        dialog.findChild<QPushButton*>(QStringLiteral("ConfirmButton"))->click();
    });
    poll.start();
    clock.start();
    const bool added = dialog.Run(programFolder, document);
    const qint64 doneMs = clock.elapsed();
    std::printf("%d track points drawn: taken in %lld ms (%d waypoints, %d routes, %zu tracks of %zu points)\n",
                count, static_cast<long long>(doneMs - confirmStartMs), document.Waypoints.Count(),
                document.Routes.Count(), document.Tracks.Count(),
                document.Tracks.Count() ? document.Tracks[0].Count() : std::size_t{0});
    return added ? 0 : 1;
}
