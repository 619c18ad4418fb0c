#include "app/editor/editor_map_tiles.h"

#include <QCache>
#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QThreadPool>
#include <cmath>
#include <deque>
#include <mutex>
#include <numbers>
#include <unordered_set>

#include "app/editor/editor_painter.h"
#include "app/web/tile_scheme.h"
#include "tiles/mbtiles.h"
#include "tiles/tile_fetch.h"
#include "tiles/tile_proxy.h"

namespace tb::app {
namespace {

// A view needing more tiles than this is too wide to show a map usefully.
constexpr std::size_t kMaxEditorTiles = 300;
// The services ask for no more than two downloads at a time from one user.
constexpr int kMaxDownloads = 2;
// Failed requests in a row after which a service is taken as out of reach.
constexpr int kFailuresBeforeOffline = 3;

double TileLatitude(int y, int z) {
    const double n = std::numbers::pi * (1.0 - 2.0 * y / std::ldexp(1.0, z));
    return std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
}

double TileLongitude(int x, int z) { return x / std::ldexp(1.0, z) * 360.0 - 180.0; }

quint64 TileId(const TileKey& key) { return (quint64(key.z) << 56) | (quint64(key.x) << 28) | quint64(key.y); }

std::vector<std::string>& Templates() {
    static std::vector<std::string> templates;
    return templates;
}

std::string CacheFolder() { return TrailBookCacheFolder() + "/tiles"; }

// Decoded tiles, by zoom, x and y; an empty image remembers a tile not found
// (it is asked of the services until it comes or fails).
QCache<quint64, QImage>& Decoded() {
    static QCache<quint64, QImage> cache(400);
    return cache;
}

// Downloads the tiles the last paint missed, in the background: painting
// never waits for the network.
class TileLoader : public QObject {
  public:
    explicit TileLoader(QObject* parent) : QObject(parent) { pool_.setMaxThreadCount(kMaxDownloads); }
    ~TileLoader() override {
        {
            std::lock_guard lock(mutex_);
            queue_.clear();
        }
        pool_.waitForDone();
    }

    static TileLoader* Instance() {
        static QPointer<TileLoader> loader;
        if (!loader && QCoreApplication::instance()) loader = new TileLoader(QCoreApplication::instance());
        return loader;
    }

    // The tiles the view lacks; earlier wishes not among them are dropped.
    void Want(const std::vector<TileKey>& keys) {
        std::lock_guard lock(mutex_);
        queue_.clear();
        if (!AnyOnline()) return;
        for (const TileKey& key : keys) {
            const quint64 id = TileId(key);
            if (!inFlight_.contains(id) && !failed_.contains(id)) queue_.push_back(key);
        }
        while (workers_ < kMaxDownloads && workers_ < static_cast<int>(queue_.size())) {
            ++workers_;
            pool_.start([this] { Work(); });
        }
    }

    // Another list of services: what failed before may come from these.
    void Reset(std::vector<std::string> templates) {
        std::lock_guard lock(mutex_);
        queue_.clear();
        failed_.clear();
        templates_ = std::move(templates);
        failuresInARow_.assign(templates_.size(), 0);
    }

  private:
    bool AnyOnline() const {
        for (int failures : failuresInARow_)
            if (failures < kFailuresBeforeOffline) return true;
        return false;
    }

    void Work() {
        for (;;) {
            TileKey key;
            std::vector<std::string> templates;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) {
                    --workers_;
                    return;
                }
                key = queue_.front();
                queue_.pop_front();
                inFlight_.insert(TileId(key));
                for (std::size_t i = 0; i < templates_.size(); ++i)
                    templates.push_back(failuresInARow_[i] < kFailuresBeforeOffline ? templates_[i] : std::string());
            }
            auto image = std::make_shared<QImage>();
            for (std::size_t i = 0; i < templates.size() && image->isNull(); ++i) {
                if (templates[i].empty()) continue;
                // As the map pages' tiles: same cache, lifetime and host rule.
                ProxiedTile tile;
                tile.urlTemplate = templates[i];
                tile.key = key;
                const TileResult result = FetchProxiedTile(tile, CacheFolder());
                if (result.status == TileStatus::Ok)
                    image->loadFromData(reinterpret_cast<const uchar*>(result.bytes.data()),
                                        static_cast<int>(result.bytes.size()));
                if (!result.fromCache) {
                    std::lock_guard lock(mutex_);
                    if (i < failuresInARow_.size() && templates_[i] == templates[i]) {
                        if (result.status == TileStatus::Failed)
                            ++failuresInARow_[i];
                        else
                            failuresInARow_[i] = 0;
                    }
                }
            }
            QMetaObject::invokeMethod(this, [this, key, image] { Arrived(key, image); });
        }
    }

    // On the window's thread, which alone touches the decoded tiles.
    void Arrived(const TileKey& key, const std::shared_ptr<QImage>& image) {
        const quint64 id = TileId(key);
        {
            std::lock_guard lock(mutex_);
            inFlight_.erase(id);
            if (image->isNull()) {
                failed_.insert(id);
                return;
            }
        }
        Decoded().insert(id, new QImage(*image));
        emit EditorMapNotifier().TilesArrived();
    }

    QThreadPool pool_;
    std::mutex mutex_;
    std::vector<std::string> templates_ = Templates();
    std::vector<int> failuresInARow_ = std::vector<int>(templates_.size(), 0);
    std::deque<TileKey> queue_;
    std::unordered_set<quint64> inFlight_;
    std::unordered_set<quint64> failed_;  // not asked again in this run
    int workers_ = 0;
};

const QImage* TileImage(const TileKey& key, const std::string& cacheFolder) {
    const quint64 id = TileId(key);
    if (const QImage* known = Decoded().object(id)) return known;
    auto* image = new QImage;
    std::optional<std::string> bytes = OfflineMapTile(key);
    for (const std::string& urlTemplate : Templates()) {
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
    TileLoader* loader = TileLoader::Instance();
    if (tiles.size() > kMaxEditorTiles) {
        if (loader) loader->Want({});
        return;
    }
    const std::string cacheFolder = CacheFolder();
    // Faded, so that the track stays what the eye finds first.
    painter.setOpacity(0.55);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    std::vector<TileKey> missing;
    for (const TileKey& key : tiles) {
        const QImage* image = TileImage(key, cacheFolder);
        if (!image || image->isNull()) {
            missing.push_back(key);
            continue;
        }
        const EditorPixel nw = projection(TileLatitude(key.y, key.z), TileLongitude(key.x, key.z));
        const EditorPixel se = projection(TileLatitude(key.y + 1, key.z), TileLongitude(key.x + 1, key.z));
        painter.drawImage(QRect(QPoint(nw.X, nw.Y), QPoint(se.X - 1, se.Y - 1)), *image);
    }
    if (loader) loader->Want(missing);
}

}  // namespace

std::vector<std::string> DefaultEditorTileTemplates() {
    // The map pages' own services, the first the preview shows first.
    return {
        "https://tile.openstreetmap.org/{z}/{x}/{y}.png",
        "https://cyberjapandata.gsi.go.jp/xyz/std/{z}/{x}/{y}.png",
        "https://cyberjapandata.gsi.go.jp/xyz/pale/{z}/{x}/{y}.png",
    };
}

void SetEditorTileTemplates(std::vector<std::string> templates) {
    Templates() = std::move(templates);
    Decoded().clear();
    if (TileLoader* loader = TileLoader::Instance()) loader->Reset(Templates());
}

void OfflineMapChanged() { Decoded().clear(); }

void InstallEditorMapTiles() {
    SetEditorTileTemplates(DefaultEditorTileTemplates());
    EditorMapBackground() = PaintMap;
}

}  // namespace tb::app
