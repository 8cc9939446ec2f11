#pragma once

#include "frameworks/RAViroDezad/DMField.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace rr {

// The Fetchling action language: plain text with the key marks "<tab>", "<enter>" and "<space>",
// references "#[label]" to the entry's fields ("#[totp]" for its two-step code) and waits
// "<wait1.5>" (an empty number is 5 seconds). Marks and labels ignore letter case. Anything else,
// a reference to no field among them, is typed as it stands.
namespace QKFetchlingAction {

// Every mark and reference replaced by its text; the first field of a label wins. Two-step code
// fields give their current code, so a code typed after a wait is the one of the start.
QString replaceActionsAndFields(const QString& action, const QList<DMFieldPtr>& shownFields);

struct Split {
    double seconds = 0; // rounded to hundredths
    QString before;
    QString after;
};
// The text around the first wait, or nothing when it holds none.
std::optional<Split> splitStringByWait(const QString& text);

// The sum of every wait of the raw action, rounded to hundredths.
double totalWaitTime(const QString& action);

// "#[user name label]<tab>#[password label]<enter>" from the entry's first password (or PIN)
// field and first other e-mail field or plain field labelled "username" or "login"; nothing
// when either is missing.
std::optional<QString> defaultActionForEntry(const QList<DMFieldPtr>& entryFields);

// The field's text as typed: the current two-step code, or the value.
QString typedTextOfField(const DMField& field);

} // namespace QKFetchlingAction

} // namespace rr
