/*
 * Draws password suggestions from a set of stored choices and lets the user tune them in a small
 * panel. The choices live in members that are read from the user defaults at construction, so
 * generateSuggestion also works before the panel exists. Each setter changes its member, brings
 * the controls into line where needed, draws a new suggestion through updateInterface and stores
 * the choice. While code moves the controls, m_updatingControls keeps their signals from being
 * taken for user input. The chosen suggestion goes to the delegate or to the clipboard.
 */
#include "editing/QVPasswordGeneratorPanelController.h"

#include "editing/QVPasswordGeneratorPanelDelegate.h"
#include "frameworks/CoreRurureru/QVEraseboard.h"
#include "frameworks/CoreRurureru/QVPasswordStrength.h"
#include "frameworks/QVPasswords/QVDicewareWordLists.h"
#include "frameworks/QVPasswords/QVPasswordCharacterSets.h"
#include "frameworks/QVPasswords/QVPasswordGenerator.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

namespace rr {

namespace {

// Tells a missing key from a stored 0: only the missing key gives the fallback, while a stored 0
// comes back as 0.
int storedInteger(const QString& key, int fallback)
{
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    return defaults.objectForKey(key).isValid() ? int(defaults.integerForKey(key)) : fallback;
}

// The last case takes 4 and any other number outside 0 to 3.
QString strengthTitle(int score)
{
    switch (score) {
    case 0:
        return L("Very weak");
    case 1:
        return L("Weak");
    case 2:
        return L("Fair");
    case 3:
        return L("Good");
    default:
        return L("Strong");
    }
}

} // namespace

QVPasswordGeneratorPanelController::QVPasswordGeneratorPanelController(const QString& windowNibName,
                                                                       QObject* parent)
    : WindowController(windowNibName, parent)
{
    // No panel exists yet, so this fills the members only; _syncControls returns at once.
    _loadPreferences();
}

QVPasswordGeneratorPanelController::~QVPasswordGeneratorPanelController() = default;

bool QVPasswordGeneratorPanelController::isDiceware() const
{
    return m_suggestionType == QVPasswordGeneratorTypeDiceware;
}

QString QVPasswordGeneratorPanelController::_lengthKey() const
{
    // Follows the current type, so m_suggestionType must be up to date before a length is read or
    // stored under this key.
    return isDiceware() ? QKPasswordGeneratorPreviousDicewareWordLength : QKPasswordGeneratorPreviousLength;
}

QString QVPasswordGeneratorPanelController::_additionalCharacters() const
{
    // Before the panel exists (a random field's value) the stored choice still holds.
    return m_additionalCharactersToIgnore ? m_additionalCharactersToIgnore->text() : m_storedAdditional;
}

QString QVPasswordGeneratorPanelController::suggestion() const
{
    // Empty until the panel is built. chooseSuggestion then does nothing, and new excluded
    // characters find no match to make stale.
    return m_passwordSuggestion ? m_passwordSuggestion->text() : QString();
}

QWidget* QVPasswordGeneratorPanelController::makeWindow()
{
    auto* panel = new QWidget(nullptr, Qt::Tool);
    panel->setObjectName(QStringLiteral("QVPasswordGeneratorPanel"));
    panel->setWindowTitle(L("Password Generator"));
    auto* column = new QVBoxLayout(panel);

    auto* suggestionRow = new QHBoxLayout;
    m_passwordSuggestion = new QLineEdit(panel);
    m_passwordSuggestion->setObjectName(QStringLiteral("passwordSuggestion"));
    m_passwordSuggestion->setReadOnly(true);
    m_passwordSuggestion->setMinimumWidth(360);
    m_passwordSuggestion->setFont(QFont(QStringLiteral("monospace")));
    m_reloadButton = new QPushButton(L("New"), panel);
    m_reloadButton->setObjectName(QStringLiteral("reloadButton"));
    m_reloadButton->setToolTip(L("Draw a new suggestion"));
    suggestionRow->addWidget(m_passwordSuggestion, 1);
    suggestionRow->addWidget(m_reloadButton);
    column->addLayout(suggestionRow);

    m_strengthLabel = new QLabel(panel);
    m_strengthLabel->setObjectName(QStringLiteral("strengthLabel"));
    column->addWidget(m_strengthLabel);

    auto* form = new QFormLayout;
    m_typePopupButton = new QComboBox(panel);
    m_typePopupButton->setObjectName(QStringLiteral("typePopupButton"));
    // Types count from 1 and rows from 0, so each row carries its type as item data: row 0 holds
    // type 1, row 2 holds type 3. The passphrase row is added only when the table is too short to
    // reach that type's number, which avoids listing it twice.
    const QList<QVPasswordCharacterSet>& sets = QVPasswordCharacterSets::table();
    for (int index = 0; index < sets.size(); ++index)
        m_typePopupButton->addItem(sets.at(index).name, index + 1);
    if (sets.size() < QVPasswordGeneratorTypeDiceware)
        m_typePopupButton->addItem(L("Passphrase"), QVPasswordGeneratorTypeDiceware);
    form->addRow(L("Type:"), m_typePopupButton);

    m_suggestionTypeDescriptionLabel = new QLabel(panel);
    m_suggestionTypeDescriptionLabel->setObjectName(QStringLiteral("suggestionTypeDescriptionLabel"));
    m_suggestionTypeDescriptionLabel->setWordWrap(true);
    form->addRow(QString(), m_suggestionTypeDescriptionLabel);

    m_lengthTitle = new QLabel(L("Length"), panel);
    m_lengthStepper = new QSpinBox(panel);
    m_lengthStepper->setObjectName(QStringLiteral("lengthStepper"));
    // A length typed digit by digit is taken once, not redrawn at every key.
    m_lengthStepper->setKeyboardTracking(false);
    form->addRow(m_lengthTitle, m_lengthStepper);

    m_excludeButton = new QCheckBox(L("Exclude similar characters"), panel);
    m_excludeButton->setObjectName(QStringLiteral("excludeButton"));
    form->addRow(QString(), m_excludeButton);
    column->addLayout(form);

    m_advancedOptionsButton = new QPushButton(L("Advanced Options"), panel);
    m_advancedOptionsButton->setObjectName(QStringLiteral("advancedOptions"));
    m_advancedOptionsButton->setCheckable(true);
    m_advancedOptionsButton->setFlat(true);
    column->addWidget(m_advancedOptionsButton, 0, Qt::AlignLeft);

    m_advancedOptionsStandardGridView = new QWidget(panel);
    auto* standard = new QFormLayout(m_advancedOptionsStandardGridView);
    m_additionalCharactersToIgnore = new QLineEdit(m_advancedOptionsStandardGridView);
    m_additionalCharactersToIgnore->setObjectName(QStringLiteral("additionalCharactersToIgnore"));
    standard->addRow(L("Exclude characters:"), m_additionalCharactersToIgnore);
    column->addWidget(m_advancedOptionsStandardGridView);

    m_advancedOptionsDicewareGridView = new QWidget(panel);
    auto* diceware = new QFormLayout(m_advancedOptionsDicewareGridView);
    m_dicewareLangPopupButton = new QComboBox(m_advancedOptionsDicewareGridView);
    m_dicewareLangPopupButton->setObjectName(QStringLiteral("dicewareLangPopupButton"));
    // The row carries the language's tag, not its position; _syncControls finds the row again by
    // that tag.
    for (const QVDicewareLanguage& language : QVDicewareWordLists::languages())
        m_dicewareLangPopupButton->addItem(language.name, language.tag);
    diceware->addRow(L("Language:"), m_dicewareLangPopupButton);
    column->addWidget(m_advancedOptionsDicewareGridView);

    m_chooseButton = new QPushButton(L("Copy to Clipboard"), panel);
    m_chooseButton->setObjectName(QStringLiteral("chooseButton"));
    m_chooseButton->setDefault(true);
    column->addWidget(m_chooseButton, 0, Qt::AlignRight);
    return panel;
}

void QVPasswordGeneratorPanelController::windowDidLoad()
{
    // Both grids start hidden, in step with the unchecked Advanced Options button.
    m_advancedOptionsStandardGridView->hide();
    m_advancedOptionsDicewareGridView->hide();
    // Read again now that there are controls to fill, and before the signals are connected, so
    // filling them does not run the setters.
    _loadPreferences();

    // activated comes only from a user's pick, so it needs no guard. valueChanged and toggled
    // below also fire when code sets the control, which is why those two test m_updatingControls.
    connect(m_typePopupButton, &QComboBox::activated, this,
            [this] { setSuggestionType(m_typePopupButton->currentData().toInt()); });
    connect(m_lengthStepper, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_updatingControls)
            setPasswordLength(value);
    });
    connect(m_dicewareLangPopupButton, &QComboBox::activated, this,
            [this] { setDicewareLanguage(m_dicewareLangPopupButton->currentData().toInt()); });
    connect(m_excludeButton, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_updatingControls)
            setExcludeSimilarCharacters(on);
    });
    // textEdited fires for typing but not for setText, so the setter can write to the field
    // without being called again.
    connect(m_additionalCharactersToIgnore, &QLineEdit::textEdited, this,
            [this](const QString& text) { setAdditionalCharactersToExclude(text); });
    connect(m_reloadButton, &QPushButton::clicked, this, &QVPasswordGeneratorPanelController::reload);
    connect(m_chooseButton, &QPushButton::clicked, this,
            &QVPasswordGeneratorPanelController::chooseSuggestion);
    connect(m_advancedOptionsButton, &QPushButton::toggled, this, [this](bool shown) {
        // After the click has finished, so the focus move is not undone by it.
        QTimer::singleShot(0, this, [this, shown] {
            if (!isWindowLoaded())
                return;
            // The type is read when the timer fires, so a change made in between opens the right
            // grid. Passing this as the timer's context cancels the call if the controller is
            // gone.
            m_advancedOptionsStandardGridView->setVisible(shown && !isDiceware());
            m_advancedOptionsDicewareGridView->setVisible(shown && isDiceware());
            if (!shown)
                m_typePopupButton->setFocus();
            else if (isDiceware())
                m_dicewareLangPopupButton->setFocus();
            else
                m_additionalCharactersToIgnore->setFocus();
        });
    });

    if (const auto messenger = QVStatisticsMessenger::sharedMessenger())
        messenger->postString(QVStatisticsMessenger::nameForStatisticsAction(46), 3);
}

// Fills the members first and the controls last. Both lengths are read whatever the type is, and
// m_passwordLength is a copy of the one that belongs to the current type.
void QVPasswordGeneratorPanelController::_loadPreferences()
{
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    m_suggestionType = storedInteger(QKPasswordGeneratorPreviousType, 1);
    m_standardPasswordLength =
        storedInteger(QKPasswordGeneratorPreviousLength, QVPasswordSuggestionDefaultLengthRandom);
    m_dicewareWordLength = storedInteger(QKPasswordGeneratorPreviousDicewareWordLength,
                                         QVPasswordSuggestionDefaultLengthDiceware);
    m_passwordLength = isDiceware() ? m_dicewareWordLength : m_standardPasswordLength;
    m_excludeSimilarCharacters = defaults.boolForKey(QKPasswordGeneratorExcludeSimilarCharacters);
    m_dicewareLanguage = storedInteger(QKPasswordGeneratorPreviousDicewareLanguage, 1);
    // With nothing stored, m_storedAdditional keeps the value it already has.
    if (defaults.objectForKey(QKPasswordGeneratorAdditionalCharactersToExclude).isValid())
        m_storedAdditional = defaults.stringForKey(QKPasswordGeneratorAdditionalCharactersToExclude);
    if (m_additionalCharactersToIgnore)
        m_additionalCharactersToIgnore->setText(m_storedAdditional);
    _syncControls();
}

void QVPasswordGeneratorPanelController::_syncControls()
{
    if (!isWindowLoaded() || !m_typePopupButton)
        return;
    m_updatingControls = true;
    // findData gives -1 for a type no row carries; the popup then shows its first row while
    // m_suggestionType stays as it was.
    m_typePopupButton->setCurrentIndex(std::max(0, m_typePopupButton->findData(m_suggestionType)));
    // The range must come before the value, because a spin box cuts a value to its current range:
    // if the old maximum were 10, a length of 20 would show as 10. Changing the range can itself
    // move the value and emit valueChanged, which the flag also covers.
    _setStepperRange();
    m_lengthStepper->setValue(m_passwordLength);
    m_excludeButton->setChecked(m_excludeSimilarCharacters);
    m_dicewareLangPopupButton->setCurrentIndex(
        std::max(0, m_dicewareLangPopupButton->findData(m_dicewareLanguage)));
    _updateDescriptionForSuggestionType();
    m_updatingControls = false;
}

void QVPasswordGeneratorPanelController::_updateDescriptionForSuggestionType()
{
    if (!m_suggestionTypeDescriptionLabel)
        return;
    const QList<QVPasswordCharacterSet>& sets = QVPasswordCharacterSets::table();
    // Type 3 reads entry 2 of the table. The bounds check covers a type the table has no entry
    // for.
    const int index = m_suggestionType - 1;
    if (index >= 0 && index < sets.size() && !sets.at(index).description.isEmpty())
        m_suggestionTypeDescriptionLabel->setText(sets.at(index).description);
}

void QVPasswordGeneratorPanelController::_setStepperRange()
{
    if (m_lengthStepper)
        m_lengthStepper->setRange(QVPasswordGenerator::minimumLength(m_suggestionType),
                                  QVPasswordGenerator::maximumLength(m_suggestionType));
}

void QVPasswordGeneratorPanelController::setSuggestionType(int type)
{
    // Set first, because isDiceware() decides which remembered length is used below.
    m_suggestionType = type;
    // Passphrases count words and the other types count characters, so each keeps its own length.
    // With 20 characters and 6 words remembered, switching to passphrases gives 6 and switching
    // back gives 20. A remembered 0 is replaced by the default through the reference, so it holds
    // for later switches too.
    int& remembered = isDiceware() ? m_dicewareWordLength : m_standardPasswordLength;
    if (remembered == 0)
        remembered = isDiceware() ? QVPasswordSuggestionDefaultLengthDiceware
                                  : QVPasswordSuggestionDefaultLengthRandom;
    m_passwordLength = remembered;
    _syncControls();
    updateInterface();
    UserDefaults::standardUserDefaults().setInteger(m_suggestionType, QKPasswordGeneratorPreviousType);
}

void QVPasswordGeneratorPanelController::setPasswordLength(int length)
{
    m_passwordLength = length;
    int& remembered = isDiceware() ? m_dicewareWordLength : m_standardPasswordLength;
    remembered = length;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString key = _lengthKey();
    // A length equal to the stored one ends here, and the suggestion on show is kept rather than
    // drawn again.
    if (defaults.objectForKey(key).isValid() && defaults.integerForKey(key) == length)
        return;
    // The clamped length is what gets remembered, shown and stored. If the type allowed 4 to 64, a
    // request for 100 would become 64 in all three places.
    m_passwordLength = QVPasswordGenerator::clampedLength(m_suggestionType, length);
    remembered = m_passwordLength;
    if (m_lengthStepper && m_lengthStepper->value() != m_passwordLength) {
        // Without the flag, this setValue would emit valueChanged and enter setPasswordLength a
        // second time.
        m_updatingControls = true;
        m_lengthStepper->setValue(m_passwordLength);
        m_updatingControls = false;
    }
    updateInterface();
    defaults.setInteger(m_passwordLength, key);
}

void QVPasswordGeneratorPanelController::setDicewareLanguage(int language)
{
    m_dicewareLanguage = language;
    _syncControls();
    updateInterface();
    UserDefaults::standardUserDefaults().setInteger(language, QKPasswordGeneratorPreviousDicewareLanguage);
}

void QVPasswordGeneratorPanelController::setExcludeSimilarCharacters(bool exclude)
{
    m_excludeSimilarCharacters = exclude;
    // Moves the check box when the call came from code. The toggled signal this may cause is
    // dropped by the flag, so there is no second redraw.
    _syncControls();
    updateInterface();
    UserDefaults::standardUserDefaults().setBool(exclude, QKPasswordGeneratorExcludeSimilarCharacters);
}

void QVPasswordGeneratorPanelController::setAdditionalCharactersToExclude(const QString& characters)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Compared first because setText moves the cursor to the end, which would disturb typing in
    // the middle of the text. The field has to be right before any redraw below, since
    // generateSuggestion reads the characters from it once the panel exists.
    if (m_additionalCharactersToIgnore && m_additionalCharactersToIgnore->text() != characters)
        m_additionalCharactersToIgnore->setText(characters);
    m_storedAdditional = characters;
    if (defaults.objectForKey(QKPasswordGeneratorAdditionalCharactersToExclude).isValid() &&
        defaults.stringForKey(QKPasswordGeneratorAdditionalCharactersToExclude) == characters)
        return;
    // With "k7Rm" on show, excluding "7" draws a new suggestion and excluding "x" keeps this one.
    // The test is case-sensitive, so "r" keeps it as well.
    const QString shown = suggestion();
    // Only a character the suggestion holds makes it stale; taking characters away never does.
    if (std::any_of(characters.cbegin(), characters.cend(), [&shown](QChar c) { return shown.contains(c); }))
        updateInterface();
    defaults.setObject(characters, QKPasswordGeneratorAdditionalCharactersToExclude);
}

// Works from the members and the excluded characters alone and changes no control, so each call
// only makes and returns a password. It can come back empty, which _showSuggestion handles.
QString QVPasswordGeneratorPanelController::generateSuggestion() const
{
    const QString additional = _additionalCharacters();
    QVPasswordGenerator generator(m_suggestionType, m_passwordLength, m_excludeSimilarCharacters,
                                  m_dicewareLanguage, additional);
    generator.setExcludeSimilarCharacters(m_excludeSimilarCharacters);
    // The generator announces its passwords only when the user has turned on anonymous statistics.
    generator.setDispatchGeneratedNotification(
        UserDefaults::standardUserDefaults().boolForKey(QKAnonymousStatisticsPreference));
    return generator.generate();
}

// Needs the panel's widgets, so updateInterface calls it only after its check for a loaded window.
// An empty password is explained in the strength label instead of being rated.
void QVPasswordGeneratorPanelController::_showSuggestion(const QString& password)
{
    m_passwordSuggestion->setText(password);
    if (password.isEmpty()) {
        m_strengthLabel->setText(L("No password can be made with these settings."));
        return;
    }
    const QVPasswordStrength::Result strength = QVPasswordStrength().evaluate(password);
    m_strengthLabel->setText(L("Strength: %1").arg(strengthTitle(strength.score)));
}

void QVPasswordGeneratorPanelController::updateInterface()
{
    // Each call draws a new password, so calling this just to refresh labels would replace the
    // suggestion the user is looking at.
    const QString password = generateSuggestion();
    if (!isWindowLoaded())
        return;
    m_lengthTitle->setText(isDiceware() ? L("Words") : L("Length"));
    // Asks whether a grid would show inside the panel, which also holds while the panel itself is
    // hidden; plain isVisible() would then say no. If either grid is open, it is swapped for the
    // one that fits the type; if both are closed, they stay closed.
    const bool shown = m_advancedOptionsStandardGridView->isVisibleTo(window()) ||
                       m_advancedOptionsDicewareGridView->isVisibleTo(window());
    if (shown) {
        m_advancedOptionsStandardGridView->setVisible(!isDiceware());
        m_advancedOptionsDicewareGridView->setVisible(isDiceware());
    }
    _showSuggestion(password);
    // The title names what chooseSuggestion will do, as both depend on the same flag.
    m_chooseButton->setText(m_enableChooseSuggestion ? L("Choose Suggestion") : L("Copy to Clipboard"));
}

void QVPasswordGeneratorPanelController::chooseSuggestion()
{
    const QString password = suggestion();
    if (password.isEmpty())
        return;
    // In this mode the clipboard is never touched: without a delegate the choice has no effect.
    if (m_enableChooseSuggestion) {
        if (m_delegate)
            m_delegate->passwordGeneratorPanelDidChoose(password);
        return;
    }
    QVEraseboard::sharedEraseboard().setString(password);
}

void QVPasswordGeneratorPanelController::windowWillClose()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setInteger(m_suggestionType, QKPasswordGeneratorPreviousType);
    // Only the current type's length is written here; the other was stored when it was last set.
    // This also stores a default length that setSuggestionType filled in without saving.
    defaults.setInteger(m_passwordLength, _lengthKey());
    defaults.setBool(m_excludeSimilarCharacters, QKPasswordGeneratorExcludeSimilarCharacters);
    // Without the field there is nothing newer than the stored characters, so they are left alone.
    if (m_additionalCharactersToIgnore)
        defaults.setObject(m_additionalCharactersToIgnore->text(),
                           QKPasswordGeneratorAdditionalCharactersToExclude);
}

} // namespace rr
