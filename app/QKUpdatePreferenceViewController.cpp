/*
 * Lets the user choose between public and beta updates and start an update check. The pop-up is
 * bound to the beta setting, so a choice is stored first and releaseChannelChanged acts
 * afterwards: public just refreshes the description, beta puts up a confirmation whose Cancel
 * button turns the setting off again. The description is drawn from the stored setting and not
 * from the pop-up, so the setting must be written before _updateChannelDescriptionLabel is called.
 */
#include "app/QKUpdatePreferenceViewController.h"

#include "app/AppDelegate.h"
#include "app/PreferenceBindings.h"
#include "app/QKUpdateKeys.h"
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "platform/foundation/UserDefaults.h"
#include "uikit/HelpLinkAlerts.h"
#include "uikit/QKAlertViewController.h"
#include "uikit/QKAlertWindow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace rr {

QKUpdatePreferenceViewController::QKUpdatePreferenceViewController(QObject* parent)
    : QKPreferenceViewController(QStringLiteral("UpdatePreferences"), parent)
{
}

// Defined here, where QKAlertViewController is a complete type, as the unique_ptr member needs
// that to delete it.
QKUpdatePreferenceViewController::~QKUpdatePreferenceViewController() = default;

// Null when there is no application delegate, so callers must check.
SoftwareUpdater* QKUpdatePreferenceViewController::softwareUpdater() const
{
    AppDelegate* delegate = AppDelegate::shared();
    return delegate ? delegate->softwareUpdater() : nullptr;
}

// The alert object is kept after it closes, until the next confirmation replaces it. Having one
// therefore does not mean it is up; its view must also be visible.
QKAlertViewController* QKUpdatePreferenceViewController::switchToBetaConfirmation() const
{
    return m_confirmation && m_confirmation->isViewLoaded() && m_confirmation->view()->isVisible()
               ? m_confirmation.get()
               : nullptr;
}

QWidget* QKUpdatePreferenceViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("updatePreferences"));
    auto* layout = new QVBoxLayout(view);
    auto* form = new QFormLayout;
    m_releaseChannel = new QComboBox(view);
    m_releaseChannel->setObjectName(QStringLiteral("releaseChannelPopUpButton"));
    // The channel travels as item data, and releaseChannelChanged reads that instead of the row,
    // so the items can be reordered.
    m_releaseChannel->addItem(tr("Public"), int(PublicChannel));
    m_releaseChannel->addItem(tr("Beta"), int(BetaChannel));
    form->addRow(tr("Release Channel:"), m_releaseChannel);
    layout->addLayout(form);
    m_channelDescription = new QLabel(view);
    m_channelDescription->setObjectName(QStringLiteral("channelDescriptionLabel"));
    m_channelDescription->setTextFormat(Qt::RichText);
    m_channelDescription->setWordWrap(true);
    // The link goes through the help-link table, which tells the user when it cannot open.
    m_channelDescription->setOpenExternalLinks(false);
    m_channelDescription->setMinimumWidth(420);
    layout->addWidget(m_channelDescription);
    m_checkForUpdates = new QPushButton(tr("Check for Updates"), view);
    m_checkForUpdates->setObjectName(QStringLiteral("checkForUpdatesButton"));
    layout->addWidget(m_checkForUpdates, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // The address carried by the signal is not used: joinMailingList opens the page by its key.
    connect(m_channelDescription, &QLabel::linkActivated, this,
            &QKUpdatePreferenceViewController::joinMailingList);
    connect(m_checkForUpdates, &QPushButton::clicked, this,
            &QKUpdatePreferenceViewController::checkForUpdates);
    return view;
}

void QKUpdatePreferenceViewController::viewDidLoad()
{
    // Bound first, so the choice is stored before it is confirmed.
    PreferenceBindings::bindPopUp(m_releaseChannel, QKPreferenceEnableBetaUpdatesKey);
    // The activated signal comes from a choice by the user, not from a change made in code.
    // Refreshing the pop-up from the setting thus does not bring up the confirmation again.
    connect(m_releaseChannel, &QComboBox::activated, this,
            &QKUpdatePreferenceViewController::releaseChannelChanged);
    // The sentence must be ready before the first description, which includes it when beta is on.
    _setupJoinMailingListLink();
    _updateChannelDescriptionLabel();
}

// Reads the setting again, as it may have changed while the pane was not showing.
void QKUpdatePreferenceViewController::viewWillAppear()
{
    PreferenceBindings::refresh(m_releaseChannel);
    _updateChannelDescriptionLabel();
}

// Turns the words for the mailing list within the sentence into a link. The English words start at
// 12 and are 16 long, so "Please join " stays in front and the text from 28 on follows the link.
// If a translation lacks the words, or there is no address, the sentence stays plain text.
void QKUpdatePreferenceViewController::_setupJoinMailingListLink()
{
    const QString sentence = tr("Please join the mailing list for important information about beta updates.");
    const QString part = tr("the mailing list");
    const QString address = QVBundledURLHandler::sharedHandler().URLforKey(QKBetaSignupURLKey).toString();
    const qsizetype at = sentence.indexOf(part, 0, Qt::CaseInsensitive);
    if (at < 0 || address.isEmpty()) {
        m_joinMailingList = sentence.toHtmlEscaped();
        return;
    }
    // Both values go into one arg call, which fills the places in a single pass. With two calls, a
    // percent escape in the address, such as %20, could be taken for a place to fill. The link
    // text is cut from the sentence and so keeps its capitals.
    m_joinMailingList =
        sentence.left(at).toHtmlEscaped() +
        QStringLiteral("<a href=\"%1\" style=\"color: #0a5fd8; text-decoration: underline;\">%2</a>")
            .arg(address.toHtmlEscaped(), sentence.mid(at, part.size()).toHtmlEscaped()) +
        sentence.mid(at + part.size()).toHtmlEscaped();
}

void QKUpdatePreferenceViewController::_updateChannelDescriptionLabel()
{
    const bool beta = UserDefaults::standardUserDefaults().boolForKey(QKPreferenceEnableBetaUpdatesKey);
    const QString text =
        beta ? tr("The Beta release channel provides access to new, upcoming features of Rurureru.")
                       .toHtmlEscaped() +
                   QLatin1Char(' ') + m_joinMailingList
             : tr("The Public release channel provides access to the current production release of Rurureru.")
                   .toHtmlEscaped();
    // The colour is written into the text as a fixed value, so a changed palette shows at the next
    // update.
    const QString styled =
        QStringLiteral("<span style=\"color: %1;\">%2</span>")
            .arg(m_channelDescription->palette().color(QPalette::PlaceholderText).name(), text);
    QLabel* label = m_channelDescription;
    // The label changes on the next turn of the event loop, not before this method returns.
    // Several updates in a row run in order and the last one stands. With the label as context,
    // the call is dropped if the label is destroyed first.
    QTimer::singleShot(0, label, [label, beta, styled] {
        // The link is live only on the beta channel.
        label->setTextInteractionFlags(beta ? Qt::TextBrowserInteraction : Qt::NoTextInteraction);
        label->setText(styled);
    });
}

void QKUpdatePreferenceViewController::releaseChannelChanged(int index)
{
    if (m_releaseChannel->itemData(index).toInt() == BetaChannel)
        _confirmSwitchToBetaChannel();
    else
        _updateChannelDescriptionLabel();
}

// Asks before staying on beta. The setting is already on while the question is up, so agreeing has
// nothing left to store and cancelling has to undo it. A new alert replaces the one from an
// earlier switch.
void QKUpdatePreferenceViewController::_confirmSwitchToBetaChannel()
{
    m_confirmation = std::make_unique<QKAlertViewController>();
    const QString title = tr("Switch to Beta Updates?");
    m_confirmation->alertTitle()->setText(title);
    // Borderless, the title shows nowhere; it names the window to the desktop and its readers.
    m_confirmation->window()->setWindowTitle(title);
    m_confirmation->addMessageParagraph(
        tr("Beta updates provide early access to new features and bug fixes, but may require Beta "
           "enrollment to other Rurureru clients to continue using Sync."));
    m_confirmation->addMessageParagraph(
        tr("We recommend subscribing to the Beta mailing list for important information about upcoming "
           "Beta updates."));
    m_confirmation->addMessageParagraph(tr("Are you sure you want to change Release Channel to Beta?"));
    m_confirmation->addButtonWithTitle(tr("Switch to Beta"), [this] { confirmedSwitchToBeta(); });
    m_confirmation->addButtonWithTitle(
        tr("Join Beta Mailing List"), [this] { joinMailingList(); }, false);
    m_confirmation->addButtonWithTitle(tr("Cancel"), [this] { cancelSwitchToBeta(); });
    m_confirmation->presentAsModalWindow(isViewLoaded() ? view()->window() : nullptr);
}

void QKUpdatePreferenceViewController::confirmedSwitchToBeta()
{
    _updateChannelDescriptionLabel();
}

// The order matters: the setting is turned off first, because the pop-up and the description are
// both refreshed from it.
void QKUpdatePreferenceViewController::cancelSwitchToBeta()
{
    UserDefaults::standardUserDefaults().setBool(false, QKPreferenceEnableBetaUpdatesKey);
    PreferenceBindings::refresh(m_releaseChannel);
    _updateChannelDescriptionLabel();
}

void QKUpdatePreferenceViewController::joinMailingList()
{
    // While the confirmation is up, its window is the parent, so that a message about the link
    // belongs to it and not to the pane behind. With neither showing a window there is no parent.
    QWidget* parent = switchToBetaConfirmation() ? static_cast<QWidget*>(m_confirmation->window())
                                                 : (isViewLoaded() ? view()->window() : nullptr);
    openHelpLinkOrShowAddress(QKBetaSignupURLKey, parent);
}

// Passes the command to the application delegate; without one nothing happens.
void QKUpdatePreferenceViewController::checkForUpdates()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->checkForUpdates();
}

} // namespace rr
