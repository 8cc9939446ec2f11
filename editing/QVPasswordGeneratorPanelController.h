#pragma once

#include "platform/ui/WindowController.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace rr {

class QVPasswordGeneratorPanelDelegate;

inline const QString QKPasswordGeneratorPreviousType = QStringLiteral("QKPasswordGeneratorPreviousType");
inline const QString QKPasswordGeneratorPreviousLength = QStringLiteral("QKPasswordGeneratorPreviousLength");
inline const QString QKPasswordGeneratorPreviousDicewareWordLength =
    QStringLiteral("QKPasswordGeneratorPreviousDicewareWordLength");
inline const QString QKPasswordGeneratorExcludeSimilarCharacters =
    QStringLiteral("QKPasswordGeneratorExcludeSimilarCharacters");
inline const QString QKPasswordGeneratorAdditionalCharactersToExclude =
    QStringLiteral("QKPasswordGeneratorAdditionalCharactersToExclude");
inline const QString QKPasswordGeneratorPreviousDicewareLanguage =
    QStringLiteral("QKPasswordGeneratorPreviousDicewareLanguage");

// The password generator panel: one suggestion and the settings it was drawn with, which are
// kept in the user defaults. Its button either hands the suggestion to the delegate (choose mode)
// or copies it through the clearing clipboard (copy mode).
class QVPasswordGeneratorPanelController : public WindowController {
    Q_OBJECT
  public:
    explicit QVPasswordGeneratorPanelController(
        const QString& windowNibName = QStringLiteral("QVPasswordGeneratorPanel"), QObject* parent = nullptr);
    ~QVPasswordGeneratorPanelController() override;

    // A new password with the current settings (null when the settings leave nothing to draw
    // from); the panel itself does not change.
    QString generateSuggestion() const;
    // Draws a new suggestion and brings the captions and the button's title up to date.
    void updateInterface();

    void setDelegate(QVPasswordGeneratorPanelDelegate* delegate) { m_delegate = delegate; }
    QVPasswordGeneratorPanelDelegate* delegate() const { return m_delegate; }
    void setEnableChooseSuggestion(bool enable) { m_enableChooseSuggestion = enable; }
    bool enableChooseSuggestion() const { return m_enableChooseSuggestion; }

    int suggestionType() const { return m_suggestionType; }
    int passwordLength() const { return m_passwordLength; }
    int standardPasswordLength() const { return m_standardPasswordLength; }
    int dicewareWordLength() const { return m_dicewareWordLength; }
    int dicewareLanguage() const { return m_dicewareLanguage; }
    bool excludeSimilarCharacters() const { return m_excludeSimilarCharacters; }
    // The shown suggestion; empty when the generator gave none.
    QString suggestion() const;

    // The user's actions; the controls call them, and so can the opener.
    void setSuggestionType(int type);
    void setPasswordLength(int length);
    void setDicewareLanguage(int language);
    void setExcludeSimilarCharacters(bool exclude);
    void setAdditionalCharactersToExclude(const QString& characters);
    void chooseSuggestion();
    void reload() { updateInterface(); }

    QLineEdit* passwordSuggestion() const { return m_passwordSuggestion; }
    QLabel* strengthLabel() const { return m_strengthLabel; }
    QPushButton* chooseButton() const { return m_chooseButton; }
    QComboBox* typePopupButton() const { return m_typePopupButton; }
    QSpinBox* lengthStepper() const { return m_lengthStepper; }
    QLabel* lengthTitle() const { return m_lengthTitle; }
    QLineEdit* additionalCharactersToIgnore() const { return m_additionalCharactersToIgnore; }

  protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;
    void windowWillClose() override;

  private:
    void _loadPreferences();
    void _updateDescriptionForSuggestionType();
    void _setStepperRange();
    void _showSuggestion(const QString& password);
    void _syncControls();
    QString _lengthKey() const;
    QString _additionalCharacters() const;
    bool isDiceware() const;

    QVPasswordGeneratorPanelDelegate* m_delegate = nullptr;
    bool m_enableChooseSuggestion = false;
    int m_suggestionType = 1;
    int m_passwordLength = 0;
    int m_standardPasswordLength = 0;
    int m_dicewareWordLength = 0;
    int m_dicewareLanguage = 1;
    bool m_excludeSimilarCharacters = false;
    // Held until the field exists, so a restored value reaches it.
    QString m_storedAdditional;
    bool m_updatingControls = false;

    QLineEdit* m_passwordSuggestion = nullptr;
    QLabel* m_strengthLabel = nullptr;
    QComboBox* m_typePopupButton = nullptr;
    QSpinBox* m_lengthStepper = nullptr;
    QLabel* m_lengthTitle = nullptr;
    QCheckBox* m_excludeButton = nullptr;
    QPushButton* m_chooseButton = nullptr;
    QPushButton* m_reloadButton = nullptr;
    QLabel* m_suggestionTypeDescriptionLabel = nullptr;
    QComboBox* m_dicewareLangPopupButton = nullptr;
    QLineEdit* m_additionalCharactersToIgnore = nullptr;
    QWidget* m_advancedOptionsStandardGridView = nullptr;
    QWidget* m_advancedOptionsDicewareGridView = nullptr;
    QPushButton* m_advancedOptionsButton = nullptr;
};

} // namespace rr
