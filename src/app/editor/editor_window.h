// "軌跡エディタ": the track editor's modal window. It paints the editor's draw
// list and forwards mouse, keys, menus and buttons to tb::TTrackEditor.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <set>

#include "editor/track_editor.h"
#include "model/dialogs/property_dialogs.h"

class QCheckBox;
class QLabel;
class QMenu;

namespace tb::app {

class TGuiEditorForm;

// The drawing area: canvas and mouse overlay in one widget.
class EditorCanvas : public QWidget {
    Q_OBJECT
  public:
    explicit EditorCanvas(TGuiEditorForm& form);
    QSize sizeHint() const override { return {kEditorCanvasSize, kEditorCanvasSize}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    TGuiEditorForm& form_;
};

class TGuiEditorForm : public QDialog {
    Q_OBJECT
  public:
    TGuiEditorForm(PropertyDialogs& dialogs, QWidget* parent = nullptr);
    ~TGuiEditorForm() override;

    // Opens the editor on copies of the document's tracks and waypoints; on
    // "編集を確定" the document takes the edited lists (sorted by start time,
    // statistics recomputed) and true is returned. The caller rebuilds its
    // track and waypoint lists afterwards.
    bool Edit(TourDocument& document);

    // For the main window and tests: the editor the window shows.
    TTrackEditor& Editor() { return editor_; }
    EditorCanvas* Canvas() const { return canvas_; }
    QString StatusText() const;
    QMenu* TrackMenu() const { return trackMenu_; }
    QMenu* WaypointMenu() const { return waypointMenu_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class EditorCanvas;
    void Sync();
    void OnDragTimer();
    void Undo();
    void Redo();

    PropertyDialogs& dialogs_;
    TTrackEditor editor_;
    EditorCanvas* canvas_ = nullptr;
    QLabel* status_ = nullptr;
    QCheckBox* showTracks_ = nullptr;
    QCheckBox* showWaypoints_ = nullptr;
    QMenu* trackMenu_ = nullptr;
    QMenu* waypointMenu_ = nullptr;
    QTimer dragTimer_;
    QElapsedTimer clock_;
    // Keys whose press the editor took (no Ctrl or Alt): only their release
    // acts, so releasing Ctrl before Z after Ctrl+Z does not zoom.
    std::set<int> takenKeys_;
};

}  // namespace tb::app
