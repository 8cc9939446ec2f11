/*
 * Builds and runs a small introduction window for the hot key panel, with a checkbox that turns
 * the feature on and a button that opens help. The owner supplies two callbacks, one that tells
 * whether the vault is locked and one that enables the feature. The lock state is asked for once
 * when the window loads and then followed through notifications; both paths end in the same
 * handler, which enables or disables the checkbox. The box's tick is read from the user defaults,
 * at load and again after a click, and a click also closes the window.
 */
#include "hotkeypanel/QVKGettingStartedWindowController.h"

#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "hotkeypanel/QKHKRegistrationManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "uikit/HelpLinkAlerts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

QVKGettingStartedWindowController::QVKGettingStartedWindowController(std::function<bool()> isLocked,
                                                                     std::function<void()> enable,
                                                                     QObject* parent)
    : WindowController(NibName, parent), m_isLocked(std::move(isLocked)), m_enable(std::move(enable))
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Both observers are registered with this as owner, which lets the destructor remove them in
    // one call. They can fire before the window is loaded; _observeNewLockState() ignores them
    // then.
    center.addObserver(this, QKApplicationWillLockNotification, nullptr,
                       [this](const Notification&) { _observeNewLockState(true); });
    center.addObserver(this, QKApplicationDidUnlockNotification, nullptr,
                       [this](const Notification&) { _observeNewLockState(false); });
}

QVKGettingStartedWindowController::~QVKGettingStartedWindowController()
{
    // The observer lambdas hold a plain this, so they must be gone before the object is.
    NotificationCenter::defaultCenter().removeObserversOwnedBy(static_cast<const void*>(this));
}

QWidget* QVKGettingStartedWindowController::makeWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(NibName);
    window->setWindowTitle(L("Fetchling"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(14);

    auto* title = new QLabel(L("Meet Fetchling"), window);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title, 0, Qt::AlignHCenter);

    m_subtitleLabel = new QLabel(L("Find a password without leaving what you are doing: press Ctrl+Shift+\\ "
                                   "anywhere, type a few letters of an entry's name and copy its user name, "
                                   "password or two-step code, or open its web site."),
                                 window);
    m_subtitleLabel->setObjectName(QStringLiteral("subtitleLabel"));
    m_subtitleLabel->setWordWrap(true);
    m_subtitleLabel->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_subtitleLabel);

    m_animatedImageView = new QLabel(window);
    m_animatedImageView->setObjectName(QStringLiteral("animatedImageView"));
    m_animatedImageView->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_animatedImageView, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    m_preferenceButton = new QCheckBox(L("Enable Fetchling"), window);
    m_preferenceButton->setObjectName(QStringLiteral("preferenceButton"));
    row->addWidget(m_preferenceButton);
    row->addStretch();
    m_helpButton = new QPushButton(L("Learn More…"), window);
    m_helpButton->setObjectName(QStringLiteral("helpButton"));
    row->addWidget(m_helpButton);
    layout->addLayout(row);

    // clicked is emitted for a user's click but not for setChecked(), so the code below can set
    // the tick without running toggleCheckbox() again.
    QObject::connect(m_preferenceButton, &QCheckBox::clicked, this, [this] { toggleCheckbox(); });
    QObject::connect(m_helpButton, &QPushButton::clicked, this, [this] { showHelp(); });
    // With the width fixed, the word-wrapped subtitle breaks its lines to fit and the layout finds
    // the height.
    window->setFixedWidth(520);
    return window;
}

// Fills in what depends on state outside the window. It uses the widgets that makeWindow()
// created, so it has to run after it.
void QVKGettingStartedWindowController::windowDidLoad()
{
    QFont subtitle = m_subtitleLabel->font();
    subtitle.setPointSize(16);
    subtitle.setWeight(QFont::Light);
    m_subtitleLabel->setFont(subtitle);
    // Shown at its own size, never scaled.
    m_animatedImageView->setPixmap(QPixmap(QStringLiteral(":/hotkeypanel/FetchlingExample.svg")));
    m_preferenceButton->setChecked(
        UserDefaults::standardUserDefaults().boolForKey(QKHKRegistrationManager::LaunchAtLoginKey));
    // Lock changes before this point were ignored, so the present state is asked for here. Without
    // an m_isLocked callback the vault counts as unlocked and the checkbox stays usable.
    _observeNewLockState(m_isLocked && m_isLocked());
}

void QVKGettingStartedWindowController::_observeNewLockState(bool locked)
{
    // Until the window is loaded there is no checkbox to change; windowDidLoad() catches up later.
    if (!isWindowLoaded())
        return;
    m_preferenceButton->setEnabled(!locked);
    m_preferenceButton->setToolTip(locked ? L("Unlock Rurureru to enable Fetchling") : QString());
}

// Runs after Qt has already flipped the tick. The enable callback comes first, because the stored
// setting is read back right after it.
void QVKGettingStartedWindowController::toggleCheckbox()
{
    if (m_enable)
        m_enable();
    // The tick follows the stored setting, not the click: if the setting is still false after the
    // callback, the box goes back to unticked.
    m_preferenceButton->setChecked(
        UserDefaults::standardUserDefaults().boolForKey(QKHKRegistrationManager::LaunchAtLoginKey));
    QPointer<QVKGettingStartedWindowController> self(this);
    // Closing is queued so that the checkbox's click handling finishes first. The guarded pointer
    // covers a controller destroyed before the queue gets there.
    Dispatch::main([self] {
        if (self)
            self->dismiss();
    });
}

void QVKGettingStartedWindowController::dismiss()
{
    close();
}

void QVKGettingStartedWindowController::showHelp()
{
    openHelpLinkOrShowAddress(LearnMoreURLKey, window());
}

} // namespace rr
