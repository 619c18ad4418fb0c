// The グラフ tab's panel: the graph of the chosen tracks with its controls,
// the statistics of the whole track or of the stretch dragged out on the
// graph, the splits and the climbs; the cursor and the stretch show on the
// map preview, which can also colour the track by speed, heart rate or
// gradient.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/track_analysis.h"
#include "model/track.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QTableWidget;
class QTabWidget;

namespace tb::app {

class GraphWidget;

struct GraphSources {
    // The tracks to draw, the first one the one the statistics are about.
    std::function<std::vector<const TTrack*>()> tracks;
    std::function<TPreference()> preference;
    // Runs a script in the map preview's page.
    std::function<void(const QString&)> runScript;
};

// The script calls the panel sends to the preview page.
QString GraphCursorScript(const TTrackPoint& point, const QString& label);
QString GraphStretchScript(const TTrack& track, std::size_t first, std::size_t last);
// The colours of the track by a value (nullptr: remove them).
QString TrackColoursScript(const TTrack* track, const std::vector<double>& values, const QString& title,
                           const QString& unit);

class GraphPanel : public QWidget {
    Q_OBJECT
  public:
    GraphPanel(GraphSources sources, QWidget* parent = nullptr);
    ~GraphPanel() override;

    // Takes copies of the tracks again and redraws.
    void Refresh();
    GraphWidget* Graph() const { return graph_; }
    // The statistics shown beside the graph (of the stretch, or the track).
    QString StatisticsText() const;
    QTableWidget* SplitsTable() const { return splits_; }
    QTableWidget* ClimbsTable() const { return climbs_; }
    // Sends the track colours again (a new preview page has none).
    void SendColours();

  private:
    void Redraw();
    void ShowStatistics(long long first, long long last);
    void FillSplits();
    void FillClimbs();
    QString CursorText(std::size_t point) const;

    GraphSources sources_;
    // Copies: the tour may change under the tab until the next refresh.
    std::vector<std::unique_ptr<TTrack>> tracks_;
    std::vector<TTrackProfile> profiles_;
    TPreference preference_;

    GraphWidget* graph_ = nullptr;
    QComboBox* quantity_ = nullptr;
    QComboBox* axis_ = nullptr;
    QComboBox* colouring_ = nullptr;
    QDoubleSpinBox* splitLength_ = nullptr;
    QLabel* statistics_ = nullptr;
    QTabWidget* tables_ = nullptr;
    QTableWidget* splits_ = nullptr;
    QTableWidget* climbs_ = nullptr;
};

}  // namespace tb::app
