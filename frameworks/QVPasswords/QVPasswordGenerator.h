#pragma once

#include <QString>

namespace rr {

// Type 4 draws words; every other type draws characters from its entry of the character-set table.
inline constexpr int QVPasswordGeneratorTypeDiceware = 4;

inline constexpr int QVPasswordSuggestionDefaultLengthRandom = 20;
inline constexpr int QVPasswordSuggestionDefaultLengthDiceware = 6;
inline constexpr int QVPasswordMinimumLength = 4;
inline constexpr int QVPasswordMaximumLengthRandom = 32;
inline constexpr int QVPasswordMaximumLengthDiceware = 10;

inline constexpr char QVPasswordGeneratedNotification[] = "QVPasswordGeneratedNotification";
inline constexpr char QVPasswordGeneratedLengthKey[] = "QVPasswordGeneratedLengthKey"; // characters or words
inline constexpr char QVPasswordGeneratedSetSizeKey[] =
    "QVPasswordGeneratedSetSizeKey"; // characters or words drawn from
inline constexpr char QVPasswordGeneratedExcludeKey[] =
    "QVPasswordGeneratedExcludeKey"; // similar characters left out
inline constexpr char QVPasswordGeneratedTypeKey[] = "QVPasswordGeneratedTypeKey";

// Makes one password. Every draw comes from libsodium's uniform random numbers.
class QVPasswordGenerator {
  public:
    // additionalCharsToExclude may be null. Lengths outside the type's range are clamped to it.
    QVPasswordGenerator(int type, int length, bool excludeSimilar = false, int dicewareLanguage = 1,
                        const QString& additionalCharsToExclude = {});

    void setExcludeSimilarCharacters(bool exclude) { m_excludeSimilar = exclude; }
    void setDispatchGeneratedNotification(bool dispatch) { m_dispatchNotification = dispatch; }
    // Joins the words of type 4 ("-" unless set; empty for none). When it holds an excluded
    // character, the first of "-", " ", ".", "_" that does not is used, or none.
    void setSeparator(const QString& separator) { m_separator = separator; }

    // A new password, or a null string when the type is unknown or the exclusions leave nothing
    // to draw from. When dispatching is on, posts QVPasswordGeneratedNotification with the
    // generator as object and the settings, never the password, as user info.
    QString generate() const;

    static int minimumLength(int type);
    static int maximumLength(int type);
    static int clampedLength(int type, int length);

  private:
    QString generateCharacters(int* setSize) const;
    QString generateWords(int* setSize) const;
    QString excludedCharacters(const QString& omitted) const;
    void postGenerated(int length, int setSize) const;

    int m_type;
    int m_length;
    bool m_excludeSimilar;
    int m_dicewareLanguage;
    QString m_additionalExclusions;
    QString m_separator = QStringLiteral("-");
    bool m_dispatchNotification = false;
};

} // namespace rr
