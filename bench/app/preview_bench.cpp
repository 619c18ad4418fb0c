// Times the window's map preview of a tour with one 1,000,000-point track
// (kept whole, default page settings) as the window makes it: the page and
// its script written, then shown in the preview's browser until the track is
// drawn. A 10 ms timer on the window's event loop measures how long the
// window could not answer. Run under a display (Xvfb); a third argument
// saves a picture of the screen once the track is drawn. Not run by the tests.
//   build/bench/bench_preview build/bin [points] [screen.png]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/web/map_browser.h"
#include "model/conversions.h"
#include "platform/folders.h"
#include "platform/ui.h"
#include "publish/preview_snapshot.h"
#include "publish/web_page.h"
#include "storage/core_form.h"
#include "storage/settings.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_preview PROGRAM_FOLDER [points] [screen.png]\n");
        return 2;
    }
    const std::string bin = fs::absolute(argv[1]).string() + "/";
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const QString picture = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    tb::TourDocument document;
    tb::HubFolders folders = tb::HubFolders::FromSystem();
    folders.ProgramFolder = bin;
    folders.PreviewTemplatePath = bin + "googlemaps.tpl";
    const fs::path work = fs::temp_directory_path() / "trailbook_preview_bench";
    fs::create_directories(work);
    folders.PreviewPagePath = (work / "preview.html").string();
    tb::AppSettings settings = tb::DefaultAppSettings(folders.DocumentsFolder, folders.ProgramFolder);
    tb::TTrack& track = document.Tracks.Add();
    track.Name = "long";
    track.DoReduce = false;
    // A winding line of one fix a second.
    const tb::TDateTime start = tb::EncodeDateTime(2025, 10, 11, 6, 0, 0, 0);
    for (int i = 0; i < count; ++i)
        track.Add(tb::TTrackPoint(35.6 + i * 0.000002 + 0.002 * std::sin(i / 500.0),
                                  139.7 + 0.003 * std::sin(i / 2000.0) + i * 0.000001,
                                  500.0 + 300.0 * std::sin(i / 7000.0), start + i / 86400.0));
    tb::ComputeTrackStatistics(track, document.Preference);

    tb::app::MapBrowser browser(true);
    browser.resize(1000, 700);
    browser.show();
    auto* view = browser.findChild<QWebEngineView*>();
    {
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
    }

    // The longest the event loop went without running the 10 ms timer.
    QElapsedTimer clock;
    qint64 lastTick = 0, longestStall = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });
    clock.start();
    ticker.start();

    // As the window does it: a copy of the items, the page written on a thread of its own.
    tb::ExportItems items;
    items.tracks.push_back(&track);
    std::string page;
    {
        std::shared_ptr<tb::PreviewSnapshot> snapshot = tb::TakePreviewSnapshot(document, items, settings, folders);
        QEventLoop written;
        std::thread writer([&] {
            tb::PublishContext context{snapshot->document, snapshot->settings, snapshot->ui, snapshot->folders, false};
            page = tb::MakePreviewPage(context, snapshot->items);
            QMetaObject::invokeMethod(&written, &QEventLoop::quit, Qt::QueuedConnection);
        });
        written.exec();
        writer.join();
    }
    const qint64 writtenMs = clock.elapsed();
    browser.ShowFile(QString::fromStdString(page));

    // Drawn: the track's line is on the map and two frames have passed.
    bool drawn = false;
    QEventLoop wait;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        view->page()->runJavaScript(
            "(function () { if (window.tbDrawn) return true; if (typeof trackLines === 'undefined' || "
            "!trackLines[0] || !map || !map._loaded) return false; if (!window.tbFrames) { window.tbFrames = "
            "true; requestAnimationFrame(function () { requestAnimationFrame(function () { window.tbDrawn = "
            "true; }); }); } return false; })()",
            [&](const QVariant& v) {
                if (v.toBool() && !drawn) {
                    drawn = true;
                    wait.quit();
                }
            });
    });
    poll.start();
    QTimer::singleShot(120000, &wait, &QEventLoop::quit);
    wait.exec();
    const qint64 drawnMs = clock.elapsed();
    poll.stop();
    ticker.stop();
    std::printf("%d points: page written after %lld ms, drawn after %lld ms, longest the window did not answer: "
                "%lld ms%s\n",
                count, static_cast<long long>(writtenMs), static_cast<long long>(drawnMs),
                static_cast<long long>(longestStall), drawn ? "" : " (not drawn)");
    if (!picture.isEmpty()) {
        QEventLoop settle;
        QTimer::singleShot(1500, &settle, &QEventLoop::quit);
        settle.exec();
        QGuiApplication::primaryScreen()->grabWindow(0).save(picture);
    }
    return drawn ? 0 : 1;
}
