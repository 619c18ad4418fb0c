/*
 * Edits the FTP accounts one slot at a time: the combo box picks the slot, and one set of boxes
 * shows that slot's fields. Edit hands the accounts to an FtpAccountEditor, which holds the
 * working copy while the dialog runs. Show copies a slot's fields into the boxes, and Shown reads
 * them back. Switching slot and pressing OK both pass the typed fields to the editor first. The
 * editor may refuse them, and then the dialog keeps the previous slot or stays open. The caller's
 * accounts are replaced only after OK, and the editor exists only while Edit runs.
 */
#include "app/dialogs/ftp_account_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/dialogs/tab_chain.h"

#include "platform/ui.h"
#include "app/main/texts.h"

namespace tb::app {
namespace {

// Converts between the std::string fields of FtpAccountFields and the QString text of the widgets.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

// Makes a word-wrapping label whose minimum width is 28 times the advance of one full-width
// character, so the long help texts cannot be squeezed narrower than that.
QLabel* WrappedLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("あ")) * 28);
    return l;
}

}  // namespace

TFtpAccountDialog::TFtpAccountDialog(UserInterface& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setObjectName(QStringLiteral("FtpAccountDialog"));
    setWindowTitle(TrQ("FTPの設定"));
    auto* layout = new QVBoxLayout(this);

    pageBox_ = new QComboBox(this);
    pageBox_->setObjectName(QStringLiteral("PageBox"));
    // Adds one entry per account, captioned from 1 to kFtpAccountCount, while the combo index
    // stays 0-based, so index i is the editor's slot i.
    for (int n = 1; n <= kFtpAccountCount; ++n)
        pageBox_->addItem(TrQ("設定%1").arg(n));
    auto* top = new QHBoxLayout;
    top->addWidget(pageBox_);
    top->addStretch(1);
    layout->addLayout(top);

    auto* form = new QFormLayout;
    // Creates a named line edit and adds it to the form under its caption. The lambda captures
    // form by reference, so it is only used inside the constructor.
    auto field = [&](const char* name, const QString& caption) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromUtf8(name));
        form->addRow(caption, e);
        return e;
    };
    nameBox_ = field("NameBox", TrQ("設定の名称"));
    hostBox_ = field("HostBox", TrQ("ホスト名"));
    userBox_ = field("UserBox", TrQ("ユーザー名"));
    passwordBox_ = field("PasswordBox", TrQ("パスワード"));
    passwordBox_->setEchoMode(QLineEdit::Password);
    portBox_ = field("PortBox", TrQ("ポート"));
    // Caps the port box at ten digit widths.
    portBox_->setMaximumWidth(portBox_->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 10);
    pasvBox_ = new QCheckBox(TrQ("PASVモードを使う"), this);
    pasvBox_->setObjectName(QStringLiteral("PasvBox"));
    form->addRow(QString(), pasvBox_);
    // The account can ask for explicit TLS; plain FTP sends the password in clear.
    tlsBox_ = new QCheckBox(TrQ("暗号化（FTPS）を使う"), this);
    tlsBox_->setObjectName(QStringLiteral("TlsBox"));
    form->addRow(QString(), tlsBox_);
    layout->addLayout(form);

    auto* dirGroup = new QGroupBox(TrQ("デフォルトの転送先ディレクトリ"), this);
    auto* dirLayout = new QVBoxLayout(dirGroup);
    dirLayout->addWidget(WrappedLabel(
        TrQ("通常使用する転送先ディレクトリを指定します。サーバーのルートディレクトリ（ログイン直後のディレク"
            "ト"
            "リ）からの絶対パスで指定してください。転送先は必ずインターネットからアクセス可能なディレクトリ"
            "の配下でなければなりません。"),
        dirGroup));
    baseDirBox_ = new QLineEdit(dirGroup);
    baseDirBox_->setObjectName(QStringLiteral("BaseDirBox"));
    baseDirBox_->setAccessibleName(TrQ("デフォルトの転送先ディレクトリ"));
    dirLayout->addWidget(baseDirBox_);
    dirLayout->addWidget(WrappedLabel(
        TrQ("たとえば/public_html以下が公開されているとき、その直下のgooglemapsというディレクトリにHTMLフ"
            "ァイルを転送したいときは次のように設定します。"),
        dirGroup));
    auto* example = new QLabel(QStringLiteral("/public_html/googlemaps"), dirGroup);
    example->setIndent(16);
    dirLayout->addWidget(example);
    dirLayout->addWidget(WrappedLabel(
        TrQ("転送先ディレクトリは既存のディレクトリか、その一つ下の階層でなければなりません。"),
        dirGroup));
    layout->addWidget(dirGroup);

    auto* bottom = new QHBoxLayout;
    testButton_ = new QPushButton(TrQ("接続テスト"), this);
    testButton_->setObjectName(QStringLiteral("TestButton"));
    testButton_->setAutoDefault(false);
    bottom->addWidget(testButton_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    buttons->addButton(TrQ("キャンセル"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelButton"));
    bottom->addWidget(buttons, 1);
    layout->addLayout(bottom);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The test runs on the fields as typed, not on the stored slot. SetBusy brackets the call,
    // which returns only when the test has ended.
    connect(testButton_, &QPushButton::clicked, this, [this] {
        ui_.SetBusy(true);
        TestFtpConnection(Shown(), ui_, testOptions_);
        ui_.SetBusy(false);
    });
    // Every slot change goes through PageChanged, which can undo the change.
    connect(pageBox_, &QComboBox::currentIndexChanged, this, &TFtpAccountDialog::PageChanged);

    TabChain({pageBox_, nameBox_, hostBox_, userBox_, passwordBox_, portBox_, pasvBox_, tlsBox_, baseDirBox_,
              testButton_, ok});
    // Wrapped lines need the height their width gives them.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TFtpAccountDialog::~TFtpAccountDialog() = default;

bool TFtpAccountDialog::Edit(std::array<TFtpAccount, kFtpAccountCount>& accounts) {
    // Each Edit call makes a new editor, so nothing from an earlier run carries over.
    editor_ = std::make_unique<FtpAccountEditor>(accounts);
    {
        // Signals are blocked here so that setting the start slot does not reach PageChanged.
        // Otherwise PageChanged would hand the boxes, still holding the last run's text, to the
        // editor as the fields of the previous slot.
        const QSignalBlocker block(pageBox_);
        pageBox_->setCurrentIndex(editor_->CurrentSlot());
    }
    Show(editor_->CurrentFields());
    pageBox_->setFocus();
    const bool ok = exec() == QDialog::Accepted;
    // The array is written only on OK; Cancel, Escape and the close button leave it untouched.
    if (ok) accounts = editor_->Accounts();
    // Resetting the editor makes accept and PageChanged do nothing between Edit calls.
    editor_.reset();
    return ok;
}

void TFtpAccountDialog::accept() {
    // The editor checks the shown fields, and a refusal keeps the dialog open. Outside Edit there
    // is no editor, and OK closes directly.
    if (editor_ && !editor_->Accept(Shown(), ui_)) return;
    QDialog::accept();
}

FtpAccountFields TFtpAccountDialog::Shown() const {
    FtpAccountFields f;
    f.Name = S(nameBox_->text());
    f.Host = S(hostBox_->text());
    f.User = S(userBox_->text());
    f.Password = S(passwordBox_->text());
    f.PortText = S(portBox_->text());
    f.Passive = pasvBox_->isChecked();
    f.UseTLS = tlsBox_->isChecked();
    f.BaseDir = S(baseDirBox_->text());
    return f;
}

// The inverse of Shown, field for field; it is called only with fields taken from the editor.
void TFtpAccountDialog::Show(const FtpAccountFields& f) {
    nameBox_->setText(Q(f.Name));
    hostBox_->setText(Q(f.Host));
    userBox_->setText(Q(f.User));
    passwordBox_->setText(Q(f.Password));
    portBox_->setText(Q(f.PortText));
    pasvBox_->setChecked(f.Passive);
    tlsBox_->setChecked(f.UseTLS);
    baseDirBox_->setText(Q(f.BaseDir));
}

void TFtpAccountDialog::PageChanged(int slot) {
    // Ignores the -1 index of an emptied combo and any change made while no Edit is running.
    if (!editor_ || slot < 0) return;
    // SelectSlot receives the fields typed for the slot being left, so they are kept before the
    // switch.
    if (!editor_->SelectSlot(slot, Shown(), ui_)) {
        // A bad port keeps the previous slot and what was typed there.
        const QSignalBlocker block(pageBox_);
        pageBox_->setCurrentIndex(editor_->CurrentSlot());
        portBox_->setFocus();
        portBox_->selectAll();
        return;
    }
    // The new slot's fields are shown only after the editor has accepted the switch.
    Show(editor_->CurrentFields());
}

}  // namespace tb::app
