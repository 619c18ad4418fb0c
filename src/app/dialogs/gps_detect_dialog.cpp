/*
 * Runs a serial port search for the chosen GPS model while the dialog stays open, and hands the
 * found port back on OK. Ask resets the dialog and enables the search only when deviceIndex_ names
 * a known model. Detect runs the whole search inside the button click and passes a ProgressUi.
 * That way progress lands on the dialog's own bar, while messages, questions and the busy state
 * still go through the window's interface. searching_ locks the buttons and reject during a
 * search. The SerialPortSearch member keeps its result between Ask calls.
 */
#include "app/dialogs/gps_detect_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/tab_chain.h"
#include "gps/device_catalogue.h"
#include "app/main/texts.h"

namespace tb::app {

// The window's interface with the progress bar swapped for the dialog's own.
class TGPSDetectDialog::ProgressUi : public UserInterface {
  public:
    // Keeps the base interface by reference and the bar by pointer. It lives only on Detect's
    // stack for a single search.
    ProgressUi(UserInterface& base, QProgressBar* bar) : base_(base), bar_(bar) {}
    void ShowMessage(MessageKind kind, const std::string& text) override { base_.ShowMessage(kind, text); }
    Answer Ask(QuestionKind kind, const std::string& text, bool firstDefault) override {
        return base_.Ask(kind, text, firstDefault);
    }
    std::vector<std::string> AskOpenFiles(const FileDialogRequest& r) override {
        return base_.AskOpenFiles(r);
    }
    std::optional<std::string> AskSaveFile(const FileDialogRequest& r) override {
        return base_.AskSaveFile(r);
    }
    std::optional<std::string> AskFolder(const std::string& title, const std::string& dir) override {
        return base_.AskFolder(title, dir);
    }
    void SetStatusText(int panel, const std::string& text) override { base_.SetStatusText(panel, text); }
    void SetProgressRange(int minimum, int maximum) override { bar_->setRange(minimum, maximum); }
    void SetProgressPosition(int position) override { bar_->setValue(position); }
    // Marquee requests are dropped; the bar keeps its current range.
    void SetProgressMarquee(bool) override {}
    // Finishing resets the bar to its minimum, which leaves it empty.
    void FinishProgress() override { bar_->setValue(bar_->minimum()); }
    void SetBusy(bool busy) override { base_.SetBusy(busy); }
    void ProcessEvents() override { base_.ProcessEvents(); }
    bool CancelRequested() override { return false; }  // the search runs to its end

  private:
    UserInterface& base_;
    QProgressBar* bar_;
};

TGPSDetectDialog::TGPSDetectDialog(UserInterface& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setObjectName(QStringLiteral("GPSDetectDialog"));
    setWindowTitle(TrQ("シリアルポートの検出"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(TrQ("PCとGPSをシリアルケーブルで接続し、GPSの電源をオンにして下さい。"), this));
    deviceLine_ = new QLabel(this);
    deviceLine_->setObjectName(QStringLiteral("DeviceLabel"));
    layout->addWidget(deviceLine_);
    layout->addWidget(
        new QLabel(TrQ("準備ができたら[GPSを検出]ボタンをクリックして下さい。"), this));
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("MessageLabel"));
    message_->setMinimumHeight(message_->fontMetrics().height());
    layout->addWidget(message_);
    auto* middle = new QHBoxLayout;
    detect_ = new QPushButton(TrQ("GPSを検出"), this);
    detect_->setObjectName(QStringLiteral("DetectButton"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar"));
    // This starting range holds until the search calls SetProgressRange.
    progress_->setRange(0, 20);
    progress_->setTextVisible(false);
    middle->addWidget(detect_);
    middle->addWidget(progress_, 1);
    layout->addLayout(middle);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OkButton"));
    cancel_ = new QPushButton(TrQ("キャンセル"), this);
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    row->addWidget(ok_);
    row->addWidget(cancel_);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Detect is the default button, so Enter starts a search rather than closing the dialog.
    detect_->setDefault(true);
    connect(detect_, &QPushButton::clicked, this, &TGPSDetectDialog::Detect);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    TabChain({detect_, ok_, cancel_});
}

TGPSDetectDialog::~TGPSDetectDialog() = default;

int TGPSDetectDialog::Ask() {
    // Clears the bar and message of an earlier run; a port found before stays in search_.
    progress_->setValue(0);
    message_->clear();
    const TGpsModel* model = FindGpsModel(deviceIndex_);
    deviceLine_->setText(model ? QString::fromStdString(SerialPortSearch::DeviceLine(*model)) : QString());
    detect_->setEnabled(model != nullptr);
    detect_->setFocus();
    // Cancel, Escape and the close button return 0 even when a port was found.
    if (exec() != QDialog::Accepted) return 0;
    return search_.FoundPort();
}

void TGPSDetectDialog::reject() {
    // Escape and the close button wait for a running search like its buttons do.
    if (!searching_) QDialog::reject();
}

void TGPSDetectDialog::Detect() {
    const TGpsModel* model = FindGpsModel(deviceIndex_);
    // searching_ also blocks a second run if events are processed while a search is under way.
    if (!model || searching_) return;
    searching_ = true;
    // All three buttons are disabled, so neither OK, Cancel nor a second detect can act in the
    // middle of a search.
    for (QPushButton* b : {detect_, ok_, cancel_})
        b->setEnabled(false);
    ProgressUi ui(ui_, progress_);
    // The callback repaints at once because the search runs inside this call. Without the repaint,
    // the label might only update after the search ends.
    search_.Run(ui, *model, workFolder_, [this](const std::string& text) {
        message_->setText(QString::fromStdString(text));
        message_->repaint();
    });
    for (QPushButton* b : {detect_, ok_, cancel_})
        b->setEnabled(true);
    searching_ = false;
    (search_.FoundPort() > 0 ? ok_ : detect_)->setFocus();
}

}  // namespace tb::app
