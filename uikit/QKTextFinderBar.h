#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace rr {

// The find bar of a text view: a search field that finds its text in the view (ignoring case),
// the next and previous match (wrapping around), how many there are, and Done. Every match is
// marked; the current one is selected and scrolled to. Hidden until asked for.
class QKTextFinderBar : public QWidget {
    Q_OBJECT
  public:
    explicit QKTextFinderBar(QPlainTextEdit* textView, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_searchField; }
    QToolButton* previousButton() const { return m_previousButton; }
    QToolButton* nextButton() const { return m_nextButton; }
    QLabel* matchesLabel() const { return m_matchesLabel; }

    // Shows the bar with the search field focused and its text selected.
    void showFindInterface();
    // Hides the bar, forgets the marks and gives the keys back to the text view.
    void hideFindInterface();
    bool isFindInterfaceShown() const { return isVisible(); }

    // Selects the next (or previous) match after (or before) the selection; false when the
    // text holds none.
    bool findNext();
    bool findPrevious();
    int numberOfMatches() const { return m_matches; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool find(bool backwards);
    // Marks every match and counts them, for the text as the field holds it now.
    void markMatches();

    QPointer<QPlainTextEdit> m_textView;
    QLineEdit* m_searchField = nullptr;
    QToolButton* m_previousButton = nullptr;
    QToolButton* m_nextButton = nullptr;
    QLabel* m_matchesLabel = nullptr;
    int m_matches = 0;
};

} // namespace rr
