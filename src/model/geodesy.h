// WGS 84 geodesy: earth-centred coordinates, datum shifts, the precise local
// distances used for statistics and the quick planar measure used for thinning
// and privacy radii. Positions are decimal degrees, lengths metres.
#pragma once

#include <cstddef>
#include <vector>

namespace tb {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double rad = kPi * (1.0 / 180.0);
inline constexpr double kWgs84SemiMajorAxis = 6378137.0;
inline constexpr double kWgs84Flattening = 0.0033528106647474805;

// First eccentricity squared of an ellipsoid with flattening f.
inline constexpr double EccentricitySquared(double f) {
    return f * (2.0 - f);
}

struct TSpherical {
    double Latitude = 0.0;   // degrees, north positive
    double Longitude = 0.0;  // degrees, east positive
    double Height = 0.0;     // metres above the ellipsoid
};

// Earth-centred coordinates, metres.
struct TEcef {
    double X = 0.0, Y = 0.0, Z = 0.0;
};

// Offset of a point in the east/north/up frame of a reference point, metres.
struct TLocalOffset {
    double East = 0.0, North = 0.0, Up = 0.0;
};

struct Datum {
    char Name[24] = {};
    double SemiMajorAxis = kWgs84SemiMajorAxis;
    double Flattening = kWgs84Flattening;
    // Added to the datum's earth-centred coordinates to give WGS 84 ones.
    double ShiftX = 0.0, ShiftY = 0.0, ShiftZ = 0.0;
};
static_assert(sizeof(Datum) == 64);

extern const Datum TokyoDatum;

TEcef GeodeticToEcef(const TSpherical& position, double a, double e2);
TSpherical EcefToGeodetic(const TEcef& v, double a, double e2);

// Moves a position from the datum onto WGS 84. The height is kept as recorded
// unless keepConvertedHeight is set.
void ConvertDatumToWgs84(TSpherical& position, const Datum& datum, bool keepConvertedHeight = false);
void ConvertTokyoToWgs84(TSpherical& position, bool keepConvertedHeight = false);

// The second argument is the reference (the earlier point): its frame is used,
// so these are not symmetric.
TLocalOffset LocalOffset(const TSpherical& p, const TSpherical& reference);
double SlantDistance(const TSpherical& p, const TSpherical& reference);
double HorizontalDistance(const TSpherical& p, const TSpherical& reference);
// Planar measure for thinning and privacy radii; heights ignored.
double FlatDistance(const TSpherical& p, const TSpherical& reference);
// Angle of start→p counter-clockwise from east, degrees in (-180, 180]; 0 for
// identical points. Only differences of two such angles mean anything.
double DirectionAngle(const TSpherical& p, const TSpherical& start);

struct DmsAngle {
    int Degrees = 0;  // carries the sign
    int Minutes = 0;
    double Seconds = 0.0;
    // Set for values below zero, so that -0.5 (degrees 0) keeps its hemisphere.
    bool Negative = false;
};
DmsAngle DegreesToDms(double value);

// The local frame of a reference point: its earth-centred position and the
// rotation into east/north/up. Computing it once per point lets a pass over a
// track reuse it for both neighbouring segments with bit-identical results.
struct TLocalFrame {
    TEcef Origin;
    double M[9];
};
TEcef Wgs84Ecef(const TSpherical& p);
TLocalFrame MakeLocalFrame(const TSpherical& reference);
// Offset of the earth-centred point p in the frame.
TLocalOffset OffsetInFrame(const TEcef& p, const TLocalFrame& frame);
// Frame-based variant of LocalOffset when the caller already has both parts.
inline TLocalOffset LocalOffset(const TEcef& p, const TLocalFrame& referenceFrame) {
    return OffsetInFrame(p, referenceFrame);
}
double SlantLength(const TLocalOffset& o);
double HorizontalLength(const TLocalOffset& o);

struct TXYData {
    double X = 0.0, Y = 0.0;
};

// Samples of a chart (distance/height and similar).
class TXYDataList {
  public:
    void Add(double x, double y) { items_.push_back({x, y}); }
    void Delete(std::size_t index) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index)); }
    void Clear() { items_.clear(); }
    std::size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    TXYData& operator[](std::size_t i) { return items_[i]; }
    const TXYData& operator[](std::size_t i) const { return items_[i]; }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    // 0 for an empty list.
    double MaxY() const;
    double MinY() const;

  private:
    std::vector<TXYData> items_;
};

}  // namespace tb
