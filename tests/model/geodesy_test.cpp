/*
 * Tests the geodetic helpers on latitude, longitude and height points. It covers three distance
 * measures, offsets in a reference point's local east/north frame, WGS84 geodetic-to-ECEF round
 * trips, the Tokyo-to-WGS84 datum shift, and direction angles. It also covers the split of decimal
 * degrees into degrees, minutes and seconds, and the Y extremes of an XY data list. Expected
 * distances are fixed figures checked with per-case tolerances.
 */
#include "model/geodesy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace tb {
namespace {

// Builds a point from degrees, with height defaulting to 0 m.
TSpherical At(double lat, double lon, double h = 0.0) {
    return TSpherical{lat, lon, h};
}

TEST(Geodesy, DistancesBetweenKnownPoints) {
    struct Case {
        TSpherical p, r;
        double horizontal, flat, tolerance;
    };
    // The horizontal and flat measures differ by a few metres at 0.01° offsets, so each case lists
    // its own expected value for each function.
    const Case cases[] = {
        {At(35.01, 135.0), At(35.0, 135.0), 1109.41, 1113.19, 0.01},
        {At(35.0, 135.01), At(35.0, 135.0), 912.88, 911.88, 0.01},
        // Same place, different heights: planar and horizontal measures ignore height.
        {At(35.0, 135.0, 120.0), At(35.0, 135.0, 20.0), 0.0, 0.0, 1e-6},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(HorizontalDistance(c.p, c.r), c.horizontal, c.tolerance);
        EXPECT_NEAR(FlatDistance(c.p, c.r), c.flat, c.tolerance);
    }
    EXPECT_NEAR(SlantDistance(At(35.0, 135.0, 120.0), At(35.0, 135.0, 20.0)), 100.0, 1e-6);
    // Slant distance equals the straight line between the earth-centred points.
    const TSpherical a = At(35.2, 135.3, 500.0), b = At(35.25, 135.28, 900.0);
    // ECEF coordinates are in metres, so their Euclidean norm is the true straight-line distance
    // including the 400 m height difference.
    const TEcef ea = Wgs84Ecef(a), eb = Wgs84Ecef(b);
    EXPECT_NEAR(SlantDistance(a, b), std::hypot(ea.X - eb.X, ea.Y - eb.Y, ea.Z - eb.Z), 1e-6);
}

TEST(Geodesy, LocalOffsetUsesTheReferenceFrame) {
    // A point north of the reference is north, not east; up is height difference.
    const TLocalOffset north = LocalOffset(At(35.01, 135.0, 10.0), At(35.0, 135.0, 10.0));
    EXPECT_NEAR(north.East, 0.0, 1e-6);
    EXPECT_GT(north.North, 1100.0);
    const TLocalOffset east = LocalOffset(At(35.0, 135.01), At(35.0, 135.0));
    EXPECT_GT(east.East, 900.0);
    EXPECT_NEAR(east.North, 0.0, 0.1);
    // Frames differ with the reference's latitude, so the measure is not symmetric.
    const TSpherical p = At(60.0, 10.0), q = At(60.5, 11.0);
    // At 60° N the two frames differ enough that swapping the arguments changes the result.
    EXPECT_NE(HorizontalDistance(p, q), HorizontalDistance(q, p));
}

TEST(Geodesy, EcefRoundTripAndPolarAxis) {
    // Uses the same e² for both directions so the round trip isolates the conversion itself.
    const double e2 = EccentricitySquared(kWgs84Flattening);
    for (const TSpherical& p : {At(35.0, 135.0, 100.0), At(-33.9, -70.6, 2500.0), At(0.0, 180.0, 0.0)}) {
        const TSpherical back =
            EcefToGeodetic(GeodeticToEcef(p, kWgs84SemiMajorAxis, e2), kWgs84SemiMajorAxis, e2);
        EXPECT_NEAR(back.Latitude, p.Latitude, 1e-8);
        // Compared modulo 360 because longitude 180 may come back as -180.
        EXPECT_NEAR(std::remainder(back.Longitude - p.Longitude, 360.0), 0.0, 1e-8);
        EXPECT_NEAR(back.Height, p.Height, 1e-3);
    }
    // On the polar axis X = Y = 0 and longitude is undefined. The code must choose 0 and not
    // produce NaN from atan2-style maths.
    const TSpherical pole = EcefToGeodetic(TEcef{0.0, 0.0, 6356752.3}, kWgs84SemiMajorAxis, e2);
    EXPECT_EQ(pole.Longitude, 0.0);
    EXPECT_NEAR(pole.Latitude, 90.0, 1e-9);
}

TEST(Geodesy, TokyoDatumShift) {
    EXPECT_STREQ(TokyoDatum.Name, "Tokyo");
    EXPECT_DOUBLE_EQ(TokyoDatum.SemiMajorAxis, 6377397.155);
    TSpherical p = At(35.0, 135.0, 0.0);
    // By default the height is left at its input value, 0.
    ConvertTokyoToWgs84(p);
    EXPECT_NEAR(p.Latitude, 35.003197, 2e-6);
    EXPECT_NEAR(p.Longitude, 134.997204, 2e-6);
    EXPECT_EQ(p.Height, 0.0);
    // Keeping the converted height moves it by the datum's geoid separation.
    TSpherical withHeight = At(35.0, 135.0, 0.0);
    // Passing true changes only the height handling. The horizontal result stays identical and the
    // height moves by more than 1 m.
    ConvertTokyoToWgs84(withHeight, true);
    EXPECT_EQ(withHeight.Latitude, p.Latitude);
    EXPECT_GT(std::fabs(withHeight.Height), 1.0);
}

TEST(Geodesy, DirectionAngles) {
    const TSpherical s = At(35.0, 135.0);
    struct Case {
        TSpherical p;
        double angle;
    } cases[] = {{s, 0.0},
                 {At(35.1, 135.0), 90.0},
                 {At(35.0, 134.9), 180.0},
                 {At(34.9, 135.0), -90.0},
                 {At(35.0, 135.1), 0.0}};
    // Angles are in degrees from east and count anticlockwise: north 90, west 180, south -90. A
    // coincident point gives 0.
    for (const Case& c : cases)
        EXPECT_NEAR(DirectionAngle(c.p, s), c.angle, 1e-9);
}

// Degrees carries the sign when it is non-zero. Negative keeps it when Degrees is 0, as for -0.5 →
// 0° 30'.
TEST(Geodesy, DegreesToDms) {
    struct Case {
        double v;
        int d, m;
        double s;
        bool negative;
    } cases[] = {
        {-35.5, -35, 30, 0.0, true},
        {135.25, 135, 15, 0.0, false},
        {35.0 + 59.0 / 60 + 59.5 / 3600, 35, 59, 59.5, false},
        {-0.5, 0, 30, 0.0, true},  // hemisphere survives a zero degree count
        {0.0, 0, 0, 0.0, false},
    };
    for (const Case& c : cases) {
        const DmsAngle r = DegreesToDms(c.v);
        EXPECT_EQ(r.Degrees, c.d) << c.v;
        EXPECT_EQ(r.Minutes, c.m) << c.v;
        EXPECT_NEAR(r.Seconds, c.s, 1e-6) << c.v;
        EXPECT_EQ(r.Negative, c.negative) << c.v;
    }
    // Seconds just short of a full minute stay below 60 and never carry wrongly.
    const DmsAngle nearly = DegreesToDms(10.0 + 59.0 / 60 + 59.9999999 / 3600);
    EXPECT_EQ(nearly.Degrees, 10);
    EXPECT_LT(nearly.Seconds, 60.0);
}

TEST(Geodesy, XYDataListExtremes) {
    // An empty list reports 0 for both extremes instead of ±infinity.
    TXYDataList list;
    EXPECT_EQ(list.MaxY(), 0.0);
    EXPECT_EQ(list.MinY(), 0.0);
    list.Add(0, -5);
    list.Add(1, 12);
    list.Add(2, 3);
    EXPECT_EQ(list.MaxY(), 12.0);
    EXPECT_EQ(list.MinY(), -5.0);
    // Deleting the maximum must recompute the extreme, not keep a cached 12.
    list.Delete(1);
    EXPECT_EQ(list.MaxY(), 3.0);
}

}  // namespace
}  // namespace tb
