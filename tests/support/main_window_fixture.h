// A main window on folders of its own, with its boxes and file dialogs
// answered by a recording interface: the fixture of the window tests.
// Header only: the core tests that share this folder do not link Qt.
#pragma once

#include <QAction>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/main/main_window.h"
#include "recording_ui.h"
#include "test_support.h"

namespace tb::test {

struct MainWindowFixture {
    TempDir dir;
    HubFolders folders;
    RecordingUserInterface script;
    std::unique_ptr<app::TMainForm> form;

    explicit MainWindowFixture(bool webViews = false, bool scanDrives = false) {
        const std::string root = dir.path().string() + "/";
        folders.TempFolder = root + "tmp/";
        folders.DocumentsFolder = root + "docs/";
        folders.ProgramFolder = ProgramDir().string() + "/";
        folders.UserDataFolder = root + "user/";
        folders.SettingsFilePath = folders.UserDataFolder + "trailbook.ini";
        folders.PreviewPagePath = folders.TempFolder + "GoogleMapsPreview.html";
        folders.PreviewTemplatePath = folders.ProgramFolder + "googlemaps.tpl";
        std::filesystem::create_directories(folders.TempFolder);
        std::filesystem::create_directories(folders.DocumentsFolder);
        app::MainFormOptions options;
        options.webViews = webViews;
        options.scanDrives = scanDrives;
        options.folders = &folders;
        form = std::make_unique<app::TMainForm>(options);
        form->ui().SetDialogScript(&script);
        form->show();
        QCoreApplication::processEvents();
    }
    ~MainWindowFixture() {
        if (form) form->CloseWithoutAsking();
        form.reset();
    }
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;

    QAction* Action(const char* name) { return form->findChild<QAction*>(QString::fromUtf8(name)); }
    template <class T>
    T* Child(const char* name) {
        return form->findChild<T*>(QString::fromUtf8(name));
    }
    // Triggers an action that must be there and enabled.
    void Trigger(const char* action) {
        QAction* a = Action(action);
        QVERIFY2(a, action);
        QVERIFY2(a->isEnabled(), action);
        a->trigger();
    }
    // The import command, with the file dialog answered by path.
    void Import(const std::string& path) {
        script.openFiles.push_back({path});
        Trigger("ImportMenu");
    }
    TourDocument& doc() { return form->hub().Document(); }
    QString Cell(QTreeView* view, int row, int column) {
        return view->model()->index(row, column).data().toString();
    }
    void Select(QTreeView* view, std::initializer_list<int> rows) {
        view->clearSelection();
        for (int r : rows)
            view->selectionModel()->select(view->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

}  // namespace tb::test
