/*
 * Downloads map tiles over HTTP with libcurl and keeps them in a disk cache, laid out by host,
 * port and request path. TileFetcher::Get first tries a fresh cached tile, then a fresh marker
 * saying the tile is missing, and only then downloads. When a download fails it falls back to a
 * stale cached copy, and after enough failures in a row it stops downloading for good. Download
 * follows redirects itself, and only within the same scheme, host and port; it caps the size and
 * duration of every transfer and reads Cache-Control to decide how long Store keeps the result.
 * Each cache file's modification time is set to the moment it goes stale, and FreshFile compares
 * that time with the clock.
 */
#include "tiles/tile_fetch.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/i18n.h"

namespace tb {
namespace {

// libcurl needs one global init before handles are used; call_once runs it once, even when several
// threads call this.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One path component of the cache: letters, digits and ". _ -" only, never
// "." or ".." (a template must not write outside the cache).
std::string SafeComponent(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '-';
        out += plain ? c : '_';
    }
    // Examples: "a b" becomes a_b, ".." becomes _.., and an empty part becomes _.
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

// Lowers ASCII letters only, which is enough for header names, schemes and hosts.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Shared by the body and header callbacks of one transfer. maxAge stays −1 when no max-age was
// seen.
struct Body {
    std::string bytes;
    std::size_t limit = 0;
    bool tooLarge = false;
    std::int64_t maxAge = -1;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    // Returning fewer bytes than offered makes libcurl abort with a write error; tooLarge tells
    // this case apart from other errors.
    if (body->bytes.size() + n > body->limit) {
        body->tooLarge = true;
        return 0;  // ends the transfer
    }
    body->bytes.append(data, n);
    return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    const std::string line = Lower(std::string(data, n));
    // The line is already lowered, so the match ignores case. "Cache-Control: public,
    // max-age=3600" gives 3600, and a number strtoll cannot read gives 0.
    if (line.rfind("cache-control:", 0) == 0) {
        const auto at = line.find("max-age=");
        if (at != std::string::npos) {
            const long long age = std::strtoll(line.c_str() + at + 8, nullptr, 10);
            if (age >= 0) body->maxAge = age;
        }
        // no-store or no-cache overrides any max-age on the same line, and the 0 later stops Store
        // from keeping the response.
        if (line.find("no-store") != std::string::npos || line.find("no-cache") != std::string::npos)
            body->maxAge = 0;
    }
    return n;
}

// A missing file is never fresh. With defaultLifetimeSeconds 0, any existing file is fresh,
// because its time is then never moved forward.
bool FreshFile(const std::string& path, const TileFetchOptions& options) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // The file's time is when it goes stale (see Store).
    return options.defaultLifetimeSeconds == 0 || st.st_mtime > std::time(nullptr);
}

}  // namespace

std::string TrailBookCacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // XDG_CACHE_HOME is used only when it is an absolute path; otherwise the cache goes under
    // HOME, or under /tmp when HOME is unset or empty.
    if (xdg && *xdg == '/') return std::string(xdg) + "/trailbook";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.cache/trailbook";
}

bool SplitHttpAddress(const std::string& url, std::string& scheme, std::string& host, std::string& port) {
    GlobalInit();
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    // libcurl's own parser splits the address, so later comparisons use the parts libcurl would
    // connect to.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* part = nullptr;
    auto take = [&](CURLUPart which, std::string& out, unsigned flags) {
        if (curl_url_get(handle.get(), which, &part, flags) != CURLUE_OK) return false;
        out = part;
        curl_free(part);
        return true;
    };
    if (!take(CURLUPART_SCHEME, scheme, 0) || !take(CURLUPART_HOST, host, 0) ||
        !take(CURLUPART_PORT, port, CURLU_DEFAULT_PORT))
        return false;
    scheme = Lower(scheme);
    host = Lower(host);
    // The parts are filled in even when another scheme makes this return false.
    return scheme == "http" || scheme == "https";
}

TileFetcher::TileFetcher(TileFetchOptions options) : options_(std::move(options)) {
    // The address with the placeholders filled, so that the library can parse it.
    const std::string sample = FillTileTemplate(options_.urlTemplate, TileKey{0, 0, 0});
    // A template that is not an http or https address leaves host_ empty, which makes Valid fail
    // and turns the cache off.
    if (!SplitHttpAddress(sample, scheme_, host_, port_)) host_.clear();
    if (!options_.cacheFolder.empty() && !host_.empty())
        cacheRoot_ = options_.cacheFolder + "/" + SafeComponent(host_ + "_" + port_);
}

bool TileFetcher::Valid(std::string* error) const {
    const std::string& t = options_.urlTemplate;
    const bool placeholders = t.find("{z}") != std::string::npos && t.find("{x}") != std::string::npos &&
                              t.find("{y}") != std::string::npos;
    // Placeholders in the host would send each tile to another host.
    const auto hostStart = t.find("://");
    const auto pathStart = hostStart == std::string::npos ? std::string::npos : t.find('/', hostStart + 3);
    const bool fixedHost = pathStart != std::string::npos && t.find('{') > pathStart;
    if (host_.empty() || !placeholders || !fixedHost) {
        if (error)
            *error = Tr("タイルのURLテンプレートが正しくありません（http:// または https:// で始まり {z} {x} {y} を含むこと）: ") + t;
        return false;
    }
    return true;
}

std::string TileFetcher::CachePath(const TileKey& tile) const {
    if (cacheRoot_.empty()) return {};
    std::string url = FillTileTemplate(options_.urlTemplate, tile);
    // The path after the host, one safe component per "/".
    auto start = url.find("://");
    start = url.find('/', start == std::string::npos ? 0 : start + 3);
    std::string path = cacheRoot_;
    // An address with no path maps to one fixed file under the root.
    if (start == std::string::npos) return path + "/_";
    std::stringstream parts(url.substr(start + 1));
    std::string part;
    while (std::getline(parts, part, '/'))
        if (!part.empty()) path += "/" + SafeComponent(part);
    return path;
}

TileResult TileFetcher::GetCached(const TileKey& tile) const {
    TileResult result;
    result.status = TileStatus::Missing;
    result.fromCache = true;
    const std::string path = CachePath(tile);
    if (path.empty()) return result;
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        result.bytes = bytes.str();
        // An empty or oversized cached file is treated as missing.
        if (!result.bytes.empty() && result.bytes.size() <= options_.maxTileBytes) result.status = TileStatus::Ok;
    }
    return result;
}

TileResult TileFetcher::Get(const TileKey& tile) {
    const std::string path = CachePath(tile);
    if (!path.empty()) {
        // A stale tile is not returned here; it is kept for the fallback below.
        if (FreshFile(path, options_)) {
            TileResult cached = GetCached(tile);
            if (cached.status == TileStatus::Ok) return cached;
        }
        // A fresh marker answers Missing without a request until the marker goes stale.
        if (FreshFile(path + ".missing", options_)) {
            TileResult missing;
            missing.status = TileStatus::Missing;
            missing.fromCache = true;
            return missing;
        }
    }
    TileResult result;
    // Once offline, this fetcher never downloads again; the error carries the reason.
    if (offline_) {
        result.error = offlineReason_;
    } else {
        result = Download(tile);
        if (result.status == TileStatus::Failed) {
            // Example: with failuresBeforeOffline set to 3, the third failure in a row switches to
            // cache only.
            if (++failuresInARow_ >= options_.failuresBeforeOffline) {
                offline_ = true;
                offlineReason_ = Format(Tr("タイルサーバー {1} から続けて取得できなかったため、以降はキャッシュのタイルだけを使います。"),
                                        {host_});
            }
        } else {
            // A Missing answer also resets the count, because it is a real reply from the service.
            failuresInARow_ = 0;
        }
    }
    // A stale copy still beats nothing when the service cannot be reached.
    if (result.status == TileStatus::Failed) {
        // This fallback ignores freshness; fromCache on the result tells the caller where the tile
        // came from.
        TileResult stale = GetCached(tile);
        if (stale.status == TileStatus::Ok) return stale;
    }
    return result;
}

TileResult TileFetcher::Download(const TileKey& tile) {
    GlobalInit();
    TileResult result;
    std::string url = FillTileTemplate(options_.urlTemplate, tile);
    // The template is checked again on every download.
    if (!Valid(&result.error)) return result;
    // At most four requests are made, the first plus up to three redirects; after that the fetch
    // fails.
    for (int hop = 0; hop < 4; ++hop) {
        // Each hop uses a new handle, so no option or state carries over from the previous
        // request.
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl) {
            result.error = Tr("通信の準備ができません。");
            return result;
        }
        Body body;
        body.limit = options_.maxTileBytes;
        char curlError[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        // Only http and https are allowed. Automatic redirects are off, because they are followed
        // by hand below so that the target host can be checked.
        curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, kTileUserAgent);
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, options_.connectTimeoutSeconds);
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, options_.totalTimeoutSeconds);
        // A transfer slower than 1 byte per second for stallTimeoutSeconds is aborted as a
        // timeout.
        curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, options_.stallTimeoutSeconds);
        // Refuses a response whose declared length is too large; OnBody catches bodies that
        // declare no length.
        curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxTileBytes));
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &body);
        curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, curlError);
        // Counts every request, redirects included.
        ++requests_;
        const CURLcode code = curl_easy_perform(curl.get());
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        // Checked first, because an oversize abort also ends the transfer with an error code.
        if (body.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            result.error = Format(Tr("タイル {1} が大きすぎます（上限 {2} バイト）。"),
                                  {url, std::to_string(options_.maxTileBytes)});
            return result;
        }
        if (code == CURLE_OPERATION_TIMEDOUT) {
            result.error = Format(Tr("タイル {1} の取得が時間切れになりました。"), {url});
            return result;
        }
        if (code != CURLE_OK) {
            result.error = Format(Tr("タイル {1} を取得できません（{2}）。"),
                                  {url, curlError[0] ? std::string(curlError) : std::string(curl_easy_strerror(code))});
            return result;
        }
        // A 3xx is followed only when its target parses to the same scheme, host and port; the
        // body of the redirect is discarded.
        if (status >= 300 && status < 400) {
            char* target = nullptr;
            curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &target);
            std::string scheme, host, port;
            if (!target || !SplitHttpAddress(target, scheme, host, port) || host != host_ || port != port_ ||
                scheme != scheme_) {
                result.error = Format(Tr("タイル {1} は別のホストへ転送されたため取得しません。"), {url});
                return result;
            }
            url = target;
            continue;
        }
        // 404 and 204 mean the service has no such tile; the answer is cached as a marker under
        // the same lifetime rules as a tile.
        if (status == 404 || status == 204) {
            result.status = TileStatus::Missing;
            Store(tile, result, body.maxAge);
            return result;
        }
        if (status != 200) {
            result.error = Format(Tr("タイル {1} を取得できません（HTTP {2}）。"), {url, std::to_string(status)});
            return result;
        }
        if (body.bytes.empty()) {
            result.error = "タイル " + url + " が空です。";
            return result;
        }
        result.status = TileStatus::Ok;
        result.bytes = std::move(body.bytes);
        Store(tile, result, body.maxAge);
        return result;
    }
    result.error = "タイル " + url + " の転送が多すぎます。";
    return result;
}

void TileFetcher::Store(const TileKey& tile, const TileResult& result, std::int64_t lifetimeSeconds) const {
    const std::string tilePath = CachePath(tile);
    // A lifetime of 0 comes from no-store, no-cache or max-age=0.
    if (tilePath.empty() || lifetimeSeconds == 0) return;  // no cache, or the service forbids keeping it
    // A Missing result has no bytes, so its marker is an empty file beside where the tile would
    // go.
    const std::string path = result.status == TileStatus::Ok ? tilePath : tilePath + ".missing";
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (!WriteFileAtomically(path, result.bytes)) return;  // a cache that cannot be written is only slower
    // A tile that is now present removes any older missing marker.
    if (result.status == TileStatus::Ok) std::filesystem::remove(tilePath + ".missing", ec);
    if (options_.defaultLifetimeSeconds > 0) {
        // −1, meaning no max-age was seen, falls back to the default lifetime.
        const std::int64_t life = lifetimeSeconds > 0 ? lifetimeSeconds : options_.defaultLifetimeSeconds;
        struct utimbuf times {};
        times.actime = std::time(nullptr);
        // The modification time becomes the moment the file goes stale: written with max-age 3600,
        // the file stays fresh for one hour.
        times.modtime = static_cast<time_t>(times.actime + life);
        ::utime(path.c_str(), &times);
    }
}

}  // namespace tb
