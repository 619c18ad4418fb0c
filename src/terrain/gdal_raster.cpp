/*
 * Reads heights from band 1 of any raster GDAL can open. Open must succeed before Lookup reads
 * anything. It keeps the dataset, the inverse geotransform, the raster size, the no-data value,
 * the scale and offset, and a transformation from WGS84 longitude/latitude when the raster's
 * system differs. Lookup converts the positions still lacking a height into sample coordinates. It
 * then reads one window covering them all, or, if that window exceeds kMaxWindowSamples, each
 * point's 2 × 2 samples, and interpolates with Bilinear.
 */
#include "terrain/gdal_raster.h"

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include "platform/i18n.h"

namespace tb {
namespace {

void RegisterDrivers() {
    static std::once_flag once;
    // call_once runs driver registration once per process, even with several threads calling it.
    std::call_once(once, [] { GDALAllRegister(); });
}

// Keeps GDAL's own messages off the terminal; the last one is read instead.
struct QuietErrors {
    // Clearing the last error means CPLGetLastErrorMsg reports only what happened in this scope.
    // The destructor pops the handler on every return path.
    QuietErrors() {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~QuietErrors() { CPLPopErrorHandler(); }
};

// Rasters larger than this are read around each point instead of as one window.
constexpr double kMaxWindowSamples = 64.0 * 1024 * 1024;

}  // namespace

GdalRasterSource::GdalRasterSource(std::string path) : path_(std::move(path)) {}

GdalRasterSource::~GdalRasterSource() {
    if (transform_) OCTDestroyCoordinateTransformation(static_cast<OGRCoordinateTransformationH>(transform_));
    if (dataset_) GDALClose(static_cast<GDALDatasetH>(dataset_));
}

bool GdalRasterSource::Open(std::string* error) {
    RegisterDrivers();
    QuietErrors quiet;
    // The message is the path and the reason, plus GDAL's last message when there is one. dataset_
    // may already be open and is closed by the destructor.
    auto fail = [&](const std::string& why) {
        const std::string gdal = CPLGetLastErrorMsg();
        if (error) *error = path_ + ": " + why + (gdal.empty() ? "" : Format(Tr("（{1}）"), {gdal}));
        return false;
    };
    dataset_ = GDALOpenEx(path_.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!dataset_) return fail(Tr("標高データとして開けません。"));
    auto* dataset = static_cast<GDALDatasetH>(dataset_);
    if (GDALGetRasterCount(dataset) < 1) return fail(Tr("標高データのバンドがありません。"));
    double forward[6];
    // Without a geotransform, or with one that cannot be inverted, positions cannot be mapped to
    // samples.
    if (GDALGetGeoTransform(dataset, forward) != CE_None || !GDALInvGeoTransform(forward, inverse_))
        return fail(Tr("標高データに位置の情報がありません。"));
    width_ = GDALGetRasterXSize(dataset);
    height_ = GDALGetRasterYSize(dataset);
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    int has = 0;
    noData_ = GDALGetRasterNoDataValue(band, &has);
    hasNoData_ = has != 0;
    int hasScale = 0, hasOffset = 0;
    const double scale = GDALGetRasterScale(band, &hasScale), offset = GDALGetRasterOffset(band, &hasOffset);
    // A missing or zero scale leaves scale_ as it was, so a zero factor cannot flatten every
    // height.
    if (hasScale && scale != 0.0) scale_ = scale;
    if (hasOffset) offset_ = offset;
    OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset);
    if (srs) {
        OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
        OSRSetWellKnownGeogCS(wgs84, "WGS84");
        // Traditional GIS order makes both systems take x as longitude and y as latitude, matching
        // the xs and ys in Lookup.
        OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
        OGRSpatialReferenceH target = OSRClone(srs);
        OSRSetAxisMappingStrategy(target, OAMS_TRADITIONAL_GIS_ORDER);
        // A raster in plain degrees needs no transformation.
        if (!(OSRIsGeographic(target) && OSRIsSame(target, wgs84)))
            transform_ = OCTNewCoordinateTransformation(wgs84, target);
        OSRDestroySpatialReference(target);
        OSRDestroySpatialReference(wgs84);
        // Failure is reported only for a non-geographic raster. A geographic one without a
        // transformation is read with the positions' degrees directly.
        if (!transform_ && !OSRIsGeographic(srs)) return fail(Tr("標高データの座標系に変換できません。"));
    }
    return true;
}

void GdalRasterSource::Lookup(const std::vector<GeoPosition>& positions, std::vector<double>& heights) {
    if (!dataset_) return;
    QuietErrors quiet;
    // Sample coordinates (centres on whole numbers) of the points still without height.
    std::vector<std::size_t> wanted;
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (!std::isnan(heights[i])) continue;
        wanted.push_back(i);
        xs.push_back(positions[i].longitude);
        ys.push_back(positions[i].latitude);
    }
    if (wanted.empty()) return;
    // Per point, set to 0 by the transformation or the bounds test below; without a transformation
    // all start valid.
    std::vector<int> ok(wanted.size(), 1);
    if (transform_)
        OCTTransformEx(static_cast<OGRCoordinateTransformationH>(transform_), static_cast<int>(xs.size()), xs.data(),
                       ys.data(), nullptr, ok.data());
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        const double gx = xs[k], gy = ys[k];
        // The inverse geotransform gives coordinates from pixel edges; subtracting 0.5 puts sample
        // centres on whole numbers. Example: the centre of the top-left pixel maps to 0.5, which
        // becomes 0.
        xs[k] = inverse_[0] + gx * inverse_[1] + gy * inverse_[2] - 0.5;
        ys[k] = inverse_[3] + gx * inverse_[4] + gy * inverse_[5] - 0.5;
        // Points within one sample outside the edge are kept, because some of their four samples
        // may still lie inside.
        if (!ok[k] || !std::isfinite(xs[k]) || !std::isfinite(ys[k]) || xs[k] < -1 || ys[k] < -1 ||
            xs[k] > width_ || ys[k] > height_) {
            ok[k] = 0;
            continue;
        }
        minX = std::min(minX, xs[k]);
        maxX = std::max(maxX, xs[k]);
        minY = std::min(minY, ys[k]);
        maxY = std::max(maxY, ys[k]);
    }
    // No point survived, so minX is still 1e300.
    if (minX > maxX) return;
    GDALRasterBandH band = GDALGetRasterBand(static_cast<GDALDatasetH>(dataset_), 1);
    // The window spans floor(min) to floor(max)+1, clipped to the raster. Example: xs from 3.2 to
    // 7.9 gives columns 3 to 8, so w = 6.
    const long x0 = std::max(0L, static_cast<long>(std::floor(minX))), y0 = std::max(0L, static_cast<long>(std::floor(minY)));
    const long x1 = std::min(long(width_) - 1, static_cast<long>(std::floor(maxX)) + 1);
    const long y1 = std::min(long(height_) - 1, static_cast<long>(std::floor(maxY)) + 1);
    const long w = x1 - x0 + 1, h = y1 - y0 + 1;
    // Both the no-data value and NaN become kNoHeight; other raw values are scaled and offset into
    // metres.
    auto value = [this](double v) { return (hasNoData_ && v == noData_) || std::isnan(v) ? kNoHeight : v * scale_ + offset_; };
    if (double(w) * double(h) <= kMaxWindowSamples) {
        std::vector<double> window(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        // A failed read records one problem and leaves every height NaN.
        if (GDALRasterIO(band, GF_Read, int(x0), int(y0), int(w), int(h), window.data(), int(w), int(h), GDT_Float64, 0,
                         0) != CE_None) {
            Problem(Format(Tr("{1}: 標高データを読めません（{2}）。"), {path_, CPLGetLastErrorMsg()}));
            return;
        }
        auto sample = [&](long c, long r) -> double {
            // Samples outside the window count as no data, which Bilinear leaves out.
            if (c < x0 || r < y0 || c > x1 || r > y1) return kNoHeight;
            return value(window[static_cast<std::size_t>(r - y0) * static_cast<std::size_t>(w) +
                                static_cast<std::size_t>(c - x0)]);
        };
        for (std::size_t k = 0; k < wanted.size(); ++k)
            if (ok[k]) heights[wanted[k]] = Bilinear(xs[k], ys[k], sample);
        return;
    }
    // A track across a huge raster: the 2 × 2 samples of each point.
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        if (!ok[k]) continue;
        const long c0 = static_cast<long>(std::floor(xs[k])), r0 = static_cast<long>(std::floor(ys[k]));
        double cell[4];
        std::fill(cell, cell + 4, kNoHeight);
        for (int j = 0; j < 4; ++j) {
            // j from 0 to 3 gives (c0, r0), (c0+1, r0), (c0, r0+1), (c0+1, r0+1). A failed
            // one-sample read leaves that entry as no data.
            const long c = c0 + (j & 1), r = r0 + (j >> 1);
            if (c < 0 || r < 0 || c >= width_ || r >= height_) continue;
            double v = 0;
            if (GDALRasterIO(band, GF_Read, int(c), int(r), 1, 1, &v, 1, 1, GDT_Float64, 0, 0) == CE_None)
                cell[j] = value(v);
        }
        // Bilinear asks only for columns c0 and c0+1 and rows r0 and r0+1, so the index stays
        // between 0 and 3.
        heights[wanted[k]] = Bilinear(xs[k], ys[k], [&](long c, long r) { return cell[(c - c0) + 2 * (r - r0)]; });
    }
}

}  // namespace tb
