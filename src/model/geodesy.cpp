/*
 * Converts between geodetic positions and earth-centred coordinates, shifts positions from another
 * datum onto WGS 84, and measures offsets and distances between points. A datum conversion goes
 * from geodetic to earth-centred on the source ellipsoid, adds the datum's shift, then returns to
 * geodetic on WGS 84. The precise distances build an east/north/up frame at the reference point
 * from three rotations and project the earth-centred difference into it. The flat distance and the
 * direction angle work directly on degree differences instead.
 */
#include "model/geodesy.h"

#include <algorithm>
#include <cmath>

namespace tb {

namespace {

// The semi-major axis and flattening are written as differences from the WGS 84 values. sizeof
// name counts the terminating null, so the copied name is terminated inside the 24-character
// array.
constexpr Datum MakeTokyoDatum() {
    Datum d;
    const char name[] = "Tokyo";
    for (std::size_t i = 0; i < sizeof name; ++i)
        d.Name[i] = name[i];
    d.SemiMajorAxis = 6378137.0 - 739.845;
    d.Flattening = 0.0033528106647474805 - 0.00001003748;
    d.ShiftX = -146.414;
    d.ShiftY = 507.337;
    d.ShiftZ = 680.507;
    return d;
}

// n is the prime-vertical radius of curvature at the latitude. Taking ready sines and cosines lets
// MakeLocalFrame reuse the longitude terms that its rotation also needs.
TEcef EcefFromTrig(double sinPhi, double cosPhi, double sinLambda, double cosLambda, double h, double a,
                   double e2) {
    const double n = a / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
    return {(n + h) * cosPhi * cosLambda, (n + h) * cosPhi * sinLambda, (n * (1.0 - e2) + h) * sinPhi};
}

// Row-by-column product; terms with an exact zero factor are skipped.
void Multiply(const double* a, const double* b, double* out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double x = a[i * 3 + k], y = b[k * 3 + j];
                if (x != 0.0 && y != 0.0) sum += x * y;
            }
            out[i * 3 + j] = sum;
        }
}

void RotationZ(double c, double s, double* m) {
    m[0] = c, m[1] = s, m[2] = 0.0;
    m[3] = -s, m[4] = c, m[5] = 0.0;
    m[6] = 0.0, m[7] = 0.0, m[8] = 1.0;
}

void RotationY(double c, double s, double* m) {
    m[0] = c, m[1] = 0.0, m[2] = -s;
    m[3] = 0.0, m[4] = 1.0, m[5] = 0.0;
    m[6] = s, m[7] = 0.0, m[8] = c;
}

// A rotation about Z by 90 degrees, built once as a function-local static in MakeLocalFrame.
struct QuarterTurn {
    double m[9];
    QuarterTurn() { RotationZ(std::cos(90.0 * rad), std::sin(90.0 * rad), m); }
};

const double kE2Wgs84 = EccentricitySquared(kWgs84Flattening);

}  // namespace

const Datum TokyoDatum = MakeTokyoDatum();

TEcef GeodeticToEcef(const TSpherical& position, double a, double e2) {
    const double phi = position.Latitude * rad, lambda = position.Longitude * rad;
    return EcefFromTrig(std::sin(phi), std::cos(phi), std::sin(lambda), std::cos(lambda), position.Height, a,
                        e2);
}

// Uses one closed-form step through the auxiliary angle theta, not an iteration. On the polar
// axis, where p is zero, the longitude is set to 0.
TSpherical EcefToGeodetic(const TEcef& v, double a, double e2) {
    const double p = std::sqrt(v.X * v.X + v.Y * v.Y);
    const double r = std::sqrt(1.0 - e2);
    const double theta = std::atan2(v.Z, p * r);
    const double st = std::sin(theta), ct = std::cos(theta);
    const double phi = std::atan2(v.Z + (e2 * a / r) * st * st * st, p - e2 * a * ct * ct * ct);
    TSpherical result;
    result.Latitude = phi / rad;
    result.Longitude = v.X == 0.0 && v.Y == 0.0 ? 0.0 : std::atan2(v.Y, v.X) / rad;
    const double sp = std::sin(phi);
    result.Height = p / std::cos(phi) - a / std::sqrt(1.0 - e2 * sp * sp);
    return result;
}

// The input is saved first because the result overwrites the whole position, including the height
// recovered on WGS 84. Without keepConvertedHeight, the recorded height is put back.
void ConvertDatumToWgs84(TSpherical& position, const Datum& datum, bool keepConvertedHeight) {
    const TSpherical input = position;
    TEcef v = GeodeticToEcef(input, datum.SemiMajorAxis, EccentricitySquared(datum.Flattening));
    v.X += datum.ShiftX;
    v.Y += datum.ShiftY;
    v.Z += datum.ShiftZ;
    position = EcefToGeodetic(v, kWgs84SemiMajorAxis, kE2Wgs84);
    if (!keepConvertedHeight) position.Height = input.Height;
}

void ConvertTokyoToWgs84(TSpherical& position, bool keepConvertedHeight) {
    ConvertDatumToWgs84(position, TokyoDatum, keepConvertedHeight);
}

TEcef Wgs84Ecef(const TSpherical& p) {
    return GeodeticToEcef(p, kWgs84SemiMajorAxis, kE2Wgs84);
}

// Rz by the longitude turns X onto the reference meridian. Ry by the colatitude beta then makes Z
// point up, with X pointing south and Y east. The quarter turn brings X to east and Y to north. M
// is quarter·Ry·Rz, so its rows give east, north and up in that order.
TLocalFrame MakeLocalFrame(const TSpherical& reference) {
    static const QuarterTurn quarter;
    const double phi = reference.Latitude * rad, lambda = reference.Longitude * rad;
    const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
    TLocalFrame frame;
    frame.Origin = EcefFromTrig(std::sin(phi), std::cos(phi), sinLambda, cosLambda, reference.Height,
                                kWgs84SemiMajorAxis, kE2Wgs84);
    const double beta = (90.0 - reference.Latitude) * rad;
    double ry[9], rz[9], tmp[9];
    RotationY(std::cos(beta), std::sin(beta), ry);
    RotationZ(cosLambda, sinLambda, rz);
    Multiply(quarter.m, ry, tmp);
    Multiply(tmp, rz, frame.M);
    return frame;
}

TLocalOffset OffsetInFrame(const TEcef& p, const TLocalFrame& frame) {
    const double d[3] = {p.X - frame.Origin.X, p.Y - frame.Origin.Y, p.Z - frame.Origin.Z};
    double out[3];
    for (int i = 0; i < 3; ++i) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double m = frame.M[i * 3 + k];
            if (m != 0.0 && d[k] != 0.0) sum += m * d[k];
        }
        out[i] = sum;
    }
    return {out[0], out[1], out[2]};
}

double SlantLength(const TLocalOffset& o) {
    return std::sqrt(o.East * o.East + o.North * o.North + o.Up * o.Up);
}

double HorizontalLength(const TLocalOffset& o) {
    return std::sqrt(o.East * o.East + o.North * o.North);
}

TLocalOffset LocalOffset(const TSpherical& p, const TSpherical& reference) {
    return OffsetInFrame(Wgs84Ecef(p), MakeLocalFrame(reference));
}

double SlantDistance(const TSpherical& p, const TSpherical& reference) {
    return SlantLength(LocalOffset(p, reference));
}

double HorizontalDistance(const TSpherical& p, const TSpherical& reference) {
    return HorizontalLength(LocalOffset(p, reference));
}

// An equirectangular measure: the longitude difference is shrunk by the cosine of the reference
// latitude, and the radian distance is scaled by the WGS 84 semi-major axis. Example: 0.01 degrees
// of latitude gives 0.01 × 0.0174533 × 6378137 ≈ 1113 m.
double FlatDistance(const TSpherical& p, const TSpherical& reference) {
    const double dLat = rad * (p.Latitude - reference.Latitude);
    const double dLon = rad * (p.Longitude - reference.Longitude) * std::cos(rad * reference.Latitude);
    return std::sqrt(dLat * dLat + dLon * dLon) * kWgs84SemiMajorAxis;
}

// East is 0 and north is 90. A point due north gives atan2(positive, 0) = 90, and one due west
// gives 180.
double DirectionAngle(const TSpherical& p, const TSpherical& start) {
    const double dLat = rad * (p.Latitude - start.Latitude);
    const double dLon = rad * (p.Longitude - start.Longitude);
    if (dLat == 0.0 && dLon == 0.0) return 0.0;
    return std::atan2(dLat, std::cos(rad * start.Latitude) * dLon) / rad;
}

DmsAngle DegreesToDms(double v) {
    DmsAngle r;
    r.Negative = v < 0;
    const double whole = std::trunc(v);
    const double fraction = v - whole;
    r.Degrees = static_cast<int>(v >= 0 ? std::trunc(whole + 0.5) : std::trunc(whole - 0.5));
    const double minutes = std::fabs(fraction) * 60.0;
    const double m = std::trunc(minutes);
    r.Minutes = static_cast<int>(std::trunc(m + 0.5));
    r.Seconds = (minutes - m) * 60.0;
    if (r.Seconds >= 60.0) {
        r.Seconds -= 60.0;
        r.Minutes += 1;
    }
    if (r.Minutes == 60) {
        r.Minutes = 0;
        r.Degrees += v >= 0 ? 1 : -1;
    }
    return r;
}

// Compares Y only; on ties the first such sample is taken.
double TXYDataList::MaxY() const {
    if (items_.empty()) return 0.0;
    return std::max_element(items_.begin(), items_.end(), [](auto& a, auto& b) { return a.Y < b.Y; })->Y;
}

double TXYDataList::MinY() const {
    if (items_.empty()) return 0.0;
    return std::min_element(items_.begin(), items_.end(), [](auto& a, auto& b) { return a.Y < b.Y; })->Y;
}

}  // namespace tb
