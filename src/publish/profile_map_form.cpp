/*
 * Moves a track's profile map style to and from the dialog's text fields and draws the dialog's
 * preview. LoadProfileMapForm formats numbers the same way whatever the user's locale.
 * StoreProfileMapForm parses and checks each field in form order into a copy of the style, writes
 * the copy back only when every field passes, and otherwise returns the first error text.
 * PreviewProfileMap runs the same store on a scratch style and draws the result as a Bitmap24.
 */
#include "publish/profile_map_form.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>

#include "model/dialogs/property_forms.h"
#include "model/track.h"
#include "model/waypoint.h"
#include "publish/profile_map.h"
#include "platform/i18n.h"

namespace tb {

namespace {

// "%.1f" and "%.0f" whatever the user's locale.
std::string Fixed(double value, int decimals) {
    // 400 characters hold any finite double in fixed notation with the one or zero decimals used
    // here; on failure the text is "0".
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

// A spin box: a whole number, pulled into the box's range as the control does.
bool Spin(const std::string& text, long long lowest, long long highest, std::int32_t& value) {
    std::optional<long long> v = ParseWholeNumber(text);
    if (!v) return false;
    // Out-of-range numbers are clamped, not refused: a width of 5000 becomes 2048 and a negative
    // margin becomes 0. Clamping before the cast keeps the value inside int32.
    value = static_cast<std::int32_t>(std::clamp(*v, lowest, highest));
    return true;
}

// Text that does not parse returns false and leaves value as it was.
bool Decimal(const std::string& text, double& value) {
    std::optional<double> v = ParseDecimalNumber(text);
    if (!v) return false;
    value = *v;
    return true;
}

}  // namespace

ProfileMapForm LoadProfileMapForm(const ProfileMapStyle& style, bool severalTracks) {
    ProfileMapForm form;
    form.Width = std::to_string(style.Width);
    form.Height = std::to_string(style.Height);
    form.MarginLeft = std::to_string(style.MarginLeft);
    form.MarginTop = std::to_string(style.MarginTop);
    form.MarginRight = std::to_string(style.MarginRight);
    form.MarginBottom = std::to_string(style.MarginBottom);
    // Distances in kilometres keep one decimal and altitudes in metres none.
    form.Xmin = Fixed(style.RangeLeft, 1);
    form.Xmax = Fixed(style.RangeRight, 1);
    form.Ymin = Fixed(style.RangeBottom, 0);
    form.Ymax = Fixed(style.RangeTop, 0);
    form.AutoFit = style.AutoFit;
    form.AutoDivision = style.AutoDivision;
    form.DivX = Fixed(style.DivX, 1);
    form.DivY = Fixed(style.DivY, 0);
    form.AxisColor = style.AxisColor;
    form.ScaleColor = style.ScaleColor;
    form.LabelColor = style.LabelColor;
    form.LineColor = style.LineColor;
    form.Interval = Fixed(style.Interval, 0);
    form.LineWidth = std::to_string(style.LineWidth);
    // The preview is offered only when the dialog edits a single track.
    form.PreviewEnabled = !severalTracks;
    return form;
}

std::optional<std::string> StoreProfileMapForm(const ProfileMapForm& form, ProfileMapStyle& style) {
    const std::string badNumber = kMsgBadNumber;
    // All work happens on a copy, and style is assigned only at the end, so any error leaves it
    // unchanged.
    ProfileMapStyle s = style;
    if (!Spin(form.Width, 10, 2048, s.Width) || !Spin(form.Height, 10, 2048, s.Height) ||
        !Spin(form.MarginLeft, 0, 512, s.MarginLeft) || !Spin(form.MarginTop, 0, 512, s.MarginTop) ||
        !Spin(form.MarginRight, 0, 512, s.MarginRight) || !Spin(form.MarginBottom, 0, 512, s.MarginBottom))
        return badNumber;
    s.AutoFit = form.AutoFit;
    if (!Decimal(form.Xmin, s.RangeLeft) || !Decimal(form.Xmax, s.RangeRight)) return badNumber;
    // The distance range must start at 0 or above and strictly increase; the altitude range may be
    // negative but must increase.
    if (s.RangeLeft < 0 || s.RangeLeft >= s.RangeRight) return std::string(Tr(kMsgBadDistanceRange));
    if (!Decimal(form.Ymin, s.RangeBottom) || !Decimal(form.Ymax, s.RangeTop)) return badNumber;
    if (s.RangeTop <= s.RangeBottom) return std::string(Tr(kMsgBadAltitudeRange));
    s.AxisColor = form.AxisColor;
    s.AutoDivision = form.AutoDivision;
    if (!Decimal(form.DivX, s.DivX)) return badNumber;
    // Steps are checked even when AutoDivision is on, just as the range is checked even when
    // AutoFit is on.
    if (s.DivX < 0.01) return std::string(Tr(kMsgDivXTooSmall));
    if (!Decimal(form.DivY, s.DivY)) return badNumber;
    if (s.DivY < 1) return std::string(Tr(kMsgDivYTooSmall));
    s.ScaleColor = form.ScaleColor;
    s.LabelColor = form.LabelColor;
    if (!Decimal(form.Interval, s.Interval)) return badNumber;
    if (s.Interval < 0) return std::string(Tr(kMsgNegativeInterval));
    // Line width is clamped to 1..20 like the other spin boxes.
    if (!Spin(form.LineWidth, 1, 20, s.LineWidth)) return badNumber;
    s.LineColor = form.LineColor;
    style = s;
    return std::nullopt;
}

ProfilePreview PreviewProfileMap(const ProfileMapForm& form, TTrack& track, const TWaypointList& waypoints,
                                 const TPreference& preference) {
    ProfilePreview result;
    if (track.Empty()) return result;
    ProfileMapStyle style = track.ProfileMapStyle;
    // The form is stored into a copy of the track's style, so previewing leaves the track's saved
    // style as it was.
    if (auto error = StoreProfileMapForm(form, style)) {
        result.Error = *error;
        return result;
    }
    style.AutoSetting = false;  // the dialog's values are the style
    try {
        // Sections are linked and statistics computed before drawing because DrawTrackProfile
        // places each section mark from the waypoint link and its TotalDistance.
        LinkSectionWaypoints(waypoints, track);
        ComputeTrackStatistics(track, preference);
        // The map is converted to a bitmap and released within this expression, and only
        // ProfileError and std::bad_alloc are turned into error text.
        result.Image = DrawTrackProfile(track, style)->ToBitmap();
    } catch (const ProfileError& e) {
        result.Error = e.what();
    } catch (const std::bad_alloc&) {
        result.Error = Tr(kMsgNoPreviewMemory);
    }
    return result;
}

}  // namespace tb
