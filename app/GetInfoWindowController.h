#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Document.h"
#include "platform/ui/WindowController.h"

#include <QWidget>

#include <QTimer>
#include <functional>

class QDialog;
class QLabel;
class QPushButton;

namespace rr {

class VeilDBManager;

// The database information sheet: schema version, size, record counts and the engine.
class GetInfoWindowController : public WindowController {
    Q_OBJECT
  public:
    explicit GetInfoWindowController(QObject* parent = nullptr);
    ~GetInfoWindowController() override;

    void setVeilDBManager(VeilDBManager* manager) { m_veilDBManager = manager; }
    VeilDBManager* veilDBManager() const { return m_veilDBManager; }

    // Hands the session's edits over, then reads the figures off the main thread and fills the
    // labels on it. The completion (may be empty) runs afterwards on a background queue, also
    // when the application locked meanwhile and the labels were left as they were.
    void updateStatisticsWithCompletion(std::function<void()> completion);
    // Refreshes on every change of the vault's records while the sheet is up.
    void startObservingChanges();
    void dismiss();

    QDialog* sheet();
    QLabel* schemaVersion();
    QLabel* databaseSize();
    QLabel* categoriesCount();
    QLabel* entriesCount();
    QLabel* fieldsCount();
    QLabel* imagesCount();
    QLabel* VeilDBVersion();

  protected:
    QWidget* makeWindow() override;

  private:
    void _dataModelChanged(const Notification& notification);
    void stopObservingChanges();
    void fillLabels(const QVariantMap& info);

    VeilDBManager* m_veilDBManager = nullptr;
    QTimer m_refresh;
    bool m_observing = false;
    QDialog* m_sheet = nullptr;
    QLabel* m_schemaVersion = nullptr;
    QLabel* m_databaseSize = nullptr;
    QLabel* m_categoriesCount = nullptr;
    QLabel* m_entriesCount = nullptr;
    QLabel* m_fieldsCount = nullptr;
    QLabel* m_imagesCount = nullptr;
    QLabel* m_veilDBVersion = nullptr;
};

} // namespace rr
