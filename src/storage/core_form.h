// The hub: one non-visual object, built at start-up and kept until exit, that
// owns the tour document, the application settings and the well-known folders.
// Building it reads the settings file; shutting it down writes it back.
#pragma once

#include <string>

#include "model/tour_document.h"
#include "model/tour_history.h"
#include "platform/ini_file.h"
#include "storage/settings.h"

namespace tb {

// The folder values of the hub. Folders end with "/".
struct HubFolders {
    std::string TempFolder;
    std::string DocumentsFolder;
    std::string SystemFolder;
    std::string ProgramFolder;
    std::string UserDataFolder;
    std::string SettingsFilePath;
    std::string PreviewPagePath;
    std::string PreviewTemplatePath;
    // Recovery files of unsaved tours; empty: none are written.
    std::string RecoveryFolder;

    // The values of this machine and user (the per-user folder is created).
    static HubFolders FromSystem();
};

class TCoreForm {
  public:
    TCoreForm();
    explicit TCoreForm(HubFolders folders);
    // Shuts down when that has not been done yet.
    ~TCoreForm();
    TCoreForm(const TCoreForm&) = delete;
    TCoreForm& operator=(const TCoreForm&) = delete;

    TourDocument& Document() { return document_; }
    const TourDocument& Document() const { return document_; }
    // Every command that changes the tour runs in a TourChange on it.
    TourHistory& History() { return history_; }
    AppSettings& Settings() { return settings_; }
    const AppSettings& Settings() const { return settings_; }
    const HubFolders& Folders() const { return folders_; }

    // End of the run: removes the preview page with its companion folder and
    // writes the settings file. Only the first call does anything. False when
    // the settings could not be written, with the reason in error.
    bool Shutdown(std::string* error = nullptr);

  private:
    HubFolders folders_;
    TourDocument document_;
    TourHistory history_;
    AppSettings settings_;
    IniFile ini_;  // as read, so keys this version does not know are written back
    bool shutDown_ = false;
};

}  // namespace tb
