/*
 * Loads and stores the program's settings and the document's defaults in an INI file. One list of
 * keys, EachKey, is run with a Reader or a Writer visitor, so both directions use the same
 * sections, keys and order. The Reader keeps a field's current value when its key is missing, so
 * the fields should hold their defaults, such as those from DefaultAppSettings, before
 * ReadSettings runs. After reading, the preferred time zone is copied into the document's property
 * record.
 */
#include "storage/settings.h"

#include <cmath>
#include <limits>

#include "model/tour_document.h"
#include "platform/folders.h"
#include "platform/i18n.h"

namespace tb {
namespace {

// Reads keys into the fields; the field's current value is the default.
struct Reader {
    // Held by reference; a Reader lives only for one EachKey call.
    const IniFile& ini;
    // The current value is the default, so a missing key leaves the field unchanged.
    void String(const char* s, const std::string& k, std::string& v) const { v = ini.ReadString(s, k, v); }
    // Reading is the same as for String; only writing treats these keys differently.
    void Optional(const char* s, const std::string& k, std::string& v) const { String(s, k, v); }
    void Integer(const char* s, const std::string& k, std::int32_t& v) const { v = ini.ReadInteger(s, k, v); }
    void Bool(const char* s, const std::string& k, bool& v) const { v = ini.ReadBool(s, k, v); }
    void Float(const char* s, const std::string& k, double& v) const { v = ini.ReadFloat(s, k, v); }
    // An integer key held in a double.
    void WholeNumber(const char* s, const std::string& k, double& v) const {
        // The field changes only when the text parses as an integer; a missing key or other text
        // leaves it unchanged.
        if (auto text = ini.ReadString(s, k, ""); ParseIniInteger(text)) v = *ParseIniInteger(text);
    }
};

// Writes the fields.
struct Writer {
    IniFile& ini;
    void String(const char* s, const std::string& k, const std::string& v) const { ini.WriteString(s, k, v); }
    // A key of our own that only a chosen value writes, so the file of
    // someone who never chose stays as it always was.
    void Optional(const char* s, const std::string& k, const std::string& v) const {
        // Written when non-empty or already present, so clearing a chosen value stores an empty
        // string rather than leaving the old one.
        if (!v.empty() || ini.HasKey(s, k)) ini.WriteString(s, k, v);
    }
    void Integer(const char* s, const std::string& k, std::int32_t v) const { ini.WriteInteger(s, k, v); }
    void Bool(const char* s, const std::string& k, bool v) const { ini.WriteBool(s, k, v); }
    void Float(const char* s, const std::string& k, double v) const { ini.WriteFloat(s, k, v); }
    // Truncated towards zero, as the integer key has always been written.
    void WholeNumber(const char* s, const std::string& k, double v) const {
        constexpr double lo = std::numeric_limits<std::int32_t>::min();
        constexpr double hi = std::numeric_limits<std::int32_t>::max();
        // Examples: 12.9 gives 12, -3.7 gives -3, nan gives 0 and 1e12 gives 2147483647; clamping
        // before the cast keeps the conversion within the int32 range.
        double t = std::isfinite(v) ? std::trunc(v) : 0.0;
        ini.WriteInteger(s, k, static_cast<std::int32_t>(t < lo ? lo : (t > hi ? hi : t)));
    }
};

// Every key in file order; the same list serves reading and writing.
template <class Visitor, class Document, class Settings>
void EachKey(const Visitor& v, Document& doc, Settings& app) {
    // Called with const document and settings for writing and mutable ones for reading, so each
    // field reference binds to what the visitor takes; a key added or removed here changes both
    // reading and writing.
    auto& pref = doc.Preference;
    v.Float("Preferences", "TimeZone", pref.TimeZone);
    v.Float("Preferences", "LowLimitSpeed", pref.LowLimitSpeed);
    v.Integer("Preferences", "MinStopTime", pref.MinStopTime);
    v.Float("Preferences", "AveragingInterval", pref.AveragingInterval);
    v.Float("Preferences", "ProfileMapAspect", pref.ProfileMapAspect);
    v.Integer("Preferences", "TimeLineHeight", pref.TimeLineHeight);
    v.Bool("Preferences", "UseCameraTime", pref.UseCameraTime);
    v.Bool("Preferences", "EnableGeoTag", pref.EnableGeoTag);
    v.Integer("Preferences", "JpegScale", pref.JpegScale);

    // Author is the only property record field kept in the settings.
    v.String("Document", "Author", doc.DocumentProperty.Author);

    const char* gm = "GoogleMaps";
    auto& es = doc.ExportStyle;
    v.Integer(gm, "MapWidth", es.MapWidth);
    v.Integer(gm, "MapHeight", es.MapHeight);
    v.Integer(gm, "ZoomLevel", es.ZoomLevel);
    v.Bool(gm, "AutoZoom", es.AutoZoom);
    v.Integer(gm, "MapControlType", es.MapControlType);
    v.Integer(gm, "InitialMapType", es.InitialMapType);
    v.Integer(gm, "MarkerListWidth", es.MarkerListWidth);
    v.Integer(gm, "ContentWidthExtent", es.ContentWidthExtent);
    v.Bool(gm, "ShowScale", es.ShowScale);
    v.Bool(gm, "DoubleClickZoom", es.DoubleClickZoom);
    v.Bool(gm, "WheelZoom", es.WheelZoom);
    v.Bool(gm, "OverviewMap", es.OverviewMap);
    v.Bool(gm, "ShowMarkerList", es.ShowMarkerList);
    v.Bool(gm, "ShowDate", es.ShowDate);
    v.Bool(gm, "ShowTime", es.ShowTime);
    v.Bool(gm, "ShowLocation", es.ShowLocation);
    v.Bool(gm, "ShowHeight", es.ShowHeight);
    v.Bool(gm, "RoutePlay", es.RoutePlay);
    v.Bool(gm, "ShowMeterPanel", es.ShowMeterPanel);
    v.Bool(gm, "RealTimePlay", es.RealTimePlay);
    v.Bool(gm, "ShowProfileMap", es.ShowProfileMap);
    v.Bool(gm, "ShowTimeLine", es.ShowTimeLine);
    v.Bool(gm, "ShowTraining", es.ShowTraining);
    v.Bool(gm, "ShowAnalysis", es.ShowAnalysis);
    v.Bool(gm, "ShowSectionAnalysis", es.ShowSectionAnalysis);
    v.Bool(gm, "ShowReport", es.ShowReport);
    v.Bool(gm, "CreateImage", es.CreateImage);
    v.Integer(gm, "ImageSize", es.ImageSize);
    v.Integer(gm, "JPEGQuality", es.JPEGQuality);
    v.Bool(gm, "ShowImage", es.ShowImage);
    v.Bool(gm, "ShowRoutePoint", es.ShowRoutePoint);
    v.Bool(gm, "LinkGPX", es.LinkGPX);

    v.Integer("StaticMaps", "MarkerSize", doc.StaticMapOptions.MarkerSize);
    v.Integer("StaticMaps", "MarkerColor", doc.StaticMapOptions.MarkerColor);

    v.Integer("KMLOptions", "AltitudeMode", doc.KmlOptions.AltitudeMode);
    v.Integer("KMLOptions", "Tessellate", doc.KmlOptions.Tessellate);
    v.Integer("KMLOptions", "Extrude", doc.KmlOptions.Extrude);

    const char* tp = "TrackProperties";
    auto& td = doc.TrackDefaults;
    v.Integer(tp, "Color", td.Color);
    v.Integer(tp, "Width", td.Width);
    v.Float(tp, "Opacity", td.Opacity);
    // HiddenRadius is a double in memory but an integer key in the file, hence WholeNumber.
    v.WholeNumber(tp, "HiddenRadius", td.HiddenRadius);
    v.Bool(tp, "HideInitial", td.HideInitial);
    v.Bool(tp, "HideFinal", td.HideFinal);
    v.Bool(tp, "DoReduce", td.DoReduce);
    v.Integer(tp, "TargetPoints", td.TargetPoints);

    v.Integer("RouteProperties", "Color", doc.RouteDefaults.Color);
    v.Integer("RouteProperties", "Width", doc.RouteDefaults.Width);
    v.Float("RouteProperties", "Opacity", doc.RouteDefaults.Opacity);

    const char* pm = "ProfileMap";
    auto& ps = doc.ProfileDefaults;
    v.Integer(pm, "Width", ps.Width);
    v.Integer(pm, "Height", ps.Height);
    v.Integer(pm, "MarginLeft", ps.MarginLeft);
    v.Integer(pm, "MarginTop", ps.MarginTop);
    v.Integer(pm, "MarginRight", ps.MarginRight);
    v.Integer(pm, "MarginBottom", ps.MarginBottom);
    v.Float(pm, "RangeLeft", ps.RangeLeft);
    v.Float(pm, "RangeTop", ps.RangeTop);
    v.Float(pm, "RangeRight", ps.RangeRight);
    v.Float(pm, "RangeBottom", ps.RangeBottom);
    v.Float(pm, "DivX", ps.DivX);
    v.Float(pm, "DivY", ps.DivY);
    v.Integer(pm, "LineColor", ps.LineColor);
    v.Integer(pm, "LineWidth", ps.LineWidth);
    v.Integer(pm, "AxisColor", ps.AxisColor);
    v.Integer(pm, "ScaleColor", ps.ScaleColor);
    v.Integer(pm, "LabelColor", ps.LabelColor);
    v.Bool(pm, "AutoFit", ps.AutoFit);
    v.Bool(pm, "AutoDivision", ps.AutoDivision);
    v.Bool(pm, "AutoSetting", ps.AutoSetting);
    v.Float(pm, "Interval", ps.Interval);

    v.Bool("TemporarySettings", "CreateThumbnail", app.CreateThumbnail);
    v.Bool("TemporarySettings", "AssocTourFile", app.AssocTourFile);

    const char* dirs = "Directories";
    v.String(dirs, "DataDir", app.DataDir);
    v.String(dirs, "ImportDir", app.ImportDir);
    v.String(dirs, "ExportDir", app.ExportDir);
    v.String(dirs, "ExportHTMLDir", app.ExportHTMLDir);
    v.String(dirs, "ExportKMLDir", app.ExportKMLDir);
    v.String(dirs, "TemplateDir", app.TemplateDir);
    v.String(dirs, "ImageDir", app.ImageDir);
    v.String(dirs, "SmfDir", app.SmfDir);

    v.String("Files", "TemplateFile", app.TemplateFile);
    v.String("Files", "StyleTemplate", app.StyleTemplate);
    // The one key written only once a value has been chosen.
    v.Optional("Files", "PageLanguage", app.PageLanguage);

    v.Integer("GPS", "Interface", app.GpsInterface);
    v.Integer("GPS", "Port", app.SerialPortNumber);
    v.Integer("GPS", "Device", app.DeviceIndex);

    // Keys carry the account index from 0, such as "Host0" for the first account.
    for (int i = 0; i < kFtpAccountCount; ++i) {
        auto& a = app.FtpAccounts[static_cast<std::size_t>(i)];
        const std::string n = std::to_string(i);
        v.String("FTP", "Name" + n, a.Name);
        v.String("FTP", "Host" + n, a.Host);
        v.String("FTP", "User" + n, a.User);
        v.String("FTP", "Password" + n, a.Password);
        v.Integer("FTP", "Port" + n, a.Port);
        v.Bool("FTP", "Passive" + n, a.Passive);
        v.String("FTP", "BaseDir" + n, a.BaseDir);
        v.Bool("FTP", "UseTLS" + n, a.UseTLS);
    }
    // Read and written after all accounts.
    v.Integer("FTP", "DefaultHost", app.DefaultHost);
}

}  // namespace

AppSettings DefaultAppSettings(const std::string& documentsFolder, const std::string& programFolder) {
    AppSettings s;
    // All eight directories start at the documents folder.
    for (std::string* dir : {&s.DataDir, &s.ImportDir, &s.ExportDir, &s.ExportHTMLDir, &s.ExportKMLDir,
                             &s.TemplateDir, &s.ImageDir, &s.SmfDir}) {
        *dir = documentsFolder;
    }
    s.TemplateFile = JoinPath(programFolder, "template.html");
    s.StyleTemplate = JoinPath(programFolder, "style.tpl");
    for (int i = 0; i < kFtpAccountCount; ++i) {
        // Display names count from 1 while the keys count from 0: account 0 gets the format with
        // {1} replaced by "1".
        s.FtpAccounts[static_cast<std::size_t>(i)].Name = Format(Tr("ホスト{1}"), {std::to_string(i + 1)});
    }
    return s;
}

void ReadSettings(const IniFile& ini, TourDocument& document, AppSettings& settings) {
    // Reading over the fields keeps the values of any keys the file lacks.
    EachKey(Reader{ini}, document, settings);
    // Done after reading, so the document starts in the time zone just read from the preferences.
    document.DocumentProperty.TimeZone = document.Preference.TimeZone;
}

void WriteSettings(IniFile& ini, const TourDocument& document, const AppSettings& settings) {
    EachKey(Writer{ini}, document, settings);
}

}  // namespace tb
