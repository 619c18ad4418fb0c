/*
 * Serves map tiles to the pages through a custom URL scheme. Each request is parsed as a proxied
 * tile and answered either from the open MBTiles file, synchronously under a mutex, or by a
 * two-thread pool that fetches through a disk cache and replies on the handler's thread. The
 * offline map and the profile are process-wide statics; SetOfflineMap swaps the reader and
 * refreshes a profile script that tells pages the scheme prefix and, with an offline map, its URL
 * template and maximum zoom. RegisterTileScheme must run before the web engine starts, as Qt
 * requires for custom schemes.
 */
#include "app/web/tile_scheme.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <memory>
#include <mutex>

#include "app/editor/editor_map_tiles.h"
#include "app/web/page_texts.h"
#include "tiles/mbtiles.h"
#include "tiles/tile_proxy.h"

namespace tb::app {
namespace {

// Offline map state shared between threads; every access to its fields takes mutex. format and
// maxZoom are the values used when no map or no metadata gives them.
struct OfflineMap {
    std::mutex mutex;
    std::unique_ptr<MbTilesReader> reader;
    std::string format = "png";
    int maxZoom = 18;
};

OfflineMap& Offline() {
    static OfflineMap map;
    return map;
}

// The QPointer becomes null if the profile is destroyed, and SetProfileScript then returns without
// doing anything.
QPointer<QWebEngineProfile>& Profile() {
    static QPointer<QWebEngineProfile> profile;
    return profile;
}

// Any other extension, including an empty one, is served as PNG.
QByteArray MimeType(const std::string& extension) {
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "webp") return "image/webp";
    return "image/png";
}

void Reply(QWebEngineUrlRequestJob* job, const TileResult& result, const QByteArray& mime) {
    if (result.status != TileStatus::Ok) {
        // Missing becomes UrlNotFound; every other non-Ok status becomes RequestFailed.
        job->fail(result.status == TileStatus::Missing ? QWebEngineUrlRequestJob::UrlNotFound
                                                       : QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // The buffer is parented to the job so it is deleted together with the job.
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray(result.bytes.data(), static_cast<qsizetype>(result.bytes.size())));
    job->reply(mime, buffer);
}

class TileSchemeHandler : public QWebEngineUrlSchemeHandler {
  public:
    explicit TileSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {
        // Two at a time at most: the services ask for no more from one user.
        pool_.setMaxThreadCount(2);
        cache_ = TrailBookCacheFolder() + "/tiles";
    }
    // Waiting for the pool keeps queued fetches from outliving the handler they call back into.
    ~TileSchemeHandler() override { pool_.waitForDone(); }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        // The fully encoded URL is parsed; anything not recognised as a tile fails as UrlInvalid.
        const auto tile = ParseProxiedTile(job->requestUrl().toString(QUrl::FullyEncoded).toStdString());
        if (!tile) {
            job->fail(QWebEngineUrlRequestJob::UrlInvalid);
            return;
        }
        // Offline tiles are read on this thread while holding the mutex; with no map open the
        // reply is not-found.
        if (tile->mbtiles) {
            TileResult result;
            result.status = TileStatus::Missing;
            QByteArray mime = "image/png";
            {
                OfflineMap& offline = Offline();
                std::lock_guard lock(offline.mutex);
                if (offline.reader) {
                    if (auto bytes = offline.reader->Get(tile->key)) {
                        result.status = TileStatus::Ok;
                        result.bytes = std::move(*bytes);
                    }
                    mime = MimeType(offline.format);
                }
            }
            Reply(job, result, mime);
            return;
        }
        // The job can be deleted while the fetch runs; the QPointer then becomes null and the
        // reply is skipped.
        QPointer<QWebEngineUrlRequestJob> guard(job);
        // The cache path and the tile are copied into the task so the worker reads no handler
        // members.
        const std::string cache = cache_;
        const ProxiedTile wanted = *tile;
        pool_.start([guard, wanted, cache, this] {
            const TileResult result = FetchProxiedTile(wanted, cache);
            // With this as context, invokeMethod queues the reply onto the handler's thread
            // instead of answering from the worker.
            QMetaObject::invokeMethod(this, [guard, result, extension = wanted.extension] {
                if (guard) Reply(guard, result, MimeType(extension));
            });
        });
    }

  private:
    QThreadPool pool_;
    std::string cache_;
};

// Read by the pages before their own scripts.
QString PageSettings() {
    // The MBTiles template and maximum zoom are defined only while a reader is open; the proxy
    // prefix is always defined.
    QString script = QStringLiteral("window.TB_TILE_PROXY = '%1:';").arg(QString::fromUtf8(kTileScheme));
    OfflineMap& offline = Offline();
    std::lock_guard lock(offline.mutex);
    if (offline.reader)
        script += QStringLiteral("window.TB_MBTILES = '%1:%2/{z}/{x}/{y}'; window.TB_MBTILES_MAXZOOM = %3;")
                      .arg(QString::fromUtf8(kTileScheme), QString::fromUtf8(kMbTilesHost))
                      .arg(offline.maxZoom);
    return script;
}

void UpdatePageSettings() {
    SetProfileScript(Profile(), QStringLiteral("trailbook-tiles"), PageSettings());
}

}  // namespace

void RegisterTileScheme() {
    QWebEngineUrlScheme scheme(kTileScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::CorsEnabled | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void InstallTileCache(QWebEngineProfile* profile) {
    // A handler already installed for the scheme makes a second call a no-op; the new handler is
    // parented to the profile and dies with it.
    if (!profile || profile->urlSchemeHandler(kTileScheme)) return;
    profile->installUrlSchemeHandler(kTileScheme, new TileSchemeHandler(profile));
    // Only the most recently installed profile receives later settings updates.
    Profile() = profile;
    UpdatePageSettings();
}

std::optional<std::string> OfflineMapTile(const TileKey& key) {
    OfflineMap& offline = Offline();
    std::lock_guard lock(offline.mutex);
    // nullopt both when no map is open and when the tile is absent.
    return offline.reader ? offline.reader->Get(key) : std::nullopt;
}

bool SetOfflineMap(const std::string& path, std::string* error) {
    {
        OfflineMap& offline = Offline();
        std::unique_ptr<MbTilesReader> reader;
        // An empty path closes the offline map: reader stays null and the defaults below are
        // restored.
        if (!path.empty()) {
            reader = std::make_unique<MbTilesReader>();
            // The new file is opened before the lock is taken, and a failure returns early with
            // the current map still in use.
            if (!reader->Open(path, error)) return false;
        }
        std::lock_guard lock(offline.mutex);
        offline.format = "png";
        offline.maxZoom = 18;
        if (reader) {
            const auto& meta = reader->Metadata();
            // Example: metadata maxzoom 14 sets maxZoom to 14, while 0, an unparsable value (atoi
            // gives 0) or one above kMaxTileZoom keeps 18.
            if (auto f = meta.find("format"); f != meta.end() && !f->second.empty()) offline.format = f->second;
            if (auto z = meta.find("maxzoom"); z != meta.end()) {
                const int maxZoom = std::atoi(z->second.c_str());
                if (maxZoom > 0 && maxZoom <= kMaxTileZoom) offline.maxZoom = maxZoom;
            }
        }
        // The old reader is destroyed here, still under the lock, so no request can be reading it.
        offline.reader = std::move(reader);
    }
    // The settings are refreshed after the lock is released because PageSettings takes the same
    // non-recursive mutex.
    UpdatePageSettings();
    // The editor's decoded tiles may come from the old map.
    OfflineMapChanged();
    return true;
}

}  // namespace tb::app
