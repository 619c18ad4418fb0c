// Terrain heights from any raster GDAL opens (GeoTIFF first): band 1, in the
// raster's own coordinate system, its no-data value honoured.
#pragma once

#include <string>

#include "terrain/elevation_source.h"

namespace tb {

class GdalRasterSource : public ElevationSource {
  public:
    explicit GdalRasterSource(std::string path);
    ~GdalRasterSource() override;
    GdalRasterSource(const GdalRasterSource&) = delete;
    GdalRasterSource& operator=(const GdalRasterSource&) = delete;

    // False (error set, Japanese) when GDAL cannot open it as a raster with a
    // georeference.
    bool Open(std::string* error);
    void Lookup(const std::vector<GeoPosition>& positions, std::vector<double>& heights) override;

  private:
    std::string path_;
    void* dataset_ = nullptr;    // GDALDatasetH
    void* transform_ = nullptr;  // OGRCoordinateTransformationH from WGS 84, none for geographic rasters
    double inverse_[6] = {};
    int width_ = 0, height_ = 0;
    double noData_ = 0.0;
    bool hasNoData_ = false;
    double scale_ = 1.0, offset_ = 0.0;
};

}  // namespace tb
