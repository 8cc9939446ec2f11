/*
 * Shows the first page of the backup wizard and sends the user on from it. Each of the three
 * backup buttons pushes a page onto the coordinator's stack; Not Now tells the coordinator to move
 * on without a backup. The print and file pages are made once and reused, while the word list is
 * built afresh from the key at each visit. The page reaches the key and the shared context only
 * through its coordinator, so it does little without one.
 */
#include "sync/QKBackupSyncKeyLandingViewController.h"

#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "platform/foundation/Localization.h"
#include "sync/QKBackupSyncKeyNavigationCoordinatorViewController.h"
#include "sync/QKBackupSyncKeyPrintViewController.h"
#include "sync/QKBackupSyncKeySaveFileViewController.h"
#include "sync/QKRescueWordlistViewController.h"
#include "sync/QKSyncKeyStore.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

QKBackupSyncKeyLandingViewController::QKBackupSyncKeyLandingViewController(QObject* parent)
    : QKNavigationContentViewController(QStringLiteral("Landing"), parent)
{
    setTitle(L("Backup Your Sync Key"));
    setHelpURL(QVBundledURLHandler::sharedHandler().URLforKey(QKBackupSyncKeyHelpURLKey));
}

// Gives nullptr when the page is in no coordinator or in one of another type, so callers test the
// result.
QKBackupSyncKeyNavigationCoordinatorViewController* QKBackupSyncKeyLandingViewController::coordinator() const
{
    return qobject_cast<QKBackupSyncKeyNavigationCoordinatorViewController*>(navCoordinator());
}

QWidget* QKBackupSyncKeyLandingViewController::loadView()
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(40, 10, 40, 20);
    layout->setSpacing(12);
    auto* text = new QLabel(
        L("Your Sync Key lets your devices read what they sync. It exists only on your devices: if you "
          "lose them all, a backup is the only way back to your synced data. Choose how to keep a copy:"),
        view);
    text->setWordWrap(true);
    layout->addWidget(text);
    // Buttons stack in the order of the calls. Their mnemonics (P, W, S, and N below) must stay
    // distinct within the page, also after a change of wording.
    auto addButton = [&](const QString& title, const QString& name) {
        auto* button = new QPushButton(title, view);
        button->setObjectName(name);
        button->setMinimumHeight(34);
        layout->addWidget(button);
        return button;
    };
    m_printButton = addButton(L("&Print Backup Code"), QStringLiteral("printButton"));
    m_wordsButton = addButton(L("&Write Down Word List"), QStringLiteral("wordsButton"));
    m_saveButton = addButton(L("&Save As File"), QStringLiteral("saveButton"));
    // The stretch takes the spare height, which keeps Not Now at the bottom, apart from the backup
    // choices.
    layout->addStretch(1);
    m_notNowButton = new QPushButton(L("&Not Now"), view);
    m_notNowButton->setObjectName(QStringLiteral("notNowButton"));
    layout->addWidget(m_notNowButton, 0, Qt::AlignRight);
    connect(m_printButton, &QPushButton::clicked, this,
            &QKBackupSyncKeyLandingViewController::printRescueCode);
    connect(m_wordsButton, &QPushButton::clicked, this,
            &QKBackupSyncKeyLandingViewController::showRescueWords);
    connect(m_saveButton, &QPushButton::clicked, this, &QKBackupSyncKeyLandingViewController::saveAsFile);
    connect(m_notNowButton, &QPushButton::clicked, this, &QKBackupSyncKeyLandingViewController::notNow);
    return view;
}

void QKBackupSyncKeyLandingViewController::viewWillAppear()
{
    QKNavigationContentViewController::viewWillAppear();
    // Whether Back is shown depends on which page is on top and on how the wizard was opened, so
    // it is worked out again at each appearance.
    if (QKBackupSyncKeyNavigationCoordinatorViewController* coordinator = this->coordinator())
        coordinator->_updateBackButton();
}

QKBackupSyncKeyPrintViewController* QKBackupSyncKeyLandingViewController::printViewController()
{
    // The context is taken from the coordinator at this first call and kept by the page, so the
    // landing page should be in its coordinator by then. Being a child of this object, the print
    // page is destroyed with it.
    if (!m_print)
        m_print =
            new QKBackupSyncKeyPrintViewController(coordinator() ? coordinator()->context() : nullptr, this);
    return m_print;
}

QKBackupSyncKeySaveFileViewController* QKBackupSyncKeyLandingViewController::saveFileViewController()
{
    // Follows the same rule as the print page: the context is fixed when the page is first made.
    if (!m_save)
        m_save = new QKBackupSyncKeySaveFileViewController(coordinator() ? coordinator()->context() : nullptr,
                                                           this);
    return m_save;
}

void QKBackupSyncKeyLandingViewController::printRescueCode()
{
    if (navCoordinator())
        navCoordinator()->pushViewController(printViewController(), true);
}

void QKBackupSyncKeyLandingViewController::showRescueWords()
{
    QKBackupSyncKeyNavigationCoordinatorViewController* coordinator = this->coordinator();
    // Tested link by link, since the context and its store may each be null.
    if (!coordinator || !coordinator->context() || !coordinator->context()->store)
        return;
    const SecureBytes key = coordinator->context()->store->syncKey();
    // With no sync key there are no words to show, so the click does nothing.
    if (key.isEmpty())
        return;
    // A new page every time; the one shown before is off the stack by now.
    if (m_words)
        m_words->deleteLater();
    m_words = new QKRescueWordlistViewController(this);
    // The list is for copying down, so its words are shown but cannot be changed.
    m_words->setEditable(false);
    m_words->setSyncKeyData(key);
    coordinator->pushViewController(m_words, true);
}

void QKBackupSyncKeyLandingViewController::saveAsFile()
{
    if (navCoordinator())
        navCoordinator()->pushViewController(saveFileViewController(), true);
}

void QKBackupSyncKeyLandingViewController::notNow()
{
    if (QKBackupSyncKeyNavigationCoordinatorViewController* coordinator = this->coordinator())
        coordinator->didNotBackupSyncKey();
    // Posted last and from a static constant, so it does not depend on what moving on did to this
    // page. It is sent even when there is no coordinator.
    QVStatisticsMessenger::postAction(kNotNowStatisticsAction);
}

} // namespace rr
