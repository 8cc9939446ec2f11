/*
 * Blocks the caller in a nested event loop until the verification ends, in a modal dialog or,
 * without a QApplication, in a bare loop. The verification's signals drive the dialog: hints
 * replace the label's text and the end of the check closes it.
 */
#include "frameworks/QVBioAuth/QVFingerprintPromptDialog.h"

#include "frameworks/QVBioAuth/QVFingerprintVerification.h"
#include "platform/foundation/Localization.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QVBoxLayout>

namespace rr {

void QVFingerprintPromptDialog::run(const QString& prompt, QVFingerprintVerification& verification)
{
    // start() may already have failed and emitted finished() before anything was connected here;
    // waiting for that signal would then never end.
    if (verification.result() != QVFingerprintVerification::Result::Pending)
        return;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QEventLoop loop;
        QObject::connect(&verification, &QVFingerprintVerification::finished, &loop, &QEventLoop::quit);
        loop.exec();
        return;
    }

    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(L("Fingerprint"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(prompt, &dialog);
    title->setWordWrap(true);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* hint = new QLabel(L("Touch the fingerprint reader."), &dialog);
    hint->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(title);
    layout->addWidget(hint);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(&verification, &QVFingerprintVerification::message, hint, &QLabel::setText);
    QObject::connect(&verification, &QVFingerprintVerification::finished, &dialog, &QDialog::accept);
    // The Cancel button, Escape and closing the window all reject, while finished() accepts
    // whatever the verdict was, so only a person's refusal leads to cancel().
    if (dialog.exec() == QDialog::Rejected)
        verification.cancel();
}

} // namespace rr
