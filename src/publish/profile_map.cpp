/*
 * Draws a track's elevation profile onto a Cairo RGB24 image surface owned by TProfileMap and
 * hands it out as PNG bytes or a Bitmap24. BuildProfile turns the track's points into TProfile
 * pairs of kilometres and mean metres. DrawTrackProfile then sets units, margins, colours, range
 * and grid steps from the ProfileMapStyle, draws the curve and adds a mark for each linked section
 * waypoint. Each drawing call opens its own short-lived Cairo context on the shared surface, so no
 * Cairo drawing state carries from one call to the next. WriteTrackProfileImage and
 * WriteProfileImages wrap this in input checks, error boxes and file writing.
 */
#include "publish/profile_map.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <new>

#include "formats/export_support.h"
#include "model/geodesy.h"
#include "model/profile_map_style.h"
#include "model/records.h"
#include "model/track.h"
#include "model/waypoint.h"
#include "photos/page_images.h"
#include "platform/folders.h"
#include "platform/ui.h"
#include "platform/i18n.h"

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps its configuration and font patterns until the process
// ends (Pango's font map holds on to them), which LeakSanitizer reports.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

namespace tb {

namespace {

// The labels: a proportional Japanese face at 9 pt on a 96 dpi screen.
constexpr const char* kLabelFont = "Noto Sans CJK JP";
constexpr int kLabelPixels = 12;
// Section names: the same face written vertically, 12 pixels high.
constexpr int kSectionTextHeight = 12;
constexpr std::int32_t kSectionTextColor = 0x008000;   // green
constexpr std::int32_t kSectionCrossColor = 0x0000FF;  // red
// More grid lines than this are closer than a pixel on any map we draw.
constexpr long kMaxGridLines = 4096;
// Cairo keeps coordinates in 24.8 fixed point: far-off points are pulled in
// before they overflow it.
constexpr double kPixelLimit = 4.0e6;

// Colours are 0x00BBGGRR, so red comes from the low byte: 0x0000FF gives (1, 0, 0).
void SetColor(cairo_t* cr, std::int32_t color) {
    cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                         ((color >> 16) & 0xFF) / 255.0);
}

// Owns one cairo_t for the length of a scope, and a context Cairo could not create is destroyed
// and reported as std::bad_alloc. Antialiasing is off so that a one-pixel line placed on a
// half-pixel centre fills exactly one row or column of pixels.
struct CairoContext {
    explicit CairoContext(cairo_surface_t* surface) : cr(cairo_create(surface)) {
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            cairo_destroy(cr);
            throw std::bad_alloc();
        }
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    ~CairoContext() { cairo_destroy(cr); }
    CairoContext(const CairoContext&) = delete;
    CairoContext& operator=(const CairoContext&) = delete;
    cairo_t* cr;
};

// A Pango layout of text in kLabelFont at an absolute size of pixels, with the language set to
// Japanese. It is released on scope exit, and Width and Height give its logical size in whole
// pixels.
struct Layout {
    Layout(cairo_t* cr, const std::string& text, int pixels) : layout(pango_cairo_create_layout(cr)) {
        PangoContext* context = pango_layout_get_context(layout);
        pango_context_set_language(context, pango_language_from_string("ja"));
        PangoFontDescription* font = pango_font_description_from_string(kLabelFont);
        pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    }
    ~Layout() { g_object_unref(layout); }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    int Width() const {
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        return w;
    }
    int Height() const {
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        return h;
    }
    PangoLayout* layout;
};

// Pango takes UTF-8 only; anything else is shown with replacement marks
// rather than refused.
std::string ValidUtf8(const std::string& text) {
    // Valid text is returned unchanged; only invalid input goes through GLib's repair, whose
    // buffer is freed once copied into the result.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(fixed);
    g_free(fixed);
    return result;
}

int Truncate(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// True only when every point has finite latitude, longitude and height; an empty track passes.
bool AllFinite(const TTrack& track) {
    for (const TTrackPoint& p : track.Points)
        if (!std::isfinite(p.Latitude) || !std::isfinite(p.Longitude) || !std::isfinite(p.Height))
            return false;
    return true;
}

}  // namespace

// ---- TProfile

void TProfile::Add(double x, double y) {
    // Adding past the capacity given at construction throws, so the vector reserved in the
    // constructor never reallocates.
    if (pairs_.size() >= capacity_) throw ProfileError(Tr(kMsgBadProfileIndex));
    pairs_.push_back({x, y});
}

TProfilePair TProfile::Get(std::size_t i) const {
    if (i >= pairs_.size()) throw ProfileError(Tr(kMsgBadProfileIndex));
    return pairs_[i];
}

// Each extreme is a linear scan over the pairs, and an empty profile throws instead of
// dereferencing the end iterator.
double TProfile::MinX() const {
    if (pairs_.empty()) throw ProfileError(Tr(kMsgBadProfileIndex));
    return std::min_element(pairs_.begin(), pairs_.end(), [](auto& a, auto& b) { return a.x < b.x; })->x;
}

double TProfile::MinY() const {
    if (pairs_.empty()) throw ProfileError(Tr(kMsgBadProfileIndex));
    return std::min_element(pairs_.begin(), pairs_.end(), [](auto& a, auto& b) { return a.y < b.y; })->y;
}

double TProfile::MaxX() const {
    if (pairs_.empty()) throw ProfileError(Tr(kMsgBadProfileIndex));
    return std::max_element(pairs_.begin(), pairs_.end(), [](auto& a, auto& b) { return a.x < b.x; })->x;
}

double TProfile::MaxY() const {
    if (pairs_.empty()) throw ProfileError(Tr(kMsgBadProfileIndex));
    return std::max_element(pairs_.begin(), pairs_.end(), [](auto& a, auto& b) { return a.y < b.y; })->y;
}

// ---- helpers

bool IsValidProfileRange(const TProfileRange& r) {
    // NaN and infinities fail the isfinite tests, and equal bounds fail the strict comparisons, so
    // a zero-width range is rejected.
    return std::isfinite(r.MinX) && std::isfinite(r.MaxX) && std::isfinite(r.MinY) && std::isfinite(r.MaxY) &&
           r.MinX < r.MaxX && r.MinY < r.MaxY;
}

// Takes the step of the first row whose threshold the extent strictly exceeds. dx = 7.3 fails 4000
// down to 10 and passes 4, giving 0.5 km; dx = 4000 exactly gives 200. Anything not above 1,
// including 0 and NaN, gives 0.05.
double AutoDivisionX(double dx) {
    static constexpr double kSteps[][2] = {{4000, 500}, {2000, 200}, {1000, 100}, {400, 50},
                                           {200, 20},   {100, 10},   {40, 5},     {20, 2},
                                           {10, 1},     {4, 0.5},    {2, 0.2},    {1, 0.1}};
    for (const auto& s : kSteps)
        if (dx > s[0]) return s[1];
    return 0.05;
}

// Same rule for altitude: dy = 360 first exceeds 200 and gets 50 m, and extents of 10 or less get
// 1 m.
double AutoDivisionY(double dy) {
    static constexpr double kSteps[][2] = {{5000, 1000}, {1000, 200}, {500, 100}, {200, 50},
                                           {100, 20},    {50, 10},    {20, 5},    {10, 2}};
    for (const auto& s : kSteps)
        if (dy > s[0]) return s[1];
    return 1;
}

std::string ProfileNumberText(double value) {
    if (value == 0.0) return "0";  // no "-0"
    // 15 digits: a step sum such as 3 x 0.1 reads "0.3", not "0.30000000000000004"
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    // On a to_chars failure the label reads "?".
    if (ec != std::errc()) return "?";
    return std::string(buffer, end);
}

// ---- TProfileMap

TProfileMap::TProfileMap(int width, int height) : width_(width), height_(height) {
    // Both sides are checked before any allocation, and a side over kMaxProfileMapSide is refused
    // as std::bad_alloc, which callers show as the out-of-memory message.
    if (width < 1) throw ProfileError(Tr(kMsgZeroMapWidth));
    if (height < 1) throw ProfileError(Tr(kMsgZeroMapHeight));
    if (width > kMaxProfileMapSide || height > kMaxProfileMapSide) throw std::bad_alloc();
    // The default plot area is left 50 and top 20 from the member initialisers, with right and
    // bottom 40 and 30 pixels in from the edges: a 400 x 200 map plots over x 50..360 and y
    // 20..170.
    right_ = width - 40;
    bottom_ = height - 30;
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        throw std::bad_alloc();
    }
    // The new surface is painted with BackgroundColor so that an undrawn map shows the background
    // colour.
    CairoContext c(surface_);
    SetColor(c.cr, BackgroundColor);
    cairo_paint(c.cr);
}

TProfileMap::~TProfileMap() {
    cairo_surface_destroy(surface_);
}

// Arguments come in the order left, top, bottom, right. Right and bottom are distances from the
// far edges and are turned here into pixel positions: width 400 and right 40 give right_ 360.
void TProfileMap::SetMargins(int left, int top, int bottom, int right) {
    left_ = left;
    top_ = top;
    right_ = width_ - right;
    bottom_ = height_ - bottom;
}

void TProfileMap::SetUnits(const std::string& xUnit, const std::string& yUnit) {
    xUnit_ = xUnit;
    yUnit_ = yUnit;
}

void TProfileMap::SetRange(const TProfileRange& range) {
    // An invalid range throws and leaves the current range untouched.
    if (!IsValidProfileRange(range)) throw ProfileError(Tr(kMsgBadProfileRange));
    range_ = range;
}

void TProfileMap::AutoDivision() {
    // Steps come from range_, so SetRange or AutoFitRange must come first for them to match the
    // data.
    DivX = AutoDivisionX(range_.MaxX - range_.MinX);
    DivY = AutoDivisionY(range_.MaxY - range_.MinY);
}

// Works in two passes. range_ is first set to the raw extent only so AutoDivision can pick steps
// from it. The bounds are then rounded outwards to those steps and widened to at least 1 km by 10
// m before SetRange validates them. Example: x 0..7.3 km and y 120..480 m give steps 0.5 and 50,
// then 0..7.5 km and 100..500 m. An empty profile throws from MinX before range_ changes.
void TProfileMap::AutoFitRange(const TProfile& profile) {
    TProfileRange r{profile.MinX(), profile.MinY(), profile.MaxX(), profile.MaxY()};
    // A single point is a range of width 0: only the result must be valid.
    range_ = r;
    AutoDivision();
    r.MinX = std::floor(r.MinX / DivX) * DivX;
    r.MaxX = std::ceil(r.MaxX / DivX) * DivX;
    r.MinY = std::floor(r.MinY / DivY) * DivY;
    r.MaxY = std::ceil(r.MaxY / DivY) * DivY;
    // A single point (0 km, 250 m) gets steps 0.05 and 1, stays at 0..0 and 250..250 after
    // rounding, and is widened here to 0..1 km and 250..260 m.
    if (r.MaxX - r.MinX < 1) r.MaxX = r.MinX + 1;
    if (r.MaxY - r.MinY < 10) r.MaxY = r.MinY + 10;
    SetRange(r);
}

int TProfileMap::MapX(double x) const {
    // Linear map from range_ onto left_..right_: with range 0..10 km on the default 400-wide map,
    // 5 km gives 5 * 310 / 10 + 50 = 205.
    return Truncate((x - range_.MinX) * ((right_ - left_) / (range_.MaxX - range_.MinX)) + left_);
}

int TProfileMap::MapY(double y) const {
    // Pixel rows grow downwards, so altitude is subtracted from bottom_: with range 0..1000 m on a
    // 200-high map, 500 m gives 170 - 500 * 150 / 1000 = 95.
    return Truncate(bottom_ - (y - range_.MinY) * ((bottom_ - top_) / (range_.MaxY - range_.MinY)));
}

void TProfileMap::DrawLabel(const std::string& text, double anchorX, double anchorY, int alignment,
                            double numberWidth) {
    CairoContext c(surface_);
    Layout label(c.cr, text, kLabelPixels);
    double x = 0, y = 0;
    if (alignment == 0) {  // under a vertical line, centred on the number
        // numberWidth excludes the unit, so "7.5km" keeps "7.5" centred on its grid line and lets
        // "km" hang to the right.
        x = anchorX - std::floor(numberWidth / 2);
        y = anchorY;
    } else {  // left of a horizontal line, right-aligned, centred vertically
        x = anchorX - label.Width();
        y = anchorY - label.Height() / 2;
    }
    SetColor(c.cr, LabelColor);
    cairo_move_to(c.cr, x, y);
    pango_cairo_show_layout(c.cr, label.layout);
}

void TProfileMap::DrawGrid() {
    const TProfileRange& r = range_;
    // Each measurement opens its own context on the surface only to size a layout; nothing is
    // drawn.
    auto measure = [&](const std::string& text) {
        CairoContext c(surface_);
        return Layout(c.cr, text, kLabelPixels).Width();
    };
    auto xLabel = [&](double v, const std::string& unit) {
        const std::string number = ProfileNumberText(v);
        DrawLabel(number + unit, MapX(v), bottom_ + 5, 0, measure(number));
    };
    auto yLabel = [&](double v, const std::string& unit) {
        DrawLabel(ProfileNumberText(v) + unit, left_ - 5, MapY(v), 1, 0);
    };
    // The first multiple of the step above the minimum, then every step
    // below the maximum; steps that would give absurd counts draw no lines.
    auto lines = [&](double minimum, double maximum, double step, auto draw) {
        // Rejects zero, negative, NaN and infinite steps.
        if (!(step > 0) || !std::isfinite(step)) return;
        double k = std::ceil(minimum / step);
        // ceil gives a multiple at or above the minimum, and one equal to it is skipped because
        // the frame already draws that edge. Example: 0..7.5 with step 0.5 starts at k = 1 and
        // draws 0.5 through 7.0, which is 14 lines.
        if (k * step <= minimum) k += 1;
        // The count is checked before looping, so a tiny step over a wide range draws nothing
        // rather than a huge number of lines.
        if ((maximum - k * step) / step > kMaxGridLines) return;
        // Each value is recomputed as k * step rather than accumulated, so rounding errors do not
        // build up across lines.
        for (double v = k * step; v < maximum; k += 1, v = k * step)
            draw(v);
    };

    {
        CairoContext c(surface_);
        SetColor(c.cr, ScaleColor);
        cairo_set_line_width(c.cr, 1);
        const double dash[] = {1.0, 1.0};
        cairo_set_dash(c.cr, dash, 2, 0);
        // Grid lines run between the range's edge pixels. The +0.5 puts each 1-pixel dotted line
        // on pixel centres, so with antialiasing off it covers exactly one column or row.
        const double top = MapY(r.MaxY) + 0.5, bottom = MapY(r.MinY) + 0.5;
        const double left = MapX(r.MinX) + 0.5, right = MapX(r.MaxX) + 0.5;
        lines(r.MinX, r.MaxX, DivX, [&](double v) {
            cairo_move_to(c.cr, MapX(v) + 0.5, top);
            cairo_line_to(c.cr, MapX(v) + 0.5, bottom);
        });
        lines(r.MinY, r.MaxY, DivY, [&](double v) {
            cairo_move_to(c.cr, left, MapY(v) + 0.5);
            cairo_line_to(c.cr, right, MapY(v) + 0.5);
        });
        // All grid lines share one path and are stroked once.
        cairo_stroke(c.cr);
    }
    // Labels are drawn after the grid stroke. The interior lines and the minimum get bare numbers
    // and the maximum gets the unit, e.g. "0", "0.5" ... "7.0", "7.5km".
    lines(r.MinX, r.MaxX, DivX, [&](double v) { xLabel(v, ""); });
    xLabel(r.MinX, "");
    xLabel(r.MaxX, xUnit_);
    lines(r.MinY, r.MaxY, DivY, [&](double v) { yLabel(v, ""); });
    yLabel(r.MinY, "");
    yLabel(r.MaxY, yUnit_);
}

void TProfileMap::DrawProfile(const TProfile& profile) {
    {
        CairoContext c(surface_);
        // Repainting the background first lets DrawProfile run again on the same map without
        // earlier drawing showing through.
        SetColor(c.cr, BackgroundColor);
        cairo_paint(c.cr);
    }
    DrawGrid();
    CairoContext c(surface_);
    cairo_set_line_width(c.cr, 1);
    SetColor(c.cr, AxisColor);
    // The frame is stroked before the clip is set, so it is not clipped.
    cairo_rectangle(c.cr, left_ + 0.5, top_ + 0.5, right_ - left_, bottom_ - top_);
    cairo_stroke(c.cr);

    // An empty profile still gets background, grid and frame.
    if (profile.Count() == 0) return;
    cairo_rectangle(c.cr, left_, top_, right_ - left_, bottom_ - top_);
    // Curve points outside the range are cut at the plot area, and Truncate has already clamped
    // far-off coordinates into what Cairo can hold.
    cairo_clip(c.cr);
    SetColor(c.cr, LineColor);
    cairo_set_line_width(c.cr, std::max(1, LineWidth));
    cairo_set_line_join(c.cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(c.cr, CAIRO_LINE_CAP_ROUND);
    for (std::size_t i = 0; i < profile.Count(); ++i) {
        const TProfilePair p = profile.Get(i);
        const double px = MapX(p.x) + 0.5, py = MapY(p.y) + 0.5;
        if (i == 0)
            cairo_move_to(c.cr, px, py);
        else
            cairo_line_to(c.cr, px, py);
    }
    // a single pair still shows as a dot
    if (profile.Count() == 1) cairo_rel_line_to(c.cr, 0, 0);
    cairo_stroke(c.cr);
    cairo_reset_clip(c.cr);
}

void TProfileMap::DrawSectionMark(const std::string& name, double x, double y) {
    // Positions go through the current range, so the mark lines up with a curve drawn under the
    // same range.
    const int px = MapX(x), py = MapY(y);
    const int h = kSectionTextHeight;
    if (!name.empty()) {
        CairoContext c(surface_);
        cairo_set_antialias(c.cr, CAIRO_ANTIALIAS_DEFAULT);
        // The text runs downwards: turn the page a quarter clockwise and lay
        // the line out with east gravity, which keeps Japanese upright and
        // picks the vertical forms of punctuation and long vowel marks.
        Layout text(c.cr, ValidUtf8(name), h);
        PangoContext* context = pango_layout_get_context(text.layout);
        pango_context_set_base_gravity(context, PANGO_GRAVITY_EAST);
        pango_context_set_gravity_hint(context, PANGO_GRAVITY_HINT_NATURAL);
        // For h = 12 the origin moves to column px + 8 (integer 2/3 of h) at the top of the page
        // before the quarter turn, so afterwards u is a page row and v counts leftwards from that
        // column.
        cairo_translate(c.cr, px + h * 2 / 3, 0);
        cairo_rotate(c.cr, kPi / 2);
        // The layout is updated after the transform so that Pango lays it out for the turned
        // context.
        pango_cairo_update_layout(c.cr, text.layout);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(text.layout, nullptr, &logical);
        // In the turned frame u runs down the page and v leftwards from the
        // start column; the text fills h pixels to its left.
        const int length = logical.width;
        // Rows grow downwards, so py >= middle means the cross is in the lower half of the plot.
        const int middle = (top_ + bottom_) / 2;
        // low on the plot the name ends above the cross, high up it starts below
        const double startU = py >= middle ? py - h - length : py + h;
        // Centres the text's logical box on v = h/2, 6 pixels left of the start column for h = 12,
        // whatever the font's baseline.
        const double across = h / 2.0 - (logical.y + logical.height / 2.0);
        SetColor(c.cr, kSectionTextColor);
        // Subtracting logical.x makes the logical box, not the layout origin, begin at startU.
        cairo_move_to(c.cr, startU - logical.x, across);
        pango_cairo_show_layout(c.cr, text.layout);
    }
    // The cross is drawn in a fresh, untransformed context without antialiasing, even when there
    // is no name. It is 13 pixels wide and tall and centred on pixel (px, py).
    CairoContext c(surface_);
    SetColor(c.cr, kSectionCrossColor);
    cairo_set_line_width(c.cr, 1);
    cairo_move_to(c.cr, px - 6, py + 0.5);
    cairo_line_to(c.cr, px + 7, py + 0.5);
    cairo_move_to(c.cr, px + 0.5, py - 6);
    cairo_line_to(c.cr, px + 0.5, py + 7);
    cairo_stroke(c.cr);
}

std::string TProfileMap::EncodePng() const {
    std::string bytes;
    // Flushing hands any pending drawing to the image data before it is read.
    cairo_surface_flush(surface_);
    // The stream callback appends every chunk Cairo produces to bytes and always reports success,
    // so only Cairo's own failures leave the result empty.
    auto write = [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    if (cairo_surface_write_to_png_stream(surface_, write, &bytes) != CAIRO_STATUS_SUCCESS) return {};
    return bytes;
}

Bitmap24 TProfileMap::ToBitmap() const {
    cairo_surface_flush(surface_);
    Bitmap24 bitmap(width_, height_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    // Rows are stride bytes apart, which can exceed width * 4, so each row is addressed through
    // the stride.
    const int stride = cairo_image_surface_get_stride(surface_);
    std::uint8_t* out = bitmap.Pixels.data();
    for (int row = 0; row < height_; ++row) {
        const auto* line =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(row) * stride);
        for (int col = 0; col < width_; ++col) {
            // Cairo's RGB24 keeps each pixel as a native 32-bit word with blue in the low byte,
            // then green, then red. The bytes are written in that order, three per pixel, and the
            // unused top byte is dropped.
            const std::uint32_t v = line[col];
            *out++ = static_cast<std::uint8_t>(v);
            *out++ = static_cast<std::uint8_t>(v >> 8);
            *out++ = static_cast<std::uint8_t>(v >> 16);
        }
    }
    return bitmap;
}

// ---- the track's profile

// Each pair after the first closes a group of points: its x is the distance
// at the group's last point, its y the group's mean altitude. A group closes
// once it spans the interval, at the last point, or before a long step.
void BuildProfile(const TTrack& track, TProfile& profile, double interval) {
    const std::vector<TTrackPoint>& p = track.Points;
    if (p.empty()) return;
    // The first pair is the starting point at distance 0, and each later point adds at most one
    // pair, so a capacity equal to the point count always suffices.
    profile.Add(0.0, p[0].Height);
    double total = 0, acc = 0, sum = 0;
    int n = 0;
    for (std::size_t i = 1; i < p.size(); ++i) {
        const double seg = HorizontalDistance(p[i], p[i - 1]);
        // next looks one segment ahead so a long step is not averaged into the current group;
        // after the last point it is 0.
        const double next = i + 1 < p.size() ? HorizontalDistance(p[i + 1], p[i]) : 0.0;
        total += seg;
        acc += seg;
        sum += p[i].Height;
        ++n;
        // Example with interval 100 and steps of 40, 40, 150 and 30: point 2 closes before the 150
        // step (x 0.08, mean of points 1 and 2), point 3 closes at 150 (x 0.23), and point 4
        // closes as the last (x 0.26). An interval of 0 closes a group at every point.
        if (acc >= interval || i + 1 == p.size() || next >= interval) {
            profile.Add(total * 0.001, sum / n);
            acc = sum = 0;
            n = 0;
        }
    }
}

std::unique_ptr<TProfileMap> DrawTrackProfile(const TTrack& track, const ProfileMapStyle& style) {
    // The capacity equals the point count, which BuildProfile cannot exceed.
    TProfile profile(track.Count());
    BuildProfile(track, profile, style.Interval);
    auto map = std::make_unique<TProfileMap>(style.Width, style.Height);
    map->SetUnits("km", "m");
    if (style.AutoSetting) {
        // AutoSetting keeps TProfileMap's default margins and colours. AutoFitRange picks steps
        // from the raw extent, and the second AutoDivision recomputes them from the rounded range.
        map->AutoFitRange(profile);
        map->AutoDivision();
    } else {
        map->SetMargins(style.MarginLeft, style.MarginTop, style.MarginBottom, style.MarginRight);
        map->LineColor = style.LineColor;
        map->LineWidth = style.LineWidth;
        map->AxisColor = style.AxisColor;
        map->ScaleColor = style.ScaleColor;
        map->LabelColor = style.LabelColor;
        // With AutoFit off, the style's range goes through SetRange, and an invalid one throws
        // ProfileError.
        if (style.AutoFit)
            map->AutoFitRange(profile);
        else
            map->SetRange({style.RangeLeft, style.RangeBottom, style.RangeRight, style.RangeTop});
        // Steps are set after the range. With AutoDivision they derive from it; otherwise the
        // style's DivX and DivY are used as they are, and DrawGrid skips any that are not positive
        // and finite.
        if (style.AutoDivision) {
            map->AutoDivision();
        } else {
            map->DivX = style.DivX;
            map->DivY = style.DivY;
        }
    }
    map->DrawProfile(profile);
    for (const TTrackPoint& point : track.Points) {
        // Only points whose link resolves to a waypoint marked Section get a mark. It is placed at
        // that waypoint's own total distance and height, not the point's.
        const TWaypoint* waypoint = ResolveWaypointLink(point.Waypoint);
        if (waypoint && waypoint->Section)
            map->DrawSectionMark(waypoint->Name, waypoint->PointStatistics.TotalDistance * 0.001,
                                 waypoint->Height);
    }
    return map;
}

bool WriteTrackProfileImage(TTrack& track, const std::string& pngFile, int width, int height,
                            UserInterface& ui) {
    if (track.Empty()) return false;
    // Non-finite coordinates are refused with the range message before any drawing.
    if (!AllFinite(track)) {
        ui.ShowErrorBox(Tr(kMsgBadProfileRange));
        return false;
    }
    ProfileMapStyle& style = track.ProfileMapStyle;
    // AutoSetting writes into the track's own style, so the interval and size used here stay
    // recorded in the track.
    if (style.AutoSetting) {
        if (width <= 0) {
            ui.ShowErrorBox(Tr(kMsgZeroMapWidth));
            return false;
        }
        // One profile pair per pixel of width: a length of 12000 at width 600 gives an interval of
        // 20. The width check above keeps this from dividing by zero.
        style.Interval = track.Length() / width;
        style.Width = width;
        style.Height = height;
    }
    std::string png;
    try {
        std::unique_ptr<TProfileMap> map = DrawTrackProfile(track, style);
        png = map->EncodePng();
        // An empty PNG from a failed encoding is reported as running out of memory.
        if (png.empty()) throw std::bad_alloc();
    } catch (const ProfileError& e) {
        ui.ShowErrorBox(e.what());
        return false;
    } catch (const std::bad_alloc&) {
        ui.ShowErrorBox(Tr(kMsgNoProfileMemory));
        return false;
    }
    return SaveExportFile(pngFile, png, ui);
}

int ProfileImageWidth(const TExportStyle& style) {
    // Example: MapWidth 600 with a shown 200-pixel marker list gives 800; a hidden list adds
    // nothing.
    return style.MapWidth + (style.ShowMarkerList ? style.MarkerListWidth : 0);
}

void WriteProfileImages(const std::string& pageFile, const std::vector<TTrack*>& tracks,
                        const TExportStyle& style, double profileMapAspect, UserInterface& ui) {
    const std::string folder = CompanionFolder(pageFile);
    std::error_code ec;
    // The error_code overload does not throw, and an already existing folder is accepted because
    // only the is_directory check decides.
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        ui.ShowErrorBox(Tr(kMsgNoProfileFolder));
        return;
    }
    const int width = ProfileImageWidth(style);
    // Example: width 800 and aspect 0.25 give 200, and the cast truncates toward zero.
    const double h = width * profileMapAspect;
    // a NaN or huge aspect must not reach the integer conversion
    const int height = std::isfinite(h) && std::fabs(h) < 1e9 ? static_cast<int>(h) : kMaxProfileMapSide + 1;
    // The page's stem names the images: "tour.html" gives "tour_prf0.png", "tour_prf1.png" and so
    // on.
    const std::string name = std::filesystem::path(pageFile).stem().string();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        TTrack* track = tracks[i];
        // Skipped tracks still use up their index, so file numbers follow positions in tracks. A
        // failure on one track is shown by WriteTrackProfileImage and does not stop the rest.
        if (!track || track->Empty()) continue;
        WriteTrackProfileImage(*track, JoinPath(folder, name + "_prf" + std::to_string(i) + ".png"), width,
                               height, ui);
    }
}

}  // namespace tb
