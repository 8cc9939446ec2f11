#pragma once

#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "platform/ui/WindowController.h"

#include <QList>
#include <QPointer>

class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace rr {

class VeilDBManager;

// One remote of the sync information window: name and identifier, how many local change sets it
// has not seen, the two change-set numbers and the time of the last exchange.
class SyncInfoRowViewController {
  public:
    // "Up to date", or how many local changes the remote has not seen.
    static QString statusText(qint64 localCSN, qint64 seenLocalCSN);
    static bool isUpToDate(qint64 localCSN, qint64 seenLocalCSN) { return localCSN - seenLocalCSN < 1; }
};

// The sync information window: every remote this vault has exchanged change sets with. A remote
// can be forgotten here, which removes only this device's record of it. Each showing first hands
// the local edits to the engine, so the numbers are current.
class QKSyncInfoWindowController : public WindowController {
    Q_OBJECT
  public:
    explicit QKSyncInfoWindowController(VeilDBManager& manager, QObject* parent = nullptr);
    ~QKSyncInfoWindowController() override;

    const QList<QVSyncRemote>& syncInfoArray() const { return m_remotes; }
    QGroupBox* syncServicesBox() const { return m_box; }
    QLabel* noSyncServicesLabel() const { return m_noServicesLabel; }
    // The row views in list order.
    QList<QWidget*> rowViews() const { return m_rows; }

    // Ends the sync session, then reads the remotes again.
    void refreshAfterEndingSession();
    // Reads the remotes and rebuilds the rows, on the main thread.
    void _setupSyncServicesInfo();
    // The delete button of a row: asks, then forgets that remote.
    void deleteButtonClicked(const QString& identifier);

  protected:
    QWidget* makeWindow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* makeRow(const QVSyncRemote& remote, qint64 localCSN);

    VeilDBManager& m_manager;
    QList<QVSyncRemote> m_remotes;
    QList<QWidget*> m_rows;
    QGroupBox* m_box = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QLabel* m_noServicesLabel = nullptr;
    QObject m_observing;
};

} // namespace rr
