// The template dialog and the other tool windows of the main window.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/template_dialog.h"
#include "dialog_tests.h"
#include "recording_ui.h"
#include "storage/settings.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tb;

namespace {

template <class T>
T* Child(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromUtf8(name));
}

}  // namespace

class ToolDialogsTest : public QObject {
    Q_OBJECT
  private slots:
    void templateDialogChecksHtmlThenCssAndRemembersTheFolderOnOk() {
        test::TempDir dir;
        fs::create_directories(dir.path() / "mine");
        const std::string html = (dir.path() / "mine" / "page.html").string();
        const std::string css = dir.File("style.tpl");
        test::WriteFileBytes(html, "<html></html>");
        test::WriteFileBytes(css, "body{}");
        AppSettings settings;
        settings.TemplateFile = dir.File("gone.html");
        settings.StyleTemplate = dir.File("gone.tpl");
        settings.TemplateDir = dir.path().string();
        test::RecordingUserInterface ui;
        ui.openFiles.push_back({html});
        ui.openFiles.push_back({css});
        app::TTemplateDialog dialog(settings, ui);

        // Cancel after browsing keeps everything, the remembered folder too.
        WhenModal([&](QDialog* d) {
            Child<QPushButton>(d, "HtmlBrowseButton")->click();
            QCOMPARE(Child<QLineEdit>(d, "HtmlTemplateBox")->text(), QString::fromStdString(html));
            d->reject();
        });
        QVERIFY(!dialog.Edit());
        QCOMPARE(settings.TemplateDir, dir.path().string());
        QCOMPARE(settings.TemplateFile, dir.File("gone.html"));

        ui.openFiles.push_front({html});
        WhenModal([&](QDialog* d) {
            QCOMPARE(Child<QLineEdit>(d, "HtmlTemplateBox")->text(),
                     QString::fromStdString(dir.File("gone.html")));
            auto ok = [&] { Child<QPushButton>(d, "OkButton")->click(); };
            ok();
            Child<QPushButton>(d, "HtmlBrowseButton")->click();
            ok();
            QVERIFY(d->isVisible());
            Child<QPushButton>(d, "CssBrowseButton")->click();
            ok();
        });
        QVERIFY(dialog.Edit());
        QCOMPARE(ui.TextsTitled("エラー"), (std::vector<std::string>{"HTMLテンプレートが見つかりません。",
                                                                     "CSSテンプレートが見つかりません。"}));
        QCOMPARE(settings.TemplateFile, html);
        QCOMPARE(settings.StyleTemplate, css);
        QCOMPARE(fs::path(settings.TemplateDir), fs::path(html).parent_path());
        QCOMPARE(ui.openRequests.back().filter, std::string("テンプレートファイル(*.tpl)|*.tpl"));
    }
};

std::unique_ptr<QObject> MakeToolDialogsTest() {
    return std::make_unique<ToolDialogsTest>();
}

#include "tool_dialogs_test.moc"
