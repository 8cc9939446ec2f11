/*
 * Builds the alert's widgets in the constructor and shows them either through runModal() or as a
 * sheet. Both ways call prepareToShow() first, and both take the answer from an active AlertScript
 * instead of opening a window. A button's place in m_buttons decides its return code: addButton()
 * fixes the code for clicks, and codeOf() computes the same one when reject() turns Escape into
 * Cancel. The texts, Help button and check box exist from the start, hidden until a setter shows
 * them.
 */
#include "platform/ui/Alert.h"

#include "platform/foundation/Log.h"
#include "platform/ui/AlertDelegate.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/SheetManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace rr {

const QString Alert::RecoverySuggestionKey = QStringLiteral("localizedRecoverySuggestion");
const QString Alert::RecoveryOptionsKey = QStringLiteral("localizedRecoveryOptions");

namespace {
QLabel* makeTextLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text: an error's text must never be taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(320);
    // An empty label would still take up layout space; the text setters show it once there is
    // text.
    label->hide();
    return label;
}
} // namespace

Alert::Alert(QWidget* parent) : QDialog(parent)
{
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignTop);
    top->addWidget(m_icon, 0, Qt::AlignTop);

    m_textColumn = new QVBoxLayout;
    m_message = makeTextLabel(this);
    QFont bold = m_message->font();
    bold.setBold(true);
    m_message->setFont(bold);
    m_informative = makeTextLabel(this);
    m_suppressionButton = new QCheckBox(tr("Do not show this message again"), this);
    m_suppressionButton->hide();
    m_textColumn->addWidget(m_message);
    m_textColumn->addWidget(m_informative);
    m_textColumn->addWidget(m_suppressionButton);
    top->addLayout(m_textColumn, 1);
    outer->addLayout(top);

    m_buttonRow = new QHBoxLayout;
    m_helpButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), tr("Help"), this);
    // Buttons in a QDialog are auto-default, so with the focus here Return would press Help
    // instead of the first button.
    m_helpButton->setAutoDefault(false);
    m_helpButton->hide();
    connect(m_helpButton, &QPushButton::clicked, this, &Alert::showHelp);
    m_buttonRow->addWidget(m_helpButton);
    m_buttonRow->addStretch(1);
    outer->addLayout(m_buttonRow);
    updateIcon();
}

Alert::~Alert() = default;

// Keys missing from userInfo give an empty text, which stays hidden, and no buttons, so
// prepareToShow() adds OK. A caller that shows the alert as a sheet must release() the pointer,
// because the sheet path deletes the alert itself.
std::unique_ptr<Alert> Alert::fromError(const Error& error, QWidget* parent)
{
    auto alert = std::make_unique<Alert>(parent);
    alert->setMessageText(error.localizedDescription());
    alert->setInformativeText(error.userInfo().value(RecoverySuggestionKey).toString());
    for (const QString& option : error.userInfo().value(RecoveryOptionsKey).toStringList())
        alert->addButton(option);
    return alert;
}

void Alert::setAlertStyle(Style style)
{
    m_style = style;
    updateIcon();
}

void Alert::updateIcon()
{
    const QStyle::StandardPixmap pixmap = m_style == Style::Critical        ? QStyle::SP_MessageBoxCritical
                                          : m_style == Style::Informational ? QStyle::SP_MessageBoxInformation
                                                                            : QStyle::SP_MessageBoxWarning;
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(size, size));
}

QString Alert::messageText() const
{
    return m_message->text();
}

void Alert::setMessageText(const QString& text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

QString Alert::informativeText() const
{
    return m_informative->text();
}

void Alert::setInformativeText(const QString& text)
{
    m_informative->setText(text);
    m_informative->setVisible(!text.isEmpty());
}

// The button row starts with Help at 0 and the stretch at 1, so inserting at 2 pushes earlier
// buttons to the right: OK added before Cancel reads Cancel, OK on screen. The code is taken
// before the append, so those two answer FirstButton and FirstButton + 1.
QPushButton* Alert::addButton(const QString& title)
{
    auto* button = new QPushButton(title, this);
    // Return always presses the first button, wherever the focus is.
    button->setAutoDefault(false);
    button->setDefault(m_buttons.isEmpty());
    const int code = ModalResponse::FirstButton + static_cast<int>(m_buttons.size());
    connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
    m_buttons.append(button);
    // The first button sits rightmost, the later ones to its left.
    m_buttonRow->insertWidget(2, button);
    return button;
}

// Compares whole titles, both untranslated and translated, since a title may come in either form;
// the first match wins.
QPushButton* Alert::cancelButton() const
{
    const QString localized = tr("Cancel");
    for (QPushButton* button : m_buttons) {
        const QString title = button->text();
        if (title == QLatin1String("Cancel") || title == localized)
            return button;
    }
    return nullptr;
}

int Alert::codeOf(const QPushButton* button) const
{
    return ModalResponse::FirstButton + static_cast<int>(m_buttons.indexOf(button));
}

// The base version is not called, as it would end the dialog with QDialog::Rejected instead of the
// code of a button.
void Alert::reject()
{
    // Escape and the window's close button mean Cancel, and nothing when there is no Cancel.
    if (QPushButton* cancel = cancelButton())
        done(codeOf(cancel));
}

// isHidden() tells what was asked for; isVisible() would be false for as long as the alert itself
// is not on screen.
bool Alert::showsHelp() const
{
    return !m_helpButton->isHidden();
}

void Alert::setShowsHelp(bool shows)
{
    m_helpButton->setVisible(shows);
}

void Alert::showHelp()
{
    if (m_delegate && m_delegate->alertShowHelp(*this))
        return;
    QVLog("No help could be shown for the alert");
}

bool Alert::showsSuppressionButton() const
{
    return !m_suppressionButton->isHidden();
}

void Alert::setShowsSuppressionButton(bool shows)
{
    m_suppressionButton->setVisible(shows);
}

void Alert::setAccessoryView(QWidget* view)
{
    // Deleting the old view also takes it out of the column, so index 2 is the check box's place
    // again.
    delete m_accessory;
    m_accessory = view;
    if (view) {
        view->setParent(this);
        // Below the texts, above the suppression check box.
        m_textColumn->insertWidget(2, view);
    }
}

// Both ways of showing rely on this for a non-empty m_buttons, since they call first() on it. A
// script sees the added OK as well.
void Alert::prepareToShow()
{
    if (m_buttons.isEmpty())
        addButton(tr("OK"));
    if (windowTitle().isEmpty())
        setWindowTitle(QApplication::applicationDisplayName());
}

int Alert::runModal()
{
    prepareToShow();
    // The scripted path opens no window and runs no event loop; the check box is set so that the
    // caller can read it as after a real answer.
    if (AlertScript* script = AlertScript::active()) {
        const AlertScript::Answer answer = script->answer(*this, false);
        m_suppressionButton->setChecked(answer.suppressionChecked);
        return answer.code;
    }
    setWindowModality(Qt::ApplicationModal);
    m_buttons.first()->setFocus();
    return exec();
}

void Alert::beginSheetModalForWindow(QWidget* window, Completion completion)
{
    prepareToShow();
    // The completion may delete the alert, so the pointer is checked before deleteLater() is
    // called on it.
    QPointer<Alert> self(this);
    auto finish = [self, completion = std::move(completion)](int code) {
        if (completion)
            completion(code);
        if (self)
            self->deleteLater();
    };
    // The timer is bound to the alert: if the alert is destroyed before it fires, the completion
    // does not run.
    if (AlertScript* script = AlertScript::active()) {
        const AlertScript::Answer answer = script->answer(*this, true);
        m_suppressionButton->setChecked(answer.suppressionChecked);
        // Like a real sheet, the answer comes after the caller has returned.
        QTimer::singleShot(0, this, [finish, code = answer.code] { finish(code); });
        return;
    }
    m_buttons.first()->setFocus();
    SheetManager::shared().beginSheet(this, window, std::move(finish));
}

} // namespace rr
