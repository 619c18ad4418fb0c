/*
 * Tests how TCoreForm loads its settings file when it is built and writes it at Shutdown or when
 * it is destroyed. The cases are: defaults when no file exists, changed values surviving a
 * restart, fallbacks for values that do not parse, unknown keys kept, removal of the preview
 * files, the per-user location taken from XDG_CONFIG_HOME, and a failed write reported to the
 * caller. Each test works in a fresh TempDir. TestFolders fixes the documents and program folders
 * to literal paths because they appear word for word in the expected file text.
 */
#include "storage/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "model/tour_document.h"
#include "platform/text_encoding.h"
#include "storage/core_form.h"
#include "test_support.h"

namespace tb {
namespace {

// The writable folders (temp and user data) live in the test's own folder. The documents and
// program folders are never created; they only reach the file as text, for example as every
// [Directories] value, /home/u/Documents/.
HubFolders TestFolders(const test::TempDir& dir) {
    HubFolders f;
    f.TempFolder = dir.File("tmp/");
    f.DocumentsFolder = "/home/u/Documents/";
    f.ProgramFolder = "/opt/tb/";
    f.UserDataFolder = dir.File("config/Hillcrest/");
    f.SettingsFilePath = f.UserDataFolder + "trailbook.ini";
    f.PreviewPagePath = f.TempFolder + "GoogleMapsPreview.html";
    f.PreviewTemplatePath = f.ProgramFolder + "googlemaps.tpl";
    return f;
}

// The whole file as written from the defaults: every key, in order.
const char* const kDefaultFile[] = {
    "[Preferences]",
    "TimeZone=9",
    "LowLimitSpeed=1",
    "MinStopTime=30",
    "AveragingInterval=200",
    "ProfileMapAspect=0.4",
    "TimeLineHeight=320",
    "UseCameraTime=0",
    "EnableGeoTag=1",
    "JpegScale=1",
    "",
    "[Document]",
    "Author=",
    "",
    "[GoogleMaps]",
    "MapWidth=960",
    "MapHeight=600",
    "ZoomLevel=12",
    "AutoZoom=1",
    "MapControlType=0",
    "InitialMapType=0",
    "MarkerListWidth=160",
    "ContentWidthExtent=0",
    "ShowScale=1",
    "DoubleClickZoom=1",
    "WheelZoom=1",
    "OverviewMap=1",
    "ShowMarkerList=1",
    "ShowDate=1",
    "ShowTime=1",
    "ShowLocation=1",
    "ShowHeight=1",
    "RoutePlay=1",
    "ShowMeterPanel=0",
    "RealTimePlay=0",
    "ShowProfileMap=1",
    "ShowTimeLine=0",
    "ShowTraining=0",
    "ShowAnalysis=1",
    "ShowSectionAnalysis=0",
    "ShowReport=0",
    "CreateImage=1",
    "ImageSize=280",
    "JPEGQuality=85",
    "ShowImage=1",
    "ShowRoutePoint=0",
    "LinkGPX=0",
    "",
    "[StaticMaps]",
    "MarkerSize=2",
    "MarkerColor=5",
    "",
    "[KMLOptions]",
    "AltitudeMode=0",
    "Tessellate=1",
    "Extrude=0",
    "",
    "[TrackProperties]",
    "Color=255",
    "Width=3",
    "Opacity=0.7",
    "HiddenRadius=500",
    "HideInitial=0",
    "HideFinal=0",
    "DoReduce=0",
    "TargetPoints=1000",
    "",
    "[RouteProperties]",
    "Color=16711680",
    "Width=3",
    "Opacity=0.7",
    "",
    "[ProfileMap]",
    "Width=960",
    "Height=384",
    "MarginLeft=50",
    "MarginTop=20",
    "MarginRight=40",
    "MarginBottom=30",
    "RangeLeft=0",
    "RangeTop=1000",
    "RangeRight=100",
    "RangeBottom=0",
    "DivX=10",
    "DivY=100",
    "LineColor=16711680",
    "LineWidth=1",
    "AxisColor=0",
    "ScaleColor=12632256",
    "LabelColor=0",
    "AutoFit=1",
    "AutoDivision=1",
    "AutoSetting=1",
    "Interval=100",
    "",
    "[TemporarySettings]",
    "CreateThumbnail=1",
    "AssocTourFile=0",
    "",
    "[Directories]",
    "DataDir=/home/u/Documents/",
    "ImportDir=/home/u/Documents/",
    "ExportDir=/home/u/Documents/",
    "ExportHTMLDir=/home/u/Documents/",
    "ExportKMLDir=/home/u/Documents/",
    "TemplateDir=/home/u/Documents/",
    "ImageDir=/home/u/Documents/",
    "SmfDir=/home/u/Documents/",
    "",
    "[Files]",
    "TemplateFile=/opt/tb/template.html",
    "StyleTemplate=/opt/tb/style.tpl",
    "",
    "[GPS]",
    "Interface=0",
    "Port=1",
    "Device=0",
    "",
    "[FTP]",
    "Name0=ホスト1",
    "Host0=",
    "User0=",
    "Password0=",
    "Port0=21",
    "Passive0=1",
    "BaseDir0=/",
    "UseTLS0=0",
    "Name1=ホスト2",
    "Host1=",
    "User1=",
    "Password1=",
    "Port1=21",
    "Passive1=1",
    "BaseDir1=/",
    "UseTLS1=0",
    "Name2=ホスト3",
    "Host2=",
    "User2=",
    "Password2=",
    "Port2=21",
    "Passive2=1",
    "BaseDir2=/",
    "UseTLS2=0",
    "Name3=ホスト4",
    "Host3=",
    "User3=",
    "Password3=",
    "Port3=21",
    "Passive3=1",
    "BaseDir3=/",
    "UseTLS3=0",
    "Name4=ホスト5",
    "Host4=",
    "User4=",
    "Password4=",
    "Port4=21",
    "Passive4=1",
    "BaseDir4=/",
    "UseTLS4=0",
    "DefaultHost=0",
    "",
};

TEST(Settings, WithoutAFileTheHubStartsFromTheDefaultsAndWritesThemAtExit) {
    test::TempDir dir;
    const HubFolders folders = TestFolders(dir);
    {
        TCoreForm hub(folders);
        EXPECT_TRUE(std::filesystem::is_directory(folders.UserDataFolder));
        // DefaultAppSettings takes the documents and program folders, which is why those two paths
        // fill [Directories] and [Files] in kDefaultFile.
        EXPECT_EQ(hub.Settings(), DefaultAppSettings("/home/u/Documents/", "/opt/tb/"));
        EXPECT_EQ(hub.Document().Preference, TPreference{});
        EXPECT_EQ(hub.Document().DocumentProperty.TimeZone, 9.0);
        EXPECT_FALSE(std::filesystem::exists(folders.SettingsFilePath));  // only written at exit
    }
    // Every entry, the blank ones and the final empty one included, gets CRLF, so the expected
    // file ends with an empty line. The text is compared as CP932 bytes, which also checks the
    // non-ASCII FTP names.
    std::string expected;
    for (const char* line : kDefaultFile)
        expected += std::string(line) + "\r\n";
    EXPECT_EQ(test::ReadFileBytes(folders.SettingsFilePath), Utf8ToCp932(expected));
    struct stat st {};
    // ASSERT rather than EXPECT, because st holds nothing meaningful if stat failed.
    ASSERT_EQ(stat(folders.SettingsFilePath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds the FTP passwords
}

// Values are changed inside a scope, so the first hub is shut down and destroyed before the second
// hub reads the same file.
TEST(Settings, ChangedValuesComeBackAtTheNextStart) {
    test::TempDir dir;
    const HubFolders folders = TestFolders(dir);
    {
        TCoreForm hub(folders);
        TourDocument& doc = hub.Document();
        doc.Preference.TimeZone = 5.75;
        // 0.1 + 0.2 is 0.30000000000000004, not 0.3. Getting exactly that back shows doubles are
        // written with enough digits to round-trip.
        doc.Preference.LowLimitSpeed = 0.1 + 0.2;
        doc.Preference.EnableGeoTag = false;
        doc.DocumentProperty.Author = "山田";
        doc.ExportStyle.ShowMeterPanel = true;
        // APIKey is changed but comes back empty below, so it is not among the stored keys.
        doc.ExportStyle.APIKey = "not stored";
        // 350.7 is written as 350 and read back as 350.0, because this key holds a whole number.
        doc.TrackDefaults.HiddenRadius = 350.7;
        doc.RouteDefaults.Opacity = 0.55;
        doc.ProfileDefaults.RangeTop = 2500.25;
        doc.KmlOptions.Extrude = 1;
        doc.StaticMapOptions.MarkerColor = 9;
        AppSettings& s = hub.Settings();
        s.CreateThumbnail = false;
        s.SmfDir = "/music";
        s.DeviceIndex = 4;
        // The '@', the inner space and the trailing space must all come back, so values are not
        // trimmed on the way in or out.
        s.FtpAccounts[3].Password = "p@ss word ";
        s.FtpAccounts[3].Passive = false;
        s.FtpAccounts[3].UseTLS = true;
        s.DefaultHost = 3;
        s.PageLanguage = "en";
        std::string error;
        ASSERT_TRUE(hub.Shutdown(&error)) << error;
    }
    const std::string text = test::ReadFileBytes(folders.SettingsFilePath);
    // The CRLF on both sides makes only a whole line match, not a key that merely ends in
    // HiddenRadius.
    EXPECT_NE(text.find("\r\nHiddenRadius=350\r\n"), std::string::npos);

    TCoreForm again(folders);
    const TourDocument& doc = again.Document();
    EXPECT_EQ(doc.Preference.TimeZone, 5.75);
    // Only Preference.TimeZone was set, yet DocumentProperty.TimeZone also comes back as 5.75, so
    // loading the preference sets the document's time zone too.
    EXPECT_EQ(doc.DocumentProperty.TimeZone, 5.75);
    EXPECT_EQ(doc.Preference.LowLimitSpeed, 0.1 + 0.2);
    EXPECT_FALSE(doc.Preference.EnableGeoTag);
    EXPECT_EQ(doc.DocumentProperty.Author, "山田");
    EXPECT_TRUE(doc.ExportStyle.ShowMeterPanel);
    EXPECT_EQ(doc.ExportStyle.APIKey, "");
    EXPECT_EQ(doc.TrackDefaults.HiddenRadius, 350.0);
    EXPECT_EQ(doc.RouteDefaults.Opacity, 0.55);
    EXPECT_EQ(doc.ProfileDefaults.RangeTop, 2500.25);
    EXPECT_EQ(doc.KmlOptions.Extrude, 1);
    EXPECT_EQ(doc.StaticMapOptions.MarkerColor, 9);
    const AppSettings& s = again.Settings();
    EXPECT_FALSE(s.CreateThumbnail);
    EXPECT_EQ(s.SmfDir, "/music");
    EXPECT_EQ(s.DeviceIndex, 4);
    EXPECT_EQ(s.FtpAccounts[3].Password, "p@ss word ");
    EXPECT_FALSE(s.FtpAccounts[3].Passive);
    EXPECT_TRUE(s.FtpAccounts[3].UseTLS);
    EXPECT_EQ(s.DefaultHost, 3);
    EXPECT_EQ(s.PageLanguage, "en");
    // Back to the program's language: the chosen value must not come back.
    again.Settings().PageLanguage.clear();
    std::string error;
    ASSERT_TRUE(again.Shutdown(&error)) << error;
    // A third hub reads the file written by again.Shutdown.
    EXPECT_EQ(TCoreForm(folders).Settings().PageLanguage, "");
}

TEST(Settings, UnreadableValuesGiveTheDefaultAndUnknownKeysSurvive) {
    test::TempDir dir;
    const HubFolders folders = TestFolders(dir);
    // The file exists before the hub starts, so the constructor loads these exact bytes instead of
    // the defaults.
    std::filesystem::create_directories(folders.UserDataFolder);
    test::WriteFileBytes(folders.SettingsFilePath,
                         "[Preferences]\r\nTimeZone=abc\r\nMinStopTime=1.5\r\nLowLimitSpeed=2,5\r\n"
                         "UseCameraTime=-3\r\n[GoogleMaps]\r\nAutoZoom=yes\r\n[TrackProperties]\r\n"
                         "HiddenRadius=350.7\r\n[Later]\r\nNewKey=kept\r\n");
    {
        TCoreForm hub(folders);
        const TourDocument& doc = hub.Document();
        // Each bad value falls back to its own default without affecting the others. abc gives 9;
        // MinStopTime=1.5 is not an integer and gives 30; 2,5 with a comma gives 1.0; AutoZoom=yes
        // gives the default true; HiddenRadius=350.7 is not an integer and gives 500.
        EXPECT_EQ(doc.Preference.TimeZone, 9.0);
        EXPECT_EQ(doc.Preference.MinStopTime, 30);
        EXPECT_EQ(doc.Preference.LowLimitSpeed, 1.0);
        EXPECT_TRUE(doc.Preference.UseCameraTime);  // any non-zero integer
        EXPECT_TRUE(doc.ExportStyle.AutoZoom);
        EXPECT_EQ(doc.TrackDefaults.HiddenRadius, 500.0);
    }
    // After the destructor writes the file, the unknown [Later] section is still there, and
    // TimeZone holds the default 9 it fell back to rather than abc.
    IniFile written;
    ASSERT_TRUE(written.Load(folders.SettingsFilePath));
    EXPECT_EQ(written.ReadString("Later", "NewKey", ""), "kept");
    EXPECT_EQ(written.ReadString("Preferences", "TimeZone", ""), "9");
}

TEST(Settings, ShutdownWritesOnceAndRemovesThePreviewFiles) {
    test::TempDir dir;
    const HubFolders folders = TestFolders(dir);
    // The temp folder gets the preview page, its _files folder with a file inside, and an
    // unrelated file, so the checks show Shutdown removes only the first two.
    std::filesystem::create_directories(folders.TempFolder + "GoogleMapsPreview_files");
    test::WriteFileBytes(folders.TempFolder + "GoogleMapsPreview_files/p1.png", "x");
    test::WriteFileBytes(folders.PreviewPagePath, "<html>");
    test::WriteFileBytes(folders.TempFolder + "other.txt", "stays");

    TCoreForm hub(folders);
    ASSERT_TRUE(hub.Shutdown());
    EXPECT_TRUE(std::filesystem::exists(folders.SettingsFilePath));
    EXPECT_FALSE(std::filesystem::exists(folders.PreviewPagePath));
    EXPECT_FALSE(std::filesystem::exists(folders.TempFolder + "GoogleMapsPreview_files"));
    EXPECT_TRUE(std::filesystem::exists(folders.TempFolder + "other.txt"));

    // With the file deleted and a value changed, a second Shutdown still returns true but writes
    // nothing: each hub writes once.
    std::filesystem::remove(folders.SettingsFilePath);
    hub.Settings().DeviceIndex = 7;
    EXPECT_TRUE(hub.Shutdown());
    EXPECT_FALSE(std::filesystem::exists(folders.SettingsFilePath));  // the destructor will not write either
}

// Sets an environment variable for one test; later tests in the same process
// must not inherit a folder that is gone.
class ScopedEnv {
  public:
    // Remembers whether the variable was set, and its old value, before overwriting it. The last
    // setenv argument, 1, replaces any existing value.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // A variable that was unset before is removed, not set to an empty string.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // Copying is deleted because two copies would each restore the variable in their destructors.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // Points at the caller's string, which must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Settings, TheHubOfThisUserKeepsItsSettingsInTheConfigFolder) {
    test::TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
    ScopedEnv temp("TMPDIR", dir.File("tmp"));
    {
        // Built without folders, the hub derives its own. With XDG_CONFIG_HOME pointing into the
        // test folder, the settings path becomes <config>/Hillcrest/trailbook.ini and that folder
        // is created.
        TCoreForm hub;
        EXPECT_EQ(hub.Folders().SettingsFilePath, dir.File("config/Hillcrest/trailbook.ini"));
        EXPECT_TRUE(std::filesystem::is_directory(dir.File("config/Hillcrest")));
        // No Shutdown is called here. Leaving the scope destroys the hub, and the file that
        // destructor writes is what the checks below read.
        hub.Settings().DeviceIndex = 2;
    }
    IniFile written;
    ASSERT_TRUE(written.Load(dir.File("config/Hillcrest/trailbook.ini")));
    EXPECT_EQ(written.ReadInteger("GPS", "Device", -1), 2);
}

TEST(Settings, AnUnwritableSettingsFileIsReportedToTheCaller) {
    test::TempDir dir;
    HubFolders folders = TestFolders(dir);
    // Only the file path moves, into folders nobody creates. The constructor makes UserDataFolder
    // but not this file's parent, so the write fails and Shutdown returns false with an error
    // text.
    folders.SettingsFilePath = dir.File("missing/folder/trailbook.ini");
    TCoreForm hub(folders);
    std::string error;
    EXPECT_FALSE(hub.Shutdown(&error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tb
