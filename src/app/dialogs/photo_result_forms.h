// TMatchingResultForm and TGeoTagResultForm: the outcome of the photo
// commands, one line per photo ("○" or "×", then its key) and a summary.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "photos/photo_results.h"

class QLabel;
class QListWidget;

namespace tb::app {

class PhotoResultForm : public QDialog {
    Q_OBJECT
  public:
    // Fills the list and the summary and shows the window until it is closed.
    void ShowResults(const PhotoResultList& results);
    QListWidget* List() const { return list_; }
    QLabel* Summary() const { return summary_; }

  protected:
    PhotoResultForm(const char* name, const char* caption, const std::vector<std::string>& help,
                    QWidget* parent);

  private:
    QListWidget* list_ = nullptr;
    QLabel* summary_ = nullptr;
};

class TMatchingResultForm : public PhotoResultForm {
    Q_OBJECT
  public:
    explicit TMatchingResultForm(QWidget* parent = nullptr);
};

class TGeoTagResultForm : public PhotoResultForm {
    Q_OBJECT
  public:
    explicit TGeoTagResultForm(QWidget* parent = nullptr);
};

}  // namespace tb::app
