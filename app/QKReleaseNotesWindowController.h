#pragma once

#include "app/QKReleaseNote.h"
#include "app/QKReleaseNotesTableView.h"
#include "platform/ui/WindowController.h"

#include <QPointer>

namespace rr {

// Every release of the application, newest first, read from the release-notes resource each
// time the window loads.
class QKReleaseNotesWindowController : public WindowController {
    Q_OBJECT
  public:
    static inline const QString Resource = QStringLiteral(":/app/ReleaseNotes.plist");

    explicit QKReleaseNotesWindowController(QObject* parent = nullptr);

    // Titles, centres over the main window (no taller than it) and shows the window.
    void showReleaseNotesWindow(QWidget* mainWindow);
    QString windowTitleForDocumentDisplayName(const QString& displayName) const;

    const QList<QKReleaseNote>& releaseNotes() const { return m_releaseNotes; }
    QKReleaseNotesTableView* releaseNotesTable() const { return m_releaseNotesTable; }
    // Opens the announcement of the row the sender sits in; nothing outside the rows.
    void openBlogURL(QWidget* sender);
    void dismiss();

  protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;

  private:
    QList<QKReleaseNote> m_releaseNotes;
    QPointer<QKReleaseNotesTableView> m_releaseNotesTable;
};

} // namespace rr
