// TGPSDetectDialog: "シリアルポートの検出", tries the converter on every
// serial port until the receiver answers and hands the port back.
#pragma once

#include <QDialog>
#include <string>

#include "gps/port_detection.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tb::app {

class TGPSDetectDialog : public QDialog {
    Q_OBJECT
  public:
    // ui: the window's interface (cursor, events, boxes); the search's
    // progress goes to the dialog's own bar.
    explicit TGPSDetectDialog(UserInterface& ui, QWidget* parent = nullptr);
    ~TGPSDetectDialog() override;

    void SetDevice(int deviceIndex) { deviceIndex_ = deviceIndex; }
    void SetWorkFolder(const std::string& folder) { workFolder_ = folder; }
    // Shows the dialog; the port found (1 to 20) when closed with OK after a
    // search that found one (this time or before), otherwise 0.
    int Ask();
    int FoundPort() const { return search_.FoundPort(); }

    void reject() override;

  private:
    class ProgressUi;
    void Detect();

    UserInterface& ui_;
    SerialPortSearch search_;
    int deviceIndex_ = 0;
    std::string workFolder_;
    bool searching_ = false;
    QLabel* deviceLine_ = nullptr;
    QLabel* message_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* detect_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace tb::app
