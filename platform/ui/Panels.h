#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace rr {

// Open, save and choose-folder panels on the file dialog, run modally or as a sheet of a window.
class Panels {
  public:
    enum class Kind { Open, Save, ChooseFolder };

    struct Options {
        QString title;
        QString message;   // a line of explanation above the file list
        QString prompt;    // the accept button's text
        QString directory; // where the panel starts
        QString fileName;  // save: the name proposed
        QStringList mimeTypeFilters;
        QString defaultSuffix; // save: added to a name without one
        // File types as "Title (*.a *.b)"; the first pattern of the chosen one is also a save
        // panel's default suffix. The user's choice is read back through run().
        QStringList nameFilters;
        int selectedNameFilter = 0;
        bool allowsMultipleSelection = false;
        bool canCreateDirectories = false;
    };

    // The chosen paths; empty when cancelled.
    using Completion = std::function<void(const QStringList& paths)>;

    // chosenNameFilter, when given, receives the index of the file type chosen.
    static QStringList run(Kind kind, const Options& options, QWidget* parent = nullptr,
                           int* chosenNameFilter = nullptr);
    // The first extension of a name filter: "csv" of "CSV (*.csv *.txt)".
    static QString firstSuffixOf(const QString& nameFilter);
    // As a sheet of the window (ordered out with the window's other sheets).
    static void begin(Kind kind, QWidget* window, const Options& options, Completion completion);
};

} // namespace rr
