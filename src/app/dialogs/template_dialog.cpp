/*
 * Edits the HTML and CSS template paths and the page language held in AppSettings. Edit snapshots
 * the settings into pending_, fills the boxes through LoadTemplateForm and runs the modal loop.
 * The browse buttons ask for files through the UserInterface, and the HTML one also records the
 * chosen folder in pending_ rather than in the live settings. On OK, accept runs StoreTemplateForm
 * on a copy of pending_ and, only if it reports no error, copies four fields back into the shared
 * settings; on an error the dialog stays open.
 */
#include "app/dialogs/template_dialog.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/tab_chain.h"
#include "app/main/texts.h"

namespace tb::app {

TTemplateDialog::TTemplateDialog(AppSettings& settings, UserInterface& ui, QWidget* parent)
    : QDialog(parent), settings_(settings), ui_(ui) {
    setObjectName(QStringLiteral("TemplateDialog"));
    setWindowTitle(TrQ("テンプレートの設定"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Builds one label, edit and browse-button row at grid row r and returns the edit and its
    // button so the caller can keep and wire them.
    auto row = [&](int r, const char* name, const QString& caption, const char* button) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromUtf8(name));
        auto* label = new QLabel(caption, this);
        label->setBuddy(edit);
        auto* browse = new QPushButton(TrQ("参照..."), this);
        browse->setObjectName(QString::fromUtf8(button));
        // Browse buttons never become the auto-default, so Enter keeps going to OK.
        browse->setAutoDefault(false);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
        grid->addWidget(browse, r, 2);
        return std::pair{edit, browse};
    };
    auto [html, htmlBrowse] =
        row(0, "HtmlTemplateBox", TrQ("HTMLテンプレート"), "HtmlBrowseButton");
    auto [css, cssBrowse] = row(1, "CssTemplateBox", TrQ("CSSテンプレート"), "CssBrowseButton");
    htmlBox_ = html;
    cssBox_ = css;
    languageBox_ = new QComboBox(this);
    languageBox_->setObjectName(QStringLiteral("PageLanguageBox"));
    // Each language by its own name, as language choosers do.
    languageBox_->addItem(TrQ("プログラムの表示と同じ"), QString());
    languageBox_->addItem(QStringLiteral("日本語"), QStringLiteral("ja"));
    languageBox_->addItem(QStringLiteral("English"), QStringLiteral("en"));
    auto* languageLabel = new QLabel(TrQ("ページの言語(&L)"), this);
    languageLabel->setBuddy(languageBox_);
    grid->addWidget(languageLabel, 2, 0);
    grid->addWidget(languageBox_, 2, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    // Column 1 is at least 24 wide characters, so typical paths remain readable.
    grid->setColumnMinimumWidth(1, fontMetrics().horizontalAdvance(QStringLiteral("あ")) * 24);
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    buttons->addButton(TrQ("キャンセル"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelButton"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(htmlBrowse, &QPushButton::clicked, this, [this] {
        // Requests are built from pending_, which RememberTemplateFolder updates below, so a
        // folder change stays out of settings_ until OK.
        const auto files = ui_.AskOpenFiles(HtmlTemplateDialogRequest(pending_));
        // A cancelled file dialog returns no files and leaves both the box and the folder
        // untouched.
        if (files.empty()) return;
        RememberTemplateFolder(pending_, files.front());
        htmlBox_->setText(QString::fromStdString(files.front()));
    });
    connect(cssBrowse, &QPushButton::clicked, this, [this] {
        const auto files = ui_.AskOpenFiles(CssTemplateDialogRequest(pending_));
        if (!files.empty()) cssBox_->setText(QString::fromStdString(files.front()));
    });
    TabChain({htmlBox_, htmlBrowse, cssBox_, cssBrowse, languageBox_, ok});
}

bool TTemplateDialog::Edit() {
    // pending_ is reset from the live settings on each Edit, dropping a folder picked in an
    // earlier, cancelled session.
    pending_ = settings_;
    const TemplateForm form = LoadTemplateForm(settings_);
    htmlBox_->setText(QString::fromStdString(form.HtmlTemplate));
    cssBox_->setText(QString::fromStdString(form.CssTemplate));
    const int language = languageBox_->findData(QString::fromStdString(form.PageLanguage));
    // findData returns -1 for a language not in the list; max maps that to index 0, the
    // follow-the-program entry.
    languageBox_->setCurrentIndex(std::max(language, 0));
    htmlBox_->setFocus();
    return exec() == QDialog::Accepted;
}

void TTemplateDialog::accept() {
    const TemplateForm form{htmlBox_->text().toStdString(), cssBox_->text().toStdString(),
                            languageBox_->currentData().toString().toStdString()};
    // Storing into a copy means a rejected form leaves both pending_ and settings_ unchanged.
    AppSettings stored = pending_;
    if (const auto error = StoreTemplateForm(form, stored)) {
        ui_.ShowErrorBox(*error);
        // Returning without QDialog::accept keeps the dialog open so the entries can be corrected.
        return;
    }
    // Only these four fields are copied back; anything else StoreTemplateForm changed in the copy
    // is discarded.
    settings_.TemplateFile = stored.TemplateFile;
    settings_.StyleTemplate = stored.StyleTemplate;
    settings_.PageLanguage = stored.PageLanguage;
    settings_.TemplateDir = stored.TemplateDir;
    QDialog::accept();
}

}  // namespace tb::app
