#pragma once

#include "frameworks/CoreRurureru/QVCompletionResult.h"
#include "frameworks/CoreRurureru/QVPasswordStrength.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace rr {

class DMType;
class QVPasswordBreachCheck;
class VeilDBManager;

// Suggestions for the value being typed into a field: for ordinary and action fields, values
// the vault already holds under the same label (never from secret labels: masked, password,
// PIN, two-step code, note); for passwords, the weakness warnings and, when asked for, the
// breach check's answer, first. Main thread; the completion may run on another thread.
class QVAutoCompleteSuggestionLoader : public QObject {
    Q_OBJECT
  public:
    enum CompleteType {
        Standard = 1,
        FetchlingAction = 2,
        PasswordTyping = 3,
        PasswordReview = 4,
    };
    using Completion = std::function<void(const QList<QVCompletionResult>& results)>;

    static constexpr int kMaximumSuggestions = 10;

    // Without arguments: the shared vault and the configured breach service.
    QVAutoCompleteSuggestionLoader();
    QVAutoCompleteSuggestionLoader(VeilDBManager& manager,
                                   std::shared_ptr<QVPasswordBreachCheck> breachCheck);
    ~QVAutoCompleteSuggestionLoader() override;

    bool showPwnedWarnings() const { return m_showPwnedWarnings; }
    void setShowPwnedWarnings(bool show) { m_showPwnedWarnings = show; }

    void loadDataForCompleteType(int completeType, const std::shared_ptr<DMType>& fieldType,
                                 const QString& text, Completion completion);

    // Whether values of this label may ever be offered elsewhere.
    static bool labelOffersSuggestions(const DMType& type);
    static QString breachResultText(int resultType, qint64 count);

  private:
    void loadVaultValues(int completeType, const std::shared_ptr<DMType>& fieldType, const QString& text,
                         Completion completion);
    void loadPasswordResults(const QString& text, Completion completion);

    VeilDBManager& m_manager;
    std::shared_ptr<QVPasswordBreachCheck> m_breachCheck;
    QVPasswordStrength m_strength;
    bool m_showPwnedWarnings = false;
    // Expires with the loader, so that a late breach answer is dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace rr
