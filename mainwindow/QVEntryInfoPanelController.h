#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"
#include "platform/ui/Document.h"
#include "platform/ui/WindowController.h"

class QLineEdit;

namespace rr {

// The entry information panel: the name, key and dates of one record. Its fields follow the
// record given to it, and its renames and saves while it is shown.
class QVEntryInfoPanelController : public WindowController {
    Q_OBJECT
  public:
    explicit QVEntryInfoPanelController(const QString& windowNibName = QStringLiteral("QKEntryInfoPanel"),
                                        QObject* parent = nullptr);
    ~QVEntryInfoPanelController() override;

    DMEntryPtr entry() const { return m_entry; }
    // nullptr empties the fields.
    void setEntry(const DMEntryPtr& entry);
    void updateInterface();

    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* GUIDField() const { return m_GUIDField; }
    QLineEdit* updatedField() const { return m_updatedField; }
    QLineEdit* createdField() const { return m_createdField; }

    // A stored time stamp as the user reads it, in local time.
    static QString displayedDate(const QString& timestamp);

  protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;

  private:
    DMEntryPtr m_entry;
    // The shown record's renames and saves (which move its update date).
    QList<QMetaObject::Connection> m_entryConnections;
    QLineEdit* m_nameField = nullptr;
    QLineEdit* m_GUIDField = nullptr;
    QLineEdit* m_updatedField = nullptr;
    QLineEdit* m_createdField = nullptr;
};

} // namespace rr
