#pragma once

#include "platform/ui/Document.h"
#include "platform/ui/WindowController.h"

#include <QWidget>

#include <QVariantMap>

class QDialog;
class QLabel;
class QPushButton;

namespace rr {

class QKCompactDatabaseWindowController;
class VeilDBManager;

class QKCompactDatabaseDelegate {
  public:
    virtual ~QKCompactDatabaseDelegate() = default;
    // {"beforeSize", "afterSize"} in bytes, or {"error": the reason}; on the main thread.
    virtual void didCompleteCompactingWithResult(const QVariantMap& result) = 0;
    virtual void endSheetController(WindowController& controller) { (void)controller; }
};

// The compaction sheet: "Compact in progress" until the result comes, then the result and OK.
class QKCompactDatabaseWindowController : public WindowController {
    Q_OBJECT
  public:
    explicit QKCompactDatabaseWindowController(VeilDBManager& manager, QObject* parent = nullptr);

    void setDelegate(QKCompactDatabaseDelegate* delegate) { m_delegate = delegate; }
    // Rewrites the vault without free pages on the database's queue; the delegate hears on the
    // main thread.
    void startCompacting();
    void ok();

    // The result's two lines, as the sheet shows them.
    static QString headlineForResult(const QVariantMap& result);
    static QString detailForResult(const QVariantMap& result);
    void showResult(const QVariantMap& result);

    QDialog* sheet();
    QLabel* infoTextField();
    QLabel* moreInfoTextField();
    QPushButton* okButton();

  protected:
    QWidget* makeWindow() override;

  private:
    void _resetInterface();

    VeilDBManager& m_manager;
    QKCompactDatabaseDelegate* m_delegate = nullptr;
    QDialog* m_sheet = nullptr;
    QLabel* m_infoTextField = nullptr;
    QLabel* m_moreInfoTextField = nullptr;
    QPushButton* m_okButton = nullptr;
};

} // namespace rr
