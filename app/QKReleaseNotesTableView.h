#pragma once

#include <QListWidget>

namespace rr {

// The release-notes list: Escape and Ctrl+W close its window.
class QKReleaseNotesTableView : public QListWidget {
    Q_OBJECT
  public:
    explicit QKReleaseNotesTableView(QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace rr
