#include "app/editor/editor_map_tiles.h"

#include <QCache>
#include <QImage>
#include <cmath>
#include <numbers>

#include "app/editor/editor_painter.h"
#include "app/web/tile_scheme.h"
#include "tiles/mbtiles.h"
#include "tiles/tile_fetch.h"

namespace tb::app {
namespace {

// The map pages' own services, the first the preview shows first.
constexpr const char* kEditorTileTemplates[] = {
    "https://tile.openstreetmap.org/{z}/{x}/{y}.png",
    "https://cyberjapandata.gsi.go.jp/xyz/std/{z}/{x}/{y}.png",
    "https://cyberjapandata.gsi.go.jp/xyz/pale/{z}/{x}/{y}.png",
};
// A view needing more tiles than this is too wide to show a map usefully.
constexpr std::size_t kMaxEditorTiles = 300;

double TileLatitude(int y, int z) {
    const double n = std::numbers::pi * (1.0 - 2.0 * y / std::ldexp(1.0, z));
    return std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
}

double TileLongitude(int x, int z) { return x / std::ldexp(1.0, z) * 360.0 - 180.0; }

// Decoded tiles, by zoom, x and y; an empty image remembers a tile not found.
QCache<quint64, QImage>& Decoded() {
    static QCache<quint64, QImage> cache(400);
    return cache;
}

const QImage* TileImage(const TileKey& key, const std::string& cacheFolder) {
    const quint64 id = (quint64(key.z) << 56) | (quint64(key.x) << 28) | quint64(key.y);
    if (const QImage* known = Decoded().object(id)) return known;
    auto* image = new QImage;
    std::optional<std::string> bytes = OfflineMapTile(key);
    for (const char* urlTemplate : kEditorTileTemplates) {
        if (bytes) break;
        TileFetchOptions options;
        options.urlTemplate = urlTemplate;
        options.cacheFolder = cacheFolder;
        TileResult cached = TileFetcher(options).GetCached(key);
        if (cached.status == TileStatus::Ok) bytes = std::move(cached.bytes);
    }
    if (bytes) image->loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()));
    Decoded().insert(id, image);
    return image;
}

void PaintMap(QPainter& painter, const EditorProjection& projection, double viewScale, int width, int height) {
    if (projection.K <= 0 || projection.KX <= 0 || viewScale <= 0) return;
    // The zoom whose pixels are as fine as the view's, or a little finer.
    const double metresPerPixel0 = 156543.034 * std::cos(projection.CentreLatitude * std::numbers::pi / 180.0);
    const int zoom = std::clamp(static_cast<int>(std::ceil(std::log2(metresPerPixel0 / viewScale))), 0, 19);
    const double north = projection.CentreLatitude + projection.CentreY / projection.K;
    const double south = projection.CentreLatitude - (height - projection.CentreY) / projection.K;
    const double west = projection.CentreLongitude - projection.CentreX / projection.KX;
    const double east = projection.CentreLongitude + (width - projection.CentreX) / projection.KX;
    const auto tiles = TilesCovering(std::max(south, -kMercatorMaxLatitude), std::max(west, -180.0),
                                     std::min(north, kMercatorMaxLatitude), std::min(east, 180.0), zoom, zoom, 0);
    if (tiles.size() > kMaxEditorTiles) return;
    const std::string cacheFolder = TrailBookCacheFolder() + "/tiles";
    // Faded, so that the track stays what the eye finds first.
    painter.setOpacity(0.55);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const TileKey& key : tiles) {
        const QImage* image = TileImage(key, cacheFolder);
        if (!image || image->isNull()) continue;
        const EditorPixel nw = projection(TileLatitude(key.y, key.z), TileLongitude(key.x, key.z));
        const EditorPixel se = projection(TileLatitude(key.y + 1, key.z), TileLongitude(key.x + 1, key.z));
        painter.drawImage(QRect(QPoint(nw.X, nw.Y), QPoint(se.X - 1, se.Y - 1)), *image);
    }
}

}  // namespace

void OfflineMapChanged() { Decoded().clear(); }

void InstallEditorMapTiles() { EditorMapBackground() = PaintMap; }

}  // namespace tb::app
