#pragma once

#include "autofill/FetchlingDelegate.h"

#include <QStackedWidget>

namespace rr {

// The extension's tabs, one shown at a time; Escape anywhere in them cancels the request.
class QKFetchlingTabView : public QStackedWidget {
    Q_OBJECT
  public:
    explicit QKFetchlingTabView(QWidget* parent = nullptr);
    // Not owned.
    void setActivityDelegate(QKFetchlingTabViewActivityDelegate* delegate) { m_activityDelegate = delegate; }

    void cancelOperation();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void _dismissWindow();
    QKFetchlingTabViewActivityDelegate* m_activityDelegate = nullptr;
};

} // namespace rr
