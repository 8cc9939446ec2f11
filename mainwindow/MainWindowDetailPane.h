#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAbstractItemView;
class QAction;
class QLineEdit;
class QStackedWidget;

namespace rr {

class LoginDelegate;
class MainWindowLists;
class QKEditingViewControllerDelegate;
class QKEntryViewController;
class QKImageViewController;
class QKNoteViewController;
class QKQuickLookWindowController;
class QVEntryInfoPanelController;
class WindowController;

// The main window's detail pane: what the selection of the two lists shows there (the entry,
// note or image editor, or the empty view), the record shown, the add and masking buttons that
// follow it, the entry information panel and the large-type window, and the commands that go
// to the shown record's editor. Edit mode is its host's business.
class MainWindowDetailPane {
    Q_DECLARE_TR_FUNCTIONS(MainWindowDetailPane)
  public:
    // What the detail pane needs of the window it sits in.
    class Host {
      public:
        virtual ~Host() = default;
        // The main window once it is built, else nullptr.
        virtual QWidget* detailPaneWindow() const = 0;
        virtual QLineEdit* detailPaneSearchField() const = 0;
        // The vault document, or nullptr.
        virtual LoginDelegate* detailPaneDelegate() const = 0;
        virtual bool editsRecord() const = 0;
        // Leaves edit mode, saving the edited record.
        virtual void leaveEditMode() = 0;
        // A click into the note put it into edit mode.
        virtual void noteDidStartEditing() = 0;
        // What the shown record's commands may do has changed.
        virtual void detailPaneCommandsChanged() = 0;
        // A command with nothing to act on.
        virtual void refuseCommand() = 0;
    };
    // The add button's command follows the source row: a new note in the Journal, else a new entry.
    enum class AddButtonCommand { AddEntry, AddNote };

    // owner parents the editors, buttons and panels and answers the large-type window's
    // commands; editingDelegate hears of the editors' saves.
    MainWindowDetailPane(Host& host, WindowController& owner,
                         QKEditingViewControllerDelegate& editingDelegate, MainWindowLists& lists);
    MainWindowDetailPane(const MainWindowDetailPane&) = delete;
    MainWindowDetailPane& operator=(const MainWindowDetailPane&) = delete;

    // The pane's stack of views with the empty view, made once.
    QStackedWidget* makeView(QWidget* parent);
    QWidget* noEntryView() const { return m_noEntryView; }
    // The view the pane shows now: an editor's view or noEntryView.
    QWidget* currentDataView() const;

    QKEntryViewController* entryViewController() const { return m_entryViewController; }
    // Made on first use.
    QKNoteViewController* noteViewController();
    QKImageViewController* imageViewController();
    // The image editor while it shows an image record in edit mode; else nullptr.
    QKImageViewController* editedImageViewer() const;

    // --- the selection ---
    DMEntryPtr selectedEntry() const { return m_selectedEntry; }
    // The record was deleted or the lists drained: nothing is shown as selected.
    void forgetSelectedEntry() { m_selectedEntry.reset(); }
    int selectedCategoryRow() const { return m_selectedCategoryRow; }
    void setSelectedCategoryRow(int row) { m_selectedCategoryRow = row; }
    int ignoreTouchedAt() const { return m_ignoreTouchedAt; }
    void setIgnoreTouchedAt(int count) { m_ignoreTouchedAt = count; }

    // The selection response of both lists: list is the source list or the entry list.
    void selectionDidChange(QAbstractItemView* list);
    // Loads the entry list for the source list's selected row and selects its first row.
    void respondToCategorySelection();
    // Shows the record of the entry list's selected row, or the empty view.
    void respondToEntrySelection();

    // The lists were emptied: no editor or panel keeps a record.
    void drain();
    void showNoEntryView();
    // Return on a selected record: the focus moves to its editor.
    void focus();
    // The entry editor's selected fields by key, and selecting them again after a reload
    // brought new objects for the same fields.
    QStringList selectedFieldKeys() const;
    void selectFields(const QStringList& keys);

    // --- buttons and panels ---
    AddButtonCommand addEntryButtonCommand() const { return m_addEntryButtonCommand; }
    QAction* addEntryButton();
    // Enabled while a record is shown; checked while protected fields show in clear.
    QAction* maskingToolbarButton();
    // The vault document's entry information panel; made here when the document gives none.
    QVEntryInfoPanelController* entryInfoPanelController();
    void setEntryInfoPanelController(QVEntryInfoPanelController* controller);
    // The last large-type window.
    QKQuickLookWindowController* quickLookWC() const;

    // --- commands for the shown record's editor ---
    void toggleMasking();
    void launchField();
    void toggleAllMaskedFields();
    void acceptPasswordSuggestion(const QString& password);
    void showEntryInfoWindow();
    // Shows the selected field of the entry editor in the large-type window.
    void showQuickLook();

    // While a search runs: where the search text matched in the shown record, marked for a
    // second (a field's row or the name), or found and selected in a note. The mark while it shows.
    void highlightSearchMatch(const DMEntryPtr& entry);
    QWidget* searchMatchHighlight() const { return m_searchMatchHighlight; }

  private:
    void showEntryView(const DMEntryPtr& entry);
    void showNoteView(const DMEntryPtr& entry);
    void showImageView(const DMEntryPtr& entry);
    void showEmptySelectionView();
    void showInDetailPane(QWidget* view);
    // Counts the showing of a record as a touch for Recents, unless the rules say otherwise.
    void touchShownEntry(const DMEntryPtr& entry);
    bool showingCountsAsTouch() const;
    void saveEntrySelection(const DMEntryPtr& entry);

    Host& m_host;
    WindowController& m_owner;
    QKEditingViewControllerDelegate& m_editingDelegate;
    MainWindowLists& m_lists;
    QPointer<QWidget> m_searchMatchHighlight;
    QKEntryViewController* m_entryViewController = nullptr;
    QKNoteViewController* m_noteViewController = nullptr;
    QKImageViewController* m_imageViewController = nullptr;
    QStackedWidget* m_detailStack = nullptr;
    QWidget* m_noEntryView = nullptr;

    DMEntryPtr m_selectedEntry;
    int m_selectedCategoryRow = 0;
    int m_ignoreTouchedAt = 0;
    // Set while the pane selects a row itself, so that selection is answered once.
    bool m_fillingLists = false;

    QPointer<QAction> m_addEntryButton;
    QPointer<QAction> m_maskingToolbarButton;
    AddButtonCommand m_addEntryButtonCommand = AddButtonCommand::AddEntry;
    QPointer<QVEntryInfoPanelController> m_entryInfoPanelController;
    QPointer<QKQuickLookWindowController> m_quickLookWC;
    // Context of the editors' signals: the editors belong to the owner and may outlive the pane.
    QObject m_context;
};

} // namespace rr
