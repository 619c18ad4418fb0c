// Terrain heights from elevation models: SRTM tiles, rasters GDAL opens and
// elevation PNG tiles of a tile service. Heights between samples are
// interpolated bilinearly from the four surrounding samples; samples without
// data are left out (the others' weights scaled up), and a point whose four
// samples all lack data gets no height.
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tb {

struct GeoPosition {
    double latitude = 0.0, longitude = 0.0;
};

inline constexpr double kNoHeight = std::numeric_limits<double>::quiet_NaN();

class ElevationSource {
  public:
    virtual ~ElevationSource() = default;
    // Fills heights[i] for every position whose height is still NaN and which
    // the source covers; others stay as they are. Sizes are equal.
    virtual void Lookup(const std::vector<GeoPosition>& positions, std::vector<double>& heights) = 0;
    // What went wrong while reading (files, tiles), one text each, Japanese.
    const std::vector<std::string>& Problems() const { return problems_; }
    // The same with those of the sources this one asks.
    virtual std::vector<std::string> AllProblems() const { return problems_; }

  protected:
    void Problem(std::string text);

  private:
    std::vector<std::string> problems_;
};

// Sources asked in order: a position the first leaves without height goes to the next.
class ElevationChain : public ElevationSource {
  public:
    void Add(std::unique_ptr<ElevationSource> source) { sources_.push_back(std::move(source)); }
    void Lookup(const std::vector<GeoPosition>& positions, std::vector<double>& heights) override;
    std::vector<std::string> AllProblems() const override;

  private:
    std::vector<std::unique_ptr<ElevationSource>> sources_;
};

// Bilinear interpolation at (x, y) in sample coordinates (sample centres on
// whole numbers); sample(ix, iy) gives NaN for no data. NaN when all four lack data.
template <class Sample>
double Bilinear(double x, double y, Sample&& sample) {
    const double fx = std::floor(x), fy = std::floor(y);
    const long ix = static_cast<long>(fx), iy = static_cast<long>(fy);
    const double tx = x - fx, ty = y - fy;
    const double v[4] = {sample(ix, iy), sample(ix + 1, iy), sample(ix, iy + 1), sample(ix + 1, iy + 1)};
    const double w[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    double sum = 0.0, weight = 0.0;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        if (std::isnan(v[i])) continue;
        any = true;
        sum += v[i] * w[i];
        weight += w[i];
    }
    if (!any) return kNoHeight;
    // A valid sample of zero weight alone (point exactly on another sample).
    if (weight <= 0.0) {
        for (int i = 0; i < 4; ++i)
            if (!std::isnan(v[i])) return v[i];
    }
    return sum / weight;
}

}  // namespace tb
