#pragma once

#include "editing/QKAutoCompleteSuggestionSelectedDelegate.h"
#include "editing/QKFieldTextField.h"
#include "frameworks/CoreRurureru/QVCompletionResult.h"
#include "frameworks/RAViroDezad/DMField.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace rr {

class QKAutoCompleteWindowController;
class QVAutoCompleteSuggestionLoader;
class SingleShotTimer;

// The value editor of the fields table that suggests while the user types: values the vault
// holds under the same label, ready-made actions for an action field, weakness warnings and the
// breach check for a password. The chosen suggestion shows in grey behind the typed text and is
// only painted: the text itself stays what the user typed until Tab, Return or a click in the
// list takes the suggestion, so leaving the field or typing on never keeps or wipes anything
// the user did not choose.
class QKAutoCompleteTextView : public QKFieldTextField, public QKAutoCompleteSuggestionSelectedDelegate {
    Q_OBJECT
  public:
    static inline const QString enablePwnedDetectionKey = QStringLiteral("QKPreferenceEnablePwnedDetection");
    static constexpr int kRequestDelayMs = 200;
    static constexpr int kPwnedLoadingDelayMs = 1000;
    static constexpr int kPwnedWarningsDelayMs = 1500;
    static constexpr int kMaximumWindowWidth = 600;

    using TimerFactory = std::function<std::unique_ptr<SingleShotTimer>()>;

    explicit QKAutoCompleteTextView(QWidget* parent = nullptr);
    ~QKAutoCompleteTextView() override;

    const DMFieldPtr& field() const { return m_field; }
    void setField(const DMFieldPtr& field) { m_field = field; }

    // Review mode: the stored password's warnings and breach answer without typing; requests
    // are never stale, and the editor goes away when it loses the focus.
    bool instantCompletion() const { return m_instantCompletion; }
    void setInstantCompletion(bool instant) { m_instantCompletion = instant; }

    // Tests hand over their loader and timers; by default the shared vault's and Qt's.
    void setSuggestionLoader(std::unique_ptr<QVAutoCompleteSuggestionLoader> loader);
    void setTimerFactory(const TimerFactory& factory);

    void triggerAutoCompleteWithPwnedTimerForText(const QString& text);
    void suggestionSelectionChanged(const QString& text, bool shouldCloseWindow) override;
    // Takes the suggestion shown as the typed text (Tab, Return, a click).
    void useSuggestion() override;
    // Escape: the suggestion goes, the typed text stays, the list hides.
    void cancelSuggestion();

    // The typed text while a suggestion may be pending, else nothing.
    const std::optional<QString>& initialTypedText() const { return m_initialTypedText; }
    // The grey rest behind the typed text, or all of a suggestion that does not start with it.
    QString suggestionSuffix() const { return m_suggestionSuffix; }
    bool suggestionReplacesText() const { return m_suggestionReplacesText; }
    // What the field shows: the text with the grey suggestion.
    QString shownText() const;
    QKAutoCompleteWindowController* autoCompleteWindowController() const { return m_window.get(); }
    bool isSuggestionWindowVisible() const;
    const QList<QVCompletionResult>& regularCompletionsDisplaying() const
    {
        return m_regularCompletionsDisplaying;
    }

    void setBackgroundStyle(QKCellBackgroundStyle style) override;

    // One-step typing undo, apart from the entry editor's history: Undo puts back the text from
    // before the typing since the field took the focus (or since the last undo), Redo the typed
    // text again. Both go when the field loses the focus; the field's value follows the text
    // when the row's editing ends, as for any typing.
    bool canUndoTyping() const { return m_undoText.has_value(); }
    bool canRedoTyping() const { return m_redoText.has_value(); }
    void undoTyping();
    void redoTyping();
    // The row's editing ended (Return, Escape, leaving it): its typing is no step of its own now.
    void forgetTypingUndo()
    {
        m_undoText.reset();
        m_redoText.reset();
    }

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QVAutoCompleteSuggestionLoader& suggestionLoader();
    void triggerAutoCompleteForText(const QString& text, bool withBreachCheck);
    void runRequest(const QString& text, bool withBreachCheck);
    void displayCompletions(int completeType, int fixedRows, double width, QList<QVCompletionResult> results,
                            bool breachRequested);
    void placeWindow();
    void keyPressEventTakingText(QKeyEvent* event);
    void didInsertText();
    void didDeleteText();
    void activatePwnedWarningsForText(const QString& text);
    void showPwnedWarningsLoading();
    void stopPwnedTimers();
    // Pending and running requests: their answers are dropped.
    void stopRequests();
    void closeAutoComplete();
    void hideWindow();
    void clearSuggestion();
    void setTypedTextHidden(bool hidden);
    bool isPassword() const { return m_field && m_field->isPassword(); }
    // Notes and secrets other than passwords get no suggestions, and their keys go straight on.
    bool suggests() const { return m_field && (m_field->supportsAutoComplete() || m_field->isPassword()); }

    // Undo and Redo: the text kept in from comes back, the current one is kept in to.
    void stepTyping(std::optional<QString>& from, std::optional<QString>& to);
    // Puts the text of a typing undo or redo in place, the caret at its end.
    void replaceTypedText(const QString& text);

    DMFieldPtr m_field;
    bool m_instantCompletion = false;
    std::optional<QString> m_undoText;
    std::optional<QString> m_redoText;
    std::unique_ptr<QVAutoCompleteSuggestionLoader> m_loader;
    std::unique_ptr<QKAutoCompleteWindowController> m_window;
    QList<QVCompletionResult> m_regularCompletionsDisplaying;
    std::optional<QString> m_initialTypedText;
    QString m_suggestion;
    QString m_suggestionSuffix;
    bool m_suggestionReplacesText = false;
    bool m_typedTextHidden = false;
    double m_windowWidth = 0;
    QColor m_typedTextColor;
    std::unique_ptr<SingleShotTimer> m_requestTimer;
    std::unique_ptr<SingleShotTimer> m_breachRequestTimer;
    std::unique_ptr<SingleShotTimer> m_pwnedWarningsTimer;
    std::unique_ptr<SingleShotTimer> m_pwnedLoadingTimer;
    QList<QPointer<QObject>> m_watchedAncestors;
    // Answers of older requests are dropped when they come late.
    quint64 m_requestGeneration = 0;
    quint64 m_breachRequestGeneration = 0;
};

} // namespace rr
