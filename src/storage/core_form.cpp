/*
 * Sets up and tears down the program core. At construction it collects the system folders and
 * loads the settings file into the tour and the application settings. At shutdown it removes the
 * preview page and its image folder and writes the settings back. Shutdown does its work once, and
 * the destructor calls it, so the settings are saved even without an explicit call.
 */
#include "storage/core_form.h"

#include <filesystem>
#include <system_error>

#include "model/conversions.h"
#include "platform/folders.h"

namespace tb {

namespace fs = std::filesystem;

HubFolders HubFolders::FromSystem() {
    HubFolders f;
    f.TempFolder = tb::TempFolder();
    f.DocumentsFolder = tb::DocumentsFolder();
    f.SystemFolder = tb::SystemFolder();
    f.ProgramFolder = tb::ProgramFolder();
    f.UserDataFolder = tb::UserDataFolder();
    f.SettingsFilePath = tb::SettingsFilePath();
    f.PreviewPagePath = tb::PreviewPagePath();
    f.PreviewTemplatePath = tb::PreviewTemplatePath();
    f.RecoveryFolder = tb::RecoveryFolder();
    return f;
}

TCoreForm::TCoreForm() : TCoreForm(HubFolders::FromSystem()) {}

TCoreForm::TCoreForm(HubFolders folders) : folders_(std::move(folders)) {
    std::error_code ec;
    // A folder that cannot be made only means the settings cannot be written later.
    if (!folders_.UserDataFolder.empty()) fs::create_directories(folders_.UserDataFolder, ec);
    // The defaults are set first; the loaded file is then read into the document and these
    // settings.
    settings_ = DefaultAppSettings(folders_.DocumentsFolder, folders_.ProgramFolder);
    ini_.Load(folders_.SettingsFilePath);
    ReadSettings(ini_, document_, settings_);
}

TCoreForm::~TCoreForm() {
    Shutdown();
}

bool TCoreForm::Shutdown(std::string* error) {
    if (shutDown_) return true;
    // This is set before any work, so a second call returns true without touching files or saving
    // again, even if the first save failed. That includes the destructor's call after an explicit
    // one.
    shutDown_ = true;

    std::error_code ec;
    if (!folders_.PreviewPagePath.empty()) {
        fs::path images = fs::path(folders_.TempFolder) / ImageFolderName(folders_.PreviewPagePath);
        if (fs::is_directory(images, ec)) {
            for (const auto& entry : fs::directory_iterator(images, ec)) {
                // Only regular files are removed. An image folder that still holds subfolders
                // stays, and its removal below fails quietly into ec.
                if (entry.is_regular_file(ec)) fs::remove(entry.path(), ec);
            }
            fs::remove(images, ec);
        }
        fs::remove(folders_.PreviewPagePath, ec);
    }

    // The settings are written and saved even when the preview files could not be removed. The
    // return value reflects only the save.
    WriteSettings(ini_, document_, settings_);
    return ini_.Save(folders_.SettingsFilePath, error);
}

}  // namespace tb
