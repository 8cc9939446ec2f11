/*
 * Builds a QFileDialog from the options and runs it blocking, through run(), or as a sheet,
 * through begin(). Both ask for an active PanelScript first, and under one no dialog is built.
 * Both produce a list of paths, empty on cancel, but only run() reports the chosen file type;
 * begin() hands its paths to the completion.
 */
#include "platform/ui/Panels.h"

#include "platform/ui/PanelScript.h"
#include "platform/ui/SheetManager.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace rr {

namespace {
QFileDialog* makeDialog(Panels::Kind kind, const Panels::Options& options, QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, options.title);
    dialog->setDirectory(options.directory.isEmpty() ? QDir::homePath() : options.directory);
    switch (kind) {
    case Panels::Kind::Open:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                            : QFileDialog::ExistingFile);
        break;
    case Panels::Kind::Save:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setDefaultSuffix(options.defaultSuffix);
        if (!options.fileName.isEmpty())
            dialog->selectFile(options.fileName);
        break;
    case Panels::Kind::ChooseFolder:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!options.mimeTypeFilters.isEmpty())
        dialog->setMimeTypeFilters(options.mimeTypeFilters);
    if (!options.nameFilters.isEmpty()) {
        dialog->setNameFilters(options.nameFilters);
        // An index outside the list falls back to the first filter: 5 with two filters selects
        // filter 0.
        const QString selected =
            options.nameFilters.value(options.selectedNameFilter, options.nameFilters.first());
        dialog->selectNameFilter(selected);
        // With name filters present, this overrides the defaultSuffix option set above, even with
        // an empty suffix when the filter has no "*." pattern.
        if (kind == Panels::Kind::Save) {
            // The name the user types gets the extension of the type chosen.
            dialog->setDefaultSuffix(Panels::firstSuffixOf(selected));
            QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
                dialog->setDefaultSuffix(Panels::firstSuffixOf(filter));
            });
        }
    }
    if (!options.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, options.prompt);
    // Read-only forbids making folders; a save panel must still be able to write its file.
    if (!options.canCreateDirectories && kind != Panels::Kind::Save)
        dialog->setOption(QFileDialog::ReadOnly);
    if (!options.message.isEmpty()) {
        // Only our own dialog has room for a line of text.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        // rowCount() is one past the last row, so the label gets a row of its own, and a column
        // span of -1 stretches it to the right edge. If the dialog has no grid layout the message
        // is left out.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            auto* label = new QLabel(options.message, dialog);
            label->setWordWrap(true);
            label->setTextFormat(Qt::PlainText);
            grid->addWidget(label, grid->rowCount(), 0, 1, -1);
        }
    }
    return dialog;
}
} // namespace

// In "CSV (*.csv *.txt)" the first "*." is at 5, so the suffix starts at 7; the scan stops at the
// space at 10 and the answer is "csv". A filter like "All files (*)" has no "*." and answers an
// empty string. Later dots are kept: "*.tar.gz" gives "tar.gz".
QString Panels::firstSuffixOf(const QString& nameFilter)
{
    const qsizetype start = nameFilter.indexOf(QStringLiteral("*."));
    if (start < 0)
        return {};
    qsizetype end = start + 2;
    while (end < nameFilter.size() && nameFilter[end] != u' ' && nameFilter[end] != u')')
        ++end;
    return nameFilter.mid(start + 2, end - start - 2);
}

QStringList Panels::run(Kind kind, const Options& options, QWidget* parent, int* chosenNameFilter)
{
    if (PanelScript* script = PanelScript::active())
        return script->take(kind, options, false, chosenNameFilter);
    QFileDialog* dialog = makeDialog(kind, options, parent);
    const QStringList paths = dialog->exec() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    // Read before the dialog is deleted, and filled in on a cancel too. Without name filters the
    // index is -1.
    if (chosenNameFilter)
        *chosenNameFilter = int(options.nameFilters.indexOf(dialog->selectedNameFilter()));
    delete dialog;
    return paths;
}

void Panels::begin(Kind kind, QWidget* window, const Options& options, Completion completion)
{
    if (PanelScript* script = PanelScript::active()) {
        const QStringList paths = script->take(kind, options, true);
        // The script has answered already, but the completion waits for the event loop, so it runs
        // only after begin() has returned.
        QTimer::singleShot(0, [paths, completion] {
            if (completion)
                completion(paths);
        });
        return;
    }
    QPointer<QFileDialog> dialog = makeDialog(kind, options, window);
    SheetManager::shared().beginSheet(dialog, window, [dialog, completion](int code) {
        // The dialog is gone when its window closed under it.
        const bool chosen = dialog && code == QDialog::Accepted;
        const QStringList paths = chosen ? dialog->selectedFiles() : QStringList();
        // Code of the dialog may still be on the call stack here, so the delete is left to the
        // event loop. The paths were copied out above.
        if (dialog)
            dialog->deleteLater();
        if (completion)
            completion(paths);
    });
}

} // namespace rr
