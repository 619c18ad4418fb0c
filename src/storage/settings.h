// The per-user settings file: the application values it carries, reading it
// over the defaults and writing it back.
#pragma once

#include <array>
#include <string>

#include "platform/ini_file.h"

namespace tb {

class TourDocument;

// One FTP server account (settings section "FTP", slot n = 0..4).
struct TFtpAccount {
    std::string Name;
    std::string Host;
    std::string User;
    std::string Password;  // kept as typed; the settings file is owner-only for this
    int Port = 21;
    bool Passive = true;
    std::string BaseDir = "/";
    bool UseTLS = false;  // explicit FTPS (AUTH TLS) on the same port

    // Host, user and password are all given.
    bool IsSet() const { return !Host.empty() && !User.empty() && !Password.empty(); }
    friend bool operator==(const TFtpAccount&, const TFtpAccount&) = default;
};

inline constexpr int kFtpAccountCount = 5;

// The application values of the settings file that do not belong to the tour
// document. Folder values are as the dialogs use them.
struct AppSettings {
    // "TemporarySettings"
    bool CreateThumbnail = true;  // make thumbnails when reading tour files and photos
    bool AssocTourFile = false;   // the ".tbk" association menu check mark

    // "Directories": the last folders of the file dialogs.
    std::string DataDir;  // tour files
    std::string ImportDir;
    std::string ExportDir;
    std::string ExportHTMLDir;
    std::string ExportKMLDir;
    std::string TemplateDir;
    std::string ImageDir;
    std::string SmfDir;

    // "Files": the page templates.
    std::string TemplateFile;
    std::string StyleTemplate;
    // "ページの言語": "ja", "en", or empty for the language the program speaks.
    std::string PageLanguage;

    // "GPS"
    int GpsInterface = 0;  // read and written back; nothing else uses it
    int SerialPortNumber = 1;
    int DeviceIndex = 0;

    // "FTP"
    std::array<TFtpAccount, kFtpAccountCount> FtpAccounts;
    int DefaultHost = 0;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// The built-in defaults: every folder is the documents folder, the templates
// lie in the program folder, the accounts are named "ホスト1" to "ホスト5".
AppSettings DefaultAppSettings(const std::string& documentsFolder, const std::string& programFolder);

// Reads every key over the values already in document and settings (the
// defaults); a missing key or a value that does not parse keeps its value.
// Then the document's time zone is set from the preferences.
void ReadSettings(const IniFile& ini, TourDocument& document, AppSettings& settings);
// Writes every key, section by section in the fixed order.
void WriteSettings(IniFile& ini, const TourDocument& document, const AppSettings& settings);

}  // namespace tb
