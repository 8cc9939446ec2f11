#pragma once

#include "platform/ui/Alert.h"
#include "platform/ui/TestHook.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>

namespace rr {

// What an alert would have shown, as tests read it back.
struct ShownAlert {
    Alert::Style style = Alert::Style::Warning;
    QString messageText;
    QString informativeText;
    QStringList buttonTitles;
    bool showsHelp = false;
    QString helpAnchor;
    bool showsSuppressionButton = false;
    bool hasAccessoryView = false;
    bool asSheet = false;
};

// A test hook. While one exists, no alert is shown: each is recorded and answered with the next
// scripted answer. Past the last answer an alert gets its cancel button's code (Cancel without
// one), so a test that forgot an answer fails on what it reads back rather than hanging.
class AlertScript : public TestHook<AlertScript> {
  public:
    struct Answer {
        int code;
        bool suppressionChecked;
    };

    AlertScript() : AlertScript({}) {}
    AlertScript(std::initializer_list<int> codes);

    // Adds an answer that also ticks the suppression check box.
    AlertScript& answerSuppressing(int code);

    const QList<ShownAlert>& shown() const { return m_shown; }
    qsizetype remainingAnswers() const { return m_answers.size(); }

    // For Alert.
    Answer answer(const Alert& alert, bool asSheet);

  private:
    QList<Answer> m_answers;
    QList<ShownAlert> m_shown;
};

} // namespace rr
