/*
 * Builds the pane's widgets in code and keeps them in step with the user defaults. loadView makes
 * the widgets and connects their signals, and viewDidLoad, which needs those widgets, ties them to
 * preference keys through PreferenceBindings. Before the pane appears, viewWillAppear corrects the
 * launch-at-login setting and refreshes what is shown. The hot key and the backup folder have no
 * binding: their handlers write the preference themselves and then update the control. Work on the
 * hot key helper goes through registrationManager(), while the two editor options are announced by
 * notification.
 */
#include "app/QKGeneralPreferenceViewController.h"

#include "app/AppKeys.h"
#include "app/BackupSheetController.h"
#include "app/PreferenceBindings.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "hotkeypanel/QKHKRegistrationManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/PortalGlobalShortcuts.h"
#include "platform/ui/Panels.h"
#include "platform/ui/ShortcutRecorder.h"
#include "uikit/HelpLinkAlerts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

namespace {

const QString kFetchlingLearnMoreURLKey = QStringLiteral("QKFetchlingLearnMoreURLKey");
const QString kStatisticsDetailsURLKey = QStringLiteral("QVAnonymousStatisticsDetailsURLKey");

// The parent given here owns the button, so callers need not delete it.
QPushButton* linkButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

QKGeneralPreferenceViewController::QKGeneralPreferenceViewController(QObject* parent)
    : QKPreferenceViewController(QStringLiteral("GeneralPreferences"), parent)
{
}

// A manager that was set is held as a plain pointer and not owned, so it must outlive this
// controller. The pane's own calls on the manager all pass through here, so a substitute receives
// every one of them.
QKHKRegistrationManager& QKGeneralPreferenceViewController::registrationManager() const
{
    return m_registrationManager ? *m_registrationManager : QKHKRegistrationManager::defaultManager();
}

// The view is returned without a parent, while the widgets are made as its children or placed in
// its layout and are deleted with it. The member pointers are therefore valid only as long as the
// view is.
QWidget* QKGeneralPreferenceViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("generalPreferences"));
    auto* form = new QFormLayout(view);

    m_recorderControl = new ShortcutRecorder(view);
    m_recorderControl->setObjectName(QStringLiteral("recorderControl"));
    auto* hotKeyRow = new QHBoxLayout;
    hotKeyRow->addWidget(m_recorderControl, 1);
    QPushButton* learnFetchling = linkButton(tr("Learn More"), view);
    hotKeyRow->addWidget(learnFetchling);
    form->addRow(tr("Fetchling hot key:"), hotKeyRow);
    // A Wayland desktop lets no program grab keys; without its shortcut portal the helper hears
    // the hot key only while an X11 window has the keyboard.
    if (PortalGlobalShortcuts::isWaylandSession() && !PortalGlobalShortcuts::isOffered()) {
        auto* unavailable = new QLabel(tr("This desktop offers no global shortcuts: the hot key works only "
                                          "while a program running under XWayland is in front."),
                                       view);
        unavailable->setObjectName(QStringLiteral("hotKeyUnavailable"));
        unavailable->setWordWrap(true);
        form->addRow(QString(), unavailable);
    }

    m_launchAtLogin = new QCheckBox(tr("Start the Fetchling helper at login"), view);
    m_launchAtLogin->setObjectName(QStringLiteral("launchAtLogin"));
    form->addRow(QString(), m_launchAtLogin);

    m_sortLabels = new QComboBox(view);
    m_sortLabels->setObjectName(QStringLiteral("sortLabelsPopupButton"));
    // The number stored with each item is the same in every language, unlike the translated text.
    m_sortLabels->addItem(tr("By Name"), 0);
    m_sortLabels->addItem(tr("By Frequency"), 1);
    form->addRow(tr("Sort labels:"), m_sortLabels);

    m_journalSort = new QComboBox(view);
    m_journalSort->setObjectName(QStringLiteral("journalSortPopUpButton"));
    m_journalSort->addItem(tr("Date Created"), 0);
    m_journalSort->addItem(tr("Date Modified"), 1);
    form->addRow(tr("Sort journal by:"), m_journalSort);

    m_noteDataDetection = new QCheckBox(tr("Detect links, dates and addresses in notes"), view);
    m_noteDataDetection->setObjectName(QStringLiteral("noteDataDetection"));
    form->addRow(tr("Editing:"), m_noteDataDetection);
    m_fixedWidthFont = new QCheckBox(tr("Use a fixed-width font for fields and notes"), view);
    m_fixedWidthFont->setObjectName(QStringLiteral("fixedWidthFont"));
    form->addRow(QString(), m_fixedWidthFont);

    auto* statisticsRow = new QHBoxLayout;
    m_statistics = new QCheckBox(tr("Send anonymous usage statistics"), view);
    m_statistics->setObjectName(QStringLiteral("anonymousStatistics"));
    statisticsRow->addWidget(m_statistics, 1);
    QPushButton* learnStatistics = linkButton(tr("Learn More"), view);
    statisticsRow->addWidget(learnStatistics);
    form->addRow(tr("Privacy:"), statisticsRow);

    auto* backupRow = new QHBoxLayout;
    m_backupFolder = new QLabel(view);
    m_backupFolder->setObjectName(QStringLiteral("backupFolder"));
    // Lets the user select the path with the mouse and copy it.
    m_backupFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    backupRow->addWidget(m_backupFolder, 1);
    m_chooseBackupFolder = new QPushButton(tr("Choose…"), view);
    m_chooseBackupFolder->setObjectName(QStringLiteral("chooseBackupFolder"));
    backupRow->addWidget(m_chooseBackupFolder);
    form->addRow(tr("Backup folder:"), backupRow);

    connect(learnFetchling, &QPushButton::clicked, this,
            &QKGeneralPreferenceViewController::learnMoreFetchling);
    connect(learnStatistics, &QPushButton::clicked, this,
            &QKGeneralPreferenceViewController::learnMoreAnonymousStats);
    // Connected to clicked and not to toggled: Qt emits clicked for a user's click but not for
    // setChecked, so a box changed from code does not run its handler. When viewWillAppear unticks
    // launch at login, for example, the manager is not called.
    connect(m_launchAtLogin, &QCheckBox::clicked, this,
            &QKGeneralPreferenceViewController::toggleLaunchAtLogin);
    connect(m_noteDataDetection, &QCheckBox::clicked, this,
            &QKGeneralPreferenceViewController::toggleNoteDataDetection);
    connect(m_fixedWidthFont, &QCheckBox::clicked, this,
            &QKGeneralPreferenceViewController::toggleFontPreference);
    connect(m_chooseBackupFolder, &QPushButton::clicked, this,
            &QKGeneralPreferenceViewController::chooseBackupFolder);
    // The handler returns a bool for direct callers; Qt discards it when the signal makes the
    // call.
    connect(m_recorderControl, &ShortcutRecorder::combinationRecorded, this,
            &QKGeneralPreferenceViewController::recordedCombinationChanged);
    return view;
}

// Uses the widgets made by loadView, so it must not run before it.
void QKGeneralPreferenceViewController::viewDidLoad()
{
    m_recorderControl->setAllowedModifierFlags(KeyCombination::AllowedEventModifiers);
    m_recorderControl->setTakenCheck(
        [this](QKeyCombination combination) { return isCombinationTaken(combination); });
    PreferenceBindings::bindPopUp(m_sortLabels, QKCustomizeLabelsSortKey);
    PreferenceBindings::bindPopUp(m_journalSort, QKJournalSortPreferenceKey);
    PreferenceBindings::bindCheckBox(m_noteDataDetection, QKPreferenceNoteDataDetectionKey);
    PreferenceBindings::bindCheckBox(m_fixedWidthFont, QKPreferenceUseFixedWidthFontKey);
    PreferenceBindings::bindCheckBox(m_statistics, QKAnonymousStatisticsPreference);
    // Attached where the other boxes are bound: a click here is carried out by
    // toggleLaunchAtLogin, which goes through the registration manager.
    PreferenceBindings::attachCheckBox(m_launchAtLogin, QKHKRegistrationManager::LaunchAtLoginKey);
}

// The correction of the defaults comes before the refreshes, so the boxes show the corrected
// value.
void QKGeneralPreferenceViewController::viewWillAppear()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A stored true with no helper running is out of date. It is set to false and the box then
    // appears unticked. With a stored false the manager is not asked at all.
    if (defaults.boolForKey(QKHKRegistrationManager::LaunchAtLoginKey) &&
        !registrationManager().isHelperAgentRunning())
        defaults.setBool(false, QKHKRegistrationManager::LaunchAtLoginKey);
    for (QCheckBox* box : {m_launchAtLogin, m_noteDataDetection, m_fixedWidthFont, m_statistics})
        PreferenceBindings::refresh(box);
    for (QComboBox* popUp : {m_sortLabels, m_journalSort})
        PreferenceBindings::refresh(popUp);
    showStoredHotKey();
    showBackupFolder();
}

// Reads the stored hot key and converts it to the form the recorder shows. It also serves to undo
// a rejected recording, since it puts the last stored combination back.
void QKGeneralPreferenceViewController::showStoredHotKey()
{
    const KeyCombination stored = KeyCombination::fromPropertyList(
        UserDefaults::standardUserDefaults().dictionaryForKey(QKFetchlingHotKeyPreferenceKey));
    m_recorderControl->setCombination(stored.eventCombination());
}

void QKGeneralPreferenceViewController::showBackupFolder()
{
    // The whole path on one line: a wrapped label is cut off by the window's first size.
    m_backupFolder->setText(BackupSheetController::backupURL());
}

bool QKGeneralPreferenceViewController::recordedCombinationChanged(QKeyCombination combination)
{
    const KeyCombination hotKey = KeyCombination::fromEvent(combination);
    // The recorder may already show the rejected keys, so the stored combination is put back
    // before returning false. Neither the defaults nor the registration has been touched at this
    // point.
    if (!hotKey.isValidHotKeyCombination()) {
        showStoredHotKey();
        return false;
    }
    UserDefaults::standardUserDefaults().setObject(hotKey.plistRepresentation(),
                                                   QKFetchlingHotKeyPreferenceKey);
    // Storing alone would not make the new keys active in this session's manager, so the same
    // property list is passed on to it as well.
    registrationManager().registerHotKey(hotKey.plistRepresentation());
    // Shows the combination as converted back from the hot key, so the control matches what was
    // stored and not the raw key event.
    m_recorderControl->setCombination(hotKey.eventCombination());
    return true;
}

bool QKGeneralPreferenceViewController::isCombinationTaken(QKeyCombination combination) const
{
    (void)combination;
    return false;
}

// The request may not end in the state that was clicked, so the box is refreshed afterwards
// instead of being left as the user set it.
void QKGeneralPreferenceViewController::toggleLaunchAtLogin()
{
    registrationManager().launchAtLogin(m_launchAtLogin->isChecked());
    PreferenceBindings::refresh(m_launchAtLogin);
}

// Tells listeners of the change, using the preference key as the notification's name. The value is
// taken from the box, which Qt has already switched when clicked arrives, so it does not depend on
// whether the default has been written yet.
void QKGeneralPreferenceViewController::toggleNoteDataDetection()
{
    NotificationCenter::defaultCenter().post(
        QKPreferenceNoteDataDetectionKey, nullptr,
        {{QKPreferenceChangeValueKey, m_noteDataDetection->isChecked()}});
}

// Works like toggleNoteDataDetection: listeners read the new state from the notification itself.
void QKGeneralPreferenceViewController::toggleFontPreference()
{
    NotificationCenter::defaultCenter().post(QKPreferenceUseFixedWidthFontKey, nullptr,
                                             {{QKPreferenceChangeValueKey, m_fixedWidthFont->isChecked()}});
}

void QKGeneralPreferenceViewController::learnMoreFetchling()
{
    openHelpLinkOrShowAddress(kFetchlingLearnMoreURLKey, view()->window());
}

void QKGeneralPreferenceViewController::learnMoreAnonymousStats()
{
    openHelpLinkOrShowAddress(kStatisticsDetailsURLKey, view()->window());
}

// Opens the panel at the current folder and returns; the choice arrives in the callback.
void QKGeneralPreferenceViewController::chooseBackupFolder()
{
    Panels::Options options;
    options.title = tr("Backup Folder");
    options.prompt = tr("Choose");
    options.directory = BackupSheetController::backupURL();
    options.canCreateDirectories = true;
    QPointer<QKGeneralPreferenceViewController> self(this);
    // The pane may be gone when the panel closes, hence the guarded pointer. Cancelling gives an
    // empty list, and the earlier folder stays in force.
    Panels::begin(Panels::Kind::ChooseFolder, view()->window(), options, [self](const QStringList& paths) {
        if (!self || paths.isEmpty())
            return;
        // Stored first, because showBackupFolder takes no path and asks BackupSheetController for
        // the folder again.
        UserDefaults::standardUserDefaults().setObject(paths.first(), QKBackupPathPreferenceKey);
        self->showBackupFolder();
    });
}

} // namespace rr
