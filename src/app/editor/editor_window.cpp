/*
 * Hosts the track editor in a modal dialog: EditorCanvas passes paint, mouse, wheel and
 * context-menu events to the form's TTrackEditor, and TGuiEditorForm builds the side panel, popup
 * menus and undo/redo shortcuts around it. After each action Sync copies the editor's status text
 * and cursor to the widgets and schedules a repaint. Edit loads the document, fits the view, runs
 * the dialog and then commits or cancels. An event filter on the form and its children makes the
 * editor's keys act on release instead of moving focus, and a 10 ms drag timer ticks while the
 * editor reports it running.
 */
#include "app/editor/editor_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyleHints>
#include <QVBoxLayout>

#include "app/editor/editor_painter.h"
#include "app/main/texts.h"

namespace tb::app {

namespace {

// Normal and any value not listed fall through to the arrow.
Qt::CursorShape CursorShape(EditorCursor cursor) {
    switch (cursor) {
        case EditorCursor::Hand:
            return Qt::PointingHandCursor;
        case EditorCursor::MoveAll:
            return Qt::SizeAllCursor;
        case EditorCursor::Cross:
            return Qt::CrossCursor;
        case EditorCursor::Normal:
            break;
    }
    return Qt::ArrowCursor;
}

EditorKey KeyOf(const QKeyEvent& event) {
    // Only numpad plus and minus count; the main-row keys come back as Other and go on to Qt.
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    switch (event.key()) {
        case Qt::Key_Tab:
        // Shift+Tab arrives as Backtab; both map to Tab so the event filter leaves focus movement
        // to Qt.
        case Qt::Key_Backtab:
            return EditorKey::Tab;
        case Qt::Key_Home:
            return EditorKey::Home;
        case Qt::Key_F:
            return EditorKey::F;
        case Qt::Key_Up:
            return EditorKey::Up;
        case Qt::Key_Down:
            return EditorKey::Down;
        case Qt::Key_Left:
            return EditorKey::Left;
        case Qt::Key_Right:
            return EditorKey::Right;
        case Qt::Key_Delete:
            return EditorKey::Delete;
        case Qt::Key_X:
            return EditorKey::X;
        case Qt::Key_Z:
            return EditorKey::Z;
        case Qt::Key_Minus:
            return keypad ? EditorKey::NumpadMinus : EditorKey::Other;
        case Qt::Key_Plus:
            return keypad ? EditorKey::NumpadPlus : EditorKey::Other;
        default:
            return EditorKey::Other;
    }
}

}  // namespace

EditorCanvas::EditorCanvas(TGuiEditorForm& form) : QWidget(&form), form_(form) {
    setFixedSize(kEditorCanvasSize, kEditorCanvasSize);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt skips clearing before paintEvent; PaintEditorDrawList fills the whole list area white
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // qOverload picks the no-argument update(); each arrival repaints every canvas still alive.
    connect(&EditorMapNotifier(), &EditorMapEvents::TilesArrived, this, qOverload<>(&QWidget::update));
}

void EditorCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const EditorMapPainter& map = EditorMapBackground();
    // The projection and scale are read at paint time, so the map follows the current view; with
    // no map painter installed nothing is drawn under the white.
    PaintEditorDrawList(painter, form_.editor_.DrawList(), [this, &map](QPainter& p) {
        if (map) map(p, form_.editor_.View.Projection(), form_.editor_.View.ViewScale, width(), height());
    });
    // Drawn after the list so the box covers tracks and map.
    if (form_.editor_.Info) PaintInfoBox(painter, *form_.editor_.Info);
}

void EditorCanvas::resizeEvent(QResizeEvent*) {
    form_.editor_.Resize(width(), height());
}

void EditorCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    // The elapsed milliseconds let the editor time the press; the drag timer starts only when the
    // editor asks for it.
    form_.editor_.MouseDown(p.x(), p.y(), form_.clock_.elapsed());
    if (form_.editor_.DragTimerRunning()) form_.dragTimer_.start();
    form_.Sync();
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Stopped before MouseUp so no tick reaches the editor after the release.
    form_.dragTimer_.stop();
    const QPoint p = event->position().toPoint();
    form_.editor_.MouseUp(p.x(), p.y());
    form_.Sync();
}

void EditorCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    form_.dragTimer_.stop();
    const QPoint p = event->position().toPoint();
    form_.editor_.DoubleClick(p.x(), p.y(), form_.dialogs_);
    // Qt delivers the second press as this event only.
    form_.editor_.MouseDown(p.x(), p.y(), form_.clock_.elapsed());
    form_.Sync();
}

void EditorCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    form_.editor_.MouseMove(p.x(), p.y());
    form_.Sync();
}

void EditorCanvas::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    // Only the vertical delta counts, so a purely horizontal scroll is ignored; the second
    // argument tells whether the pointer is inside the canvas.
    form_.editor_.Wheel(delta > 0, rect().contains(event->position().toPoint()));
    form_.Sync();
}

void EditorCanvas::contextMenuEvent(QContextMenuEvent* event) {
    bool rightAligned = false;
    // The editor chooses the menu from what lies under the point and sets rightAligned.
    const EditorMenu menu = form_.editor_.ContextMenu(event->pos().x(), event->pos().y(), rightAligned);
    QMenu* shown = menu == EditorMenu::Track      ? form_.trackMenu_
                   : menu == EditorMenu::Waypoint ? form_.waypointMenu_
                                                  : nullptr;
    if (!shown) return;
    QPoint at = event->globalPos();
    // Right-aligned: the menu's right edge at the mouse.
    if (rightAligned) at.rx() -= shown->sizeHint().width();
    shown->popup(at);
}

TGuiEditorForm::TGuiEditorForm(PropertyDialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs) {
    setWindowTitle(TrQ("軌跡エディタ"));
    clock_.start();
    // 10 ms between drag ticks while a button is held.
    dragTimer_.setInterval(10);
    connect(&dragTimer_, &QTimer::timeout, this, &TGuiEditorForm::OnDragTimer);

    canvas_ = new EditorCanvas(*this);
    auto* statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    status_ = new QLabel(statusBar);
    statusBar->addWidget(status_, 1);

    auto* column = new QVBoxLayout;
    auto* scroll = new QGroupBox(TrQ("スクロール"), this);
    auto* scrollLayout = new QGridLayout(scroll);
    // The four arrows sit around the centre of a 3×3 grid, which is left empty.
    auto arrow = [&](const QString& text, ScrollDirection direction, int row, int col) {
        auto* button = new QPushButton(text, scroll);
        // Without auto-default, Enter does not press these buttons; only the confirm button is
        // default.
        button->setAutoDefault(false);
        button->setFixedWidth(32);
        connect(button, &QPushButton::clicked, this, [this, direction] {
            editor_.Scroll(direction);
            Sync();
        });
        scrollLayout->addWidget(button, row, col);
    };
    arrow(QStringLiteral("↑"), ScrollDirection::Up, 0, 1);
    arrow(QStringLiteral("←"), ScrollDirection::Left, 1, 0);
    arrow(QStringLiteral("→"), ScrollDirection::Right, 1, 2);
    arrow(QStringLiteral("↓"), ScrollDirection::Down, 2, 1);
    column->addWidget(scroll);

    auto* zoom = new QGroupBox(TrQ("ズーム"), this);
    auto* zoomLayout = new QVBoxLayout(zoom);
    column->addWidget(zoom);
    // Each entry pairs a caption with a TTrackEditor member function that the click calls on
    // editor_.
    for (auto [text, call] : {std::pair{TrQ("全体表示"), &TTrackEditor::Fit},
                              std::pair{TrQ("拡大"), &TTrackEditor::ZoomIn},
                              std::pair{TrQ("縮小"), &TTrackEditor::ZoomOut}}) {
        auto* button = new QPushButton(text, zoom);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, call] {
            (editor_.*call)();
            Sync();
        });
        zoomLayout->addWidget(button);
    }

    auto* show = new QGroupBox(TrQ("表示"), this);
    auto* showLayout = new QVBoxLayout(show);
    showTracks_ = new QCheckBox(TrQ("軌跡"), show);
    showWaypoints_ = new QCheckBox(TrQ("地点"), show);
    showTracks_->setChecked(true);
    showWaypoints_->setChecked(true);
    connect(showTracks_, &QCheckBox::toggled, this, [this](bool on) {
        editor_.SetShowTracks(on);
        Sync();
    });
    connect(showWaypoints_, &QCheckBox::toggled, this, [this](bool on) {
        editor_.SetShowWaypoints(on);
        Sync();
    });
    showLayout->addWidget(showTracks_);
    showLayout->addWidget(showWaypoints_);
    column->addWidget(show);

    auto* edit = new QGroupBox(TrQ("軌跡編集"), this);
    auto* editLayout = new QVBoxLayout(edit);
    auto button = [&](const QString& text, auto action) {
        auto* b = new QPushButton(text, edit);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, action] {
            action();
            Sync();
        });
        editLayout->addWidget(b);
    };
    button(TrQ("軌跡を削除"), [this] { editor_.DeleteSelectedTrack(); });
    button(TrQ("軌跡の間引き"), [this] { editor_.ReduceSelectedTrack(); });
    button(TrQ("軌跡のプロパティ..."), [this] { editor_.SelectedTrackProperties(dialogs_); });
    column->addWidget(edit);
    column->addStretch(1);

    auto* ok = new QPushButton(TrQ("編集を確定"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(TrQ("編集をキャンセル"), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(ok);
    column->addWidget(cancel);

    auto* top = new QHBoxLayout;
    top->addWidget(canvas_);
    top->addLayout(column);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 0);
    outer->addLayout(top);
    outer->addWidget(statusBar);

    trackMenu_ = new QMenu(this);
    // Every menu action is followed by Sync so status and cursor show the result.
    auto menuItem = [this](QMenu* menu, const QString& text, auto action) {
        connect(menu->addAction(text), &QAction::triggered, this, [this, action] {
            action();
            Sync();
        });
    };
    menuItem(trackMenu_, TrQ("ポイントを削除"), [this] { editor_.DeletePopupPoint(); });
    menuItem(trackMenu_, TrQ("地点を作成"), [this] { editor_.CreateWaypointFromPopup(); });
    menuItem(trackMenu_, TrQ("軌跡を分割"), [this] { editor_.SplitAtPopup(); });
    menuItem(trackMenu_, TrQ("軌跡を削除"), [this] { editor_.DeletePopupTrack(); });
    menuItem(trackMenu_, TrQ("軌跡を間引く"), [this] { editor_.ReducePopupTrack(); });
    menuItem(trackMenu_, TrQ("軌跡のプロパティ..."),
             [this] { editor_.PopupTrackProperties(dialogs_); });
    waypointMenu_ = new QMenu(this);
    menuItem(waypointMenu_, TrQ("削除"), [this] { editor_.DeletePopupWaypoint(); });
    menuItem(waypointMenu_, TrQ("地点の編集..."), [this] { editor_.EditPopupWaypoint(dialogs_); });

    // Ctrl-modified keys pass through the event filter, so these shortcuts still fire.
    auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect(undo, &QShortcut::activated, this, &TGuiEditorForm::Undo);
    auto* redo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), this);
    connect(redo, &QShortcut::activated, this, &TGuiEditorForm::Redo);

    // The window sees keys before its controls.
    installEventFilter(this);
    // Only widgets existing at this point get the filter; one added later would see editor keys
    // directly.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

TGuiEditorForm::~TGuiEditorForm() = default;

bool TGuiEditorForm::Edit(TourDocument& document) {
    editor_.Open(document.Tracks, document.Waypoints);
    // Sized before Fit so the fit uses the canvas's real dimensions.
    editor_.Resize(canvas_->width(), canvas_->height());
    editor_.Fit();
    // The checkboxes are reset to checked without firing their toggled handlers.
    const QSignalBlocker blockTracks(showTracks_), blockWaypoints(showWaypoints_);
    showTracks_->setChecked(true);
    showWaypoints_->setChecked(true);
    Sync();
    // Accept copies the edits into the document; any other close discards them through Cancel.
    if (exec() == QDialog::Accepted) {
        editor_.Commit(document);
        return true;
    }
    editor_.Cancel();
    return false;
}

QString TGuiEditorForm::StatusText() const {
    return status_->text();
}

void TGuiEditorForm::Sync() {
    // The single place where editor state reaches the widgets; handlers call it after each change.
    status_->setText(QString::fromStdString(editor_.StatusText));
    canvas_->setCursor(CursorShape(editor_.Cursor));
    canvas_->update();
}

void TGuiEditorForm::OnDragTimer() {
    // Passes the elapsed time and the platform's double-click interval; the Qt timer stops itself
    // once the editor reports it no longer running.
    editor_.DragTimer(clock_.elapsed(), QGuiApplication::styleHints()->mouseDoubleClickInterval());
    if (!editor_.DragTimerRunning()) dragTimer_.stop();
    Sync();
}

void TGuiEditorForm::Undo() {
    editor_.Undo();
    Sync();
}

void TGuiEditorForm::Redo() {
    editor_.Redo();
    Sync();
}

// Editor keys are swallowed on press and acted on at release, and only when that key's press was
// seen here.
bool TGuiEditorForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        // A shortcut's key: its release must not act as the bare key.
        if (event->type() == QEvent::KeyPress) takenKeys_.erase(key->key());
        return QDialog::eventFilter(watched, event);
    }
    const EditorKey editorKey = KeyOf(*key);
    if (editorKey == EditorKey::Tab || editorKey == EditorKey::Other)
        return QDialog::eventFilter(watched, event);
    // Presses of the editor's keys would move the focus between buttons.
    if (event->type() == QEvent::KeyPress) {
        // Repeated presses are swallowed but not recorded, so holding a key still acts once, at
        // release.
        if (!key->isAutoRepeat()) takenKeys_.insert(key->key());
        return true;
    }
    if (key->isAutoRepeat()) return true;
    // A release whose press was never recorded here (pressed before the window had focus, or taken
    // by a shortcut) is dropped without acting.
    if (takenKeys_.erase(key->key()) == 0) return true;
    // When KeyUp reports true, focus goes back to the canvas.
    if (editor_.KeyUp(editorKey)) canvas_->setFocus();
    Sync();
    return true;
}

}  // namespace tb::app
