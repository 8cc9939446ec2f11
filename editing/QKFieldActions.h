#pragma once

#include "frameworks/RAViroDezad/DMField.h"
#include "platform/ui/ValidationState.h"
#include "uikit/QKTransientMessage.h"

#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace rr {

class QKEntryViewController;
class QKFieldCellView;
class QVAutoCompleteSuggestionLoader;
class QVPasswordBreachCheck;

// A double click on a plain field in view mode copies its value.
inline const QString QKPreferenceCopyFieldsOnDoubleClickKey =
    QStringLiteral("QKPreferenceCopyFieldsOnDoubleClickKey");
// The question whether to check passwords for breaches has been answered, either way.
inline const QString QVPasswordReviewConfirmUsePromptKey =
    QStringLiteral("QVPasswordReviewConfirmUsePromptKey");

// The entry editor's commands on single fields: show or hide masked values, open a value as a
// web site, mail or phone link, copy it through the clearing clipboard, fill it with a random
// password, and review a password for weakness and breaches; with the validation that enables,
// hides and titles their menu items. A command acts on the row right-clicked or double-clicked,
// else on the selected row. Owned by the editor; main thread.
class QKFieldActions : public QObject {
    Q_OBJECT
  public:
    struct Target {
        DMFieldPtr field;
        int position = -1;
    };

    explicit QKFieldActions(QKEntryViewController& editor);
    ~QKFieldActions() override;

    // The commands performed here, by name.
    static bool handlesCommand(const QString& command);
    void performCommand(const QString& command);
    // The state of a menu item bound to one of the field commands, including toggleAllMaskedFields,
    // showQuickLook and copy; other commands keep the proposed state.
    ValidationState validateMenuItem(const QString& command, ValidationState proposed) const;

    // The clicked row's field, else the selected one.
    Target commandField() const;

    // --- masking ---
    void toggleMasking();
    // Every field of a masked label is masked again (false) or shown (true); true also shows a
    // field masked by hand. The table keeps its selected row, or selects the first.
    void setShowProtectedFields(bool show);

    // --- opening and copying ---
    // The link a field opens; invalid for a field that opens nothing.
    static QUrl launchURLForField(const DMField& field);
    bool launchField();
    bool openField(const DMField& field);
    // What copying puts on the clipboard: the value, or in view mode the current code of a
    // two-step field. Empty when there is nothing to copy.
    static QString valueToCopy(const DMField& field, bool editing);
    bool copyField();
    void doubleClickedField();

    // --- new values ---
    void insertRandomValue();
    // Sets the value as one undoable change named after the label; undo puts the old value back.
    void replaceValueForField(const DMFieldPtr& field, int position, const QString& value);
    // While editing: the generator's password replaces the selected field's value.
    void acceptPasswordSuggestion(const QString& password);

    // --- password review ---
    void reviewPassword();
    // The list of the last review's weakness warnings and breach answer, shown at the row.
    QKTransientMessage* reviewPopup() const { return m_reviewPopup; }

    // The field table's context menu; made with the table.
    QMenu* contextMenu() const { return m_contextMenu; }
    void installContextMenu();
    // A right click on a value being edited opens the field menu too, unless text is selected
    // in it.
    void watchCell(QKFieldCellView* cell);

    // For tests and the window: where random passwords, the beep and the breach answers come from.
    void setPasswordSource(std::function<QString()> source) { m_passwordSource = std::move(source); }
    void setBeepHandler(std::function<void()> beep) { m_beep = std::move(beep); }
    void setBreachCheck(std::shared_ptr<QVPasswordBreachCheck> check) { m_breachCheck = std::move(check); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QString generatePassword() const;
    void beep() const;
    // Whether no field of the entry is masked now; the editor's show-all state follows it.
    void updateMaskState();
    bool shouldPromptToEnableBreachCheck() const;
    void promptForPasswordReview(int position);
    void reviewPasswordAt(int position);
    void showReview(int position, const QStringList& lines);
    // Reshows the row of the field wherever it is now.
    void redisplayField(const DMFieldPtr& field);

    QKEntryViewController& m_editor;
    QPointer<QMenu> m_contextMenu;
    QPointer<QKTransientMessage> m_reviewPopup;
    std::function<QString()> m_passwordSource;
    std::function<void()> m_beep;
    std::shared_ptr<QVPasswordBreachCheck> m_breachCheck;
    std::unique_ptr<QVAutoCompleteSuggestionLoader> m_reviewLoader;
};

} // namespace rr
