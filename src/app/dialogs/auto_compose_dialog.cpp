/*
 * Builds the auto-compose window around a TAutoComposeSession that it owns. The window holds two
 * instrument boxes, Play and Stop, a save button, a volume button and Close. Each control only
 * hands its change or click to the session. The session reports back through OnIdleChanged, which
 * switches the instrument boxes and Play on or off, and through PostToWindow, which runs a task on
 * this window's thread. Prepare sets up the track and its instruments before Run shows the session
 * and blocks in exec. Hiding or destroying the window hides the session.
 */
#include "app/dialogs/auto_compose_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/tab_chain.h"
#include "app/main/texts.h"

namespace tb::app {

TAutoComposeDialog::TAutoComposeDialog(UserInterface& ui, const std::string& tempFolder, QWidget* parent,
                                       MidiPlayerOptions player)
    : QDialog(parent), session_(std::make_unique<TAutoComposeSession>(ui, std::move(player))) {
    setObjectName(QStringLiteral("AutoComposeDialog"));
    setWindowTitle(TrQ("自動作曲"));
    // The folder and file name are joined as plain strings, so tempFolder must already end in a
    // path separator.
    session_->TempMidiPath = tempFolder + "TrailBook_AutoCompose_Temp.mid";

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Both boxes list every TMidiPrograms entry in order, so a box index equals a program index;
    // the handlers below store that index in Composer unchanged.
    auto box = [&](int row, const char* name, const QString& caption) {
        auto* b = new QComboBox(this);
        b->setObjectName(QString::fromUtf8(name));
        for (const TMidiProgram& p : TMidiPrograms)
            b->addItem(TrQ(p.Name));
        b->setMaxVisibleItems(20);
        auto* label = new QLabel(caption, this);
        label->setBuddy(b);
        grid->addWidget(label, row, 0);
        grid->addWidget(b, row, 1);
        return b;
    };
    instrument1_ = box(0, "Instrument1Box", TrQ("音色1（速度）"));
    instrument2_ = box(1, "Instrument2Box", TrQ("音色2（高度）"));
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromUtf8(name));
        return b;
    };
    play_ = button("PlayButton", TrQ("再生"));
    QPushButton* stop = button("StopButton", TrQ("停止"));
    QPushButton* save = button("SaveButton", TrQ("スタンダードMIDIファイルへ保存..."));
    QPushButton* volume = button("VolumeButton", TrQ("音量調整..."));
    QPushButton* close = button("CloseButton", TrQ("閉じる"));
    auto* transport = new QHBoxLayout;
    transport->addWidget(play_);
    transport->addWidget(stop);
    transport->addStretch(1);
    layout->addLayout(transport);
    layout->addWidget(save);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(volume);
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    // The window keeps the size its layout asks for and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    play_->setDefault(true);
    TabChain({instrument1_, instrument2_, play_, stop, save, volume, close});

    // setCurrentIndex in Prepare also fires these handlers, which write the session's own values
    // back into Composer.
    connect(instrument1_, &QComboBox::currentIndexChanged, this,
            [this](int i) { session_->Composer.Instrument1 = i; });
    connect(instrument2_, &QComboBox::currentIndexChanged, this,
            [this](int i) { session_->Composer.Instrument2 = i; });
    connect(play_, &QPushButton::clicked, this, [this] { session_->Play(); });
    connect(stop, &QPushButton::clicked, this, [this] { session_->Stop(); });
    connect(save, &QPushButton::clicked, this, [this] { session_->SaveAs(); });
    connect(volume, &QPushButton::clicked, this, [this] { session_->AdjustVolume(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Only the instrument boxes and Play follow the idle state; Stop, save, volume and Close stay
    // usable while a tune plays.
    session_->OnIdleChanged = [this](bool idle) {
        instrument1_->setEnabled(idle);
        instrument2_->setEnabled(idle);
        play_->setEnabled(idle);
    };
    // The end of playing arrives on the player's thread; queued on this
    // window, it is dropped if the window goes first.
    session_->PostToWindow = [this](std::function<void()> task) {
        // A functor sent with a queued connection runs later in the event loop of the thread that
        // owns this dialog, not on the caller's thread.
        QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
    };
}

TAutoComposeDialog::~TAutoComposeDialog() {
    // Stop the player before the widgets its notification touches go away.
    session_->OnIdleChanged = {};
    // Clearing OnIdleChanged first means Hide cannot call into widgets that are being destroyed.
    session_->Hide();
}

// The session chooses the instruments during Prepare, so the boxes are set only after it.
void TAutoComposeDialog::Prepare(const TTrack& track) {
    session_->Prepare(track);
    instrument1_->setCurrentIndex(session_->Composer.Instrument1);
    instrument2_->setCurrentIndex(session_->Composer.Instrument2);
}

void TAutoComposeDialog::Run() {
    session_->Show();
    play_->setFocus();
    // Blocks until the dialog closes. hideEvent has already hidden the session by the time this
    // returns.
    exec();
}

// Every way of closing hides the window, whether by Close, Escape or the title bar, so the session
// is hidden here. The destructor calls Hide a second time.
void TAutoComposeDialog::hideEvent(QHideEvent* event) {
    session_->Hide();
    QDialog::hideEvent(event);
}

}  // namespace tb::app
