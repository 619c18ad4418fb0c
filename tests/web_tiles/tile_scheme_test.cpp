// The browsers' map tiles through the program's scheme: a page under the
// offscreen platform loads a cached tile and a tile of the offline map, and
// a tile of an unknown host is refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <filesystem>

#include "app/web/tile_scheme.h"
#include "recording_ui.h"
#include "terrain/elevation_png.h"
#include "test_support.h"
#include "tiles/mbtiles.h"

namespace tb {
namespace {

// Set by main before any test runs to a temporary directory that main also exports as
// XDG_CACHE_HOME, so the test writes its cached tile and offline map beneath that same directory.
test::TempDir* cacheHome = nullptr;

// Waits for the page's script to give a result.
QVariant Evaluate(QWebEnginePage& page, const QString& script) {
    QVariant value;
    QEventLoop loop;
    page.runJavaScript(script, [&](const QVariant& v) {
        value = v;
        loop.quit();
    });
    // If the script's callback never arrives, this 20-second timer ends the loop and the function
    // returns an invalid QVariant, which reads as false or an empty string.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return value;
}

std::string SmallPng(int side) {
    ElevationTile tile;
    tile.side = side;
    // The cast comes before the multiply so the product is not formed in int; side 256 gives 65536
    // heights, all 1.0.
    tile.heights.assign(static_cast<std::size_t>(side) * side, 1.0f);
    return EncodeElevationPng(tile);
}

TEST(TileScheme, CachedAndOfflineTilesLoadUnknownHostsDoNot) {
    // A tile "seen before", fresh for a week.
    const auto tilePath = cacheHome->path() / "trailbook/tiles/tile.openstreetmap.org_443/13/7270/3195.png";
    std::filesystem::create_directories(tilePath.parent_path());
    test::WriteFileBytes(tilePath.string(), SmallPng(256));
    // The write time is set 100 hours after now, which keeps the tile inside the week the comment
    // above calls fresh.
    std::filesystem::last_write_time(tilePath, std::filesystem::file_time_type::clock::now() + std::chrono::hours(100));
    // An offline map with one tile, of another size to tell it apart.
    const std::string mbtiles = cacheHome->File("area.mbtiles");
    ASSERT_EQ(test::RunCommand("sqlite3 '" + mbtiles +
                               "' \"CREATE TABLE metadata (name TEXT, value TEXT); CREATE TABLE tiles (zoom_level INTEGER, "
                               "tile_column INTEGER, tile_row INTEGER, tile_data BLOB); INSERT INTO metadata VALUES "
                               "('format', 'png');\""),
              0);
    // The 64-pixel tile's width of 64 is what the page reports for the offline image, setting it
    // apart from the cached tile's 256.
    const std::string png = SmallPng(64);
    std::string hex;
    // Each byte becomes two lowercase hex digits for the SQLite x'...' blob literal; byte 10
    // becomes "0a", and the buffer of three holds the two digits plus the terminator.
    for (unsigned char c : png) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    // Zoom 1, x 1, y 0 (XYZ) is row 1 (TMS).
    ASSERT_EQ(test::RunCommand("sqlite3 '" + mbtiles + "' \"INSERT INTO tiles VALUES (1, 1, 1, x'" + hex + "');\""), 0);
    std::string error;
    ASSERT_TRUE(app::SetOfflineMap(mbtiles, &error)) << error;
    // A path with no file behind it must be refused.
    EXPECT_FALSE(app::SetOfflineMap(cacheHome->File("none.mbtiles"), &error));

    QWebEngineProfile profile;
    app::InstallTileCache(&profile);
    // The offline map is set again after the profile has its tile handler, so it is in place
    // before the page loads.
    ASSERT_TRUE(app::SetOfflineMap(mbtiles, &error)) << error;
    QWebEnginePage page(&profile);
    // As the map preview's browser: a local page whose tiles come from elsewhere.
    page.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    QEventLoop loaded;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loaded, &QEventLoop::quit);
    // Expected widths: the cached tile 256, offline z1/x1/y0 64, absent z1/x0/y0 (no row) 0,
    // unknown host 0.
    page.setHtml(QStringLiteral(
                     "<html><body>"
                     "<img id='cached' src='tbtile:tile.openstreetmap.org/13/7270/3195.png'>"
                     "<img id='offline' src='tbtile:mbtiles/1/1/0'>"
                     "<img id='absent' src='tbtile:mbtiles/1/0/0'>"
                     "<img id='foreign' src='tbtile:evil.example.com/13/7270/3195.png'>"
                     "</body></html>"),
                 QUrl(QStringLiteral("file:///preview.html")));
    // Caps the wait for loadFinished at 30 seconds.
    QTimer::singleShot(30000, &loaded, &QEventLoop::quit);
    loaded.exec();
    // Polls up to 100 times, 100 ms apart, until every image reports complete, which also holds
    // for images that failed.
    for (int i = 0; i < 100; ++i) {
        const bool settled = Evaluate(page, QStringLiteral("Array.prototype.every.call(document.images, "
                                                           "function (i) { return i.complete; })")).toBool();
        if (settled) break;
        QEventLoop wait;
        QTimer::singleShot(100, &wait, &QEventLoop::quit);
        wait.exec();
    }
    // A missing global prints as an empty field, so the expected string would then lose its
    // tbtile: or template part.
    const QString sizes =
        Evaluate(page, QStringLiteral("['cached','offline','absent','foreign'].map(function (id) { "
                                      "return document.getElementById(id).naturalWidth; }).join(' ') + ' ' + "
                                      "(window.TB_TILE_PROXY || '') + ' ' + (window.TB_MBTILES || '')"))
            .toString();
    EXPECT_EQ(sizes.toStdString(), "256 64 0 0 tbtile: tbtile:mbtiles/{z}/{x}/{y}");
}

}  // namespace
}  // namespace tb

int main(int argc, char** argv) {
    tb::test::TempDir home;
    tb::cacheHome = &home;
    // Set before the application exists, so the cache location under the temporary directory
    // applies from the start.
    qputenv("XDG_CACHE_HOME", home.path().string().c_str());
    // Defaults are applied only when the variable is unset, so values from the environment win.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").isEmpty()) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    // Registered before QApplication is built, as is the sharing attribute on the next line.
    tb::app::RegisterTileScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
