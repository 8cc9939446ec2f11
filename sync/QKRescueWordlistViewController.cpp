/*
 * Shows a sync key as a table of words, or takes the words in and turns them back into a key;
 * m_editable, read while the view loads, picks the mode. viewDidLoad() prepares the word source
 * first and then has buildTable() make the cells. In entry mode the fields report here: the end of
 * editing checks a line and sets the button, and key commands move the focus. done() checks the
 * whole table again and passes a key on only when it can be decoded.
 */
#include "sync/QKRescueWordlistViewController.h"

#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/CoreRurureru/QVTokenChecker.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "sync/QKBackupSyncKeyNavigationCoordinatorViewController.h"
#include "sync/QKRescueWordTableRowView.h"
#include "uikit/QKColorRegistry.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

namespace {

using Helper = QVSessionSyncKeyHelper::WordList;
// The table takes its size from the helper that converts the key, so that the cells and the
// conversion agree on the number of words.
constexpr int kLines = QVSessionSyncKeyHelper::kLineCount;
constexpr int kWords = QVSessionSyncKeyHelper::kWordsPerLine;

QColor named(const QString& name, const QWidget* widget)
{
    return QKColorRegistry::shared().color(name, widget->palette());
}

void setTextColor(QLabel* label, const QColor& color)
{
    // palette() gives a read-only reference, so a copy is changed and set again; the label's other
    // colours stay as they are.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

QKRescueWordlistViewController::QKRescueWordlistViewController(QObject* parent)
    : QKNavigationContentViewController(QStringLiteral("RescueWordlistViewControllerID"), parent)
{
}

QKRescueWordlistViewController::~QKRescueWordlistViewController()
{
    // The fields end editing as their view goes, after this page is gone.
    for (const auto& line : std::as_const(m_inputLines))
        for (QKRescueWordTextField* field : line)
            field->setCustomDelegate(nullptr);
}

QString QKRescueWordlistViewController::displayedWord(int row, int column) const
{
    // value() gives an empty list or a null pointer for an index out of range, so a wrong
    // position, an unloaded view and entry mode all end in an empty string.
    const QLabel* cell = m_displayCells.value(row).value(column);
    return cell ? cell->text() : QString();
}

// Makes the frame of the page only. The table frame stays empty until buildTable(), and the texts
// that depend on the mode are set in viewDidLoad() and viewWillAppear().
QWidget* QKRescueWordlistViewController::loadView()
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(30, 10, 30, 20);
    layout->setSpacing(12);

    m_instructionLabel = new QLabel(view);
    m_instructionLabel->setObjectName(QStringLiteral("instructionLabel"));
    m_instructionLabel->setWordWrap(true);
    QFont font = m_instructionLabel->font();
    font.setPointSize(19);
    font.setWeight(QFont::DemiBold);
    m_instructionLabel->setFont(font);
    layout->addWidget(m_instructionLabel);

    m_descriptiveText = new QLabel(
        L("Anyone who has these words and your master password can read your synced data. Keep the "
          "paper where you keep other important documents, away from your devices."),
        view);
    m_descriptiveText->setObjectName(QStringLiteral("descriptiveText"));
    m_descriptiveText->setWordWrap(true);
    layout->addWidget(m_descriptiveText);

    m_doNotPhotoView = new QWidget(view);
    m_doNotPhotoView->setObjectName(QStringLiteral("doNotPhotoView"));
    auto* photoLayout = new QHBoxLayout(m_doNotPhotoView);
    photoLayout->setContentsMargins(0, 0, 0, 0);
    m_noPhotoLabel = new QLabel(L("Do not take a photo or a screenshot of this list."), m_doNotPhotoView);
    m_noPhotoLabel->setObjectName(QStringLiteral("noPhotoLabel"));
    photoLayout->addWidget(m_noPhotoLabel);
    layout->addWidget(m_doNotPhotoView);

    m_tableView = new QFrame(view);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setFrameShape(QFrame::StyledPanel);
    m_tableView->setAutoFillBackground(true);
    m_tableView->setBackgroundRole(QPalette::Base);
    layout->addWidget(m_tableView);

    m_errorLabel = new QLabel(view);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setWordWrap(true);
    layout->addWidget(m_errorLabel);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_submitButton = new QPushButton(view);
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setDefault(true);
    buttons->addWidget(m_submitButton);
    layout->addLayout(buttons);
    // Both modes use the one button; done() tells them apart.
    connect(m_submitButton, &QPushButton::clicked, this, &QKRescueWordlistViewController::done);
    return view;
}

void QKRescueWordlistViewController::viewDidLoad()
{
    setTextColor(m_errorLabel, named(QStringLiteral("redAlertColor"), m_errorLabel));
    setTextColor(m_noPhotoLabel, named(QStringLiteral("redAlertColor"), m_noPhotoLabel));
    // The label stays hidden until _updateErrorLabelWith() is given a text.
    m_errorLabel->hide();
    if (m_editable) {
        setTitle(L("Enter Your Word List"));
        setCalculatesOwnKeyViewLoop(true);
        // The checker is shared and the fields ask it at every typed character, so its list has to
        // be in place before the user can reach a field.
        QVTokenChecker::sharedChecker().setWordList(QVSessionSyncKeyHelper::rescueWordList());
        m_submitButton->setText(L("Continue"));
    } else {
        setTitle(L("Write Down Your Word List"));
        m_submitButton->setText(L("I Wrote It Down"));
        // Has to come before buildTable(), because the labels take their words at the moment they
        // are made.
        _prepareWordlistForDisplay();
    }
    buildTable();
    setHelpURL(QVBundledURLHandler::sharedHandler().URLforKey(QKSyncKeyWordListHelpURLKey));
}

void QKRescueWordlistViewController::_prepareWordlistForDisplay()
{
    // If the key data gives no word list, an empty one is kept and the table is built with blank
    // cells. The key must have been set before the view loads.
    m_wordlistToDisplay = QVSessionSyncKeyHelper::wordListFromData(m_syncKeyData).value_or(Helper());
}

// Meant to run once for a view: the frame holds a single layout, and m_rows is appended to without
// being cleared.
void QKRescueWordlistViewController::buildTable()
{
    auto* layout = new QVBoxLayout(m_tableView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The outer lists get their full length now, since makeWordCell() appends to the list at its
    // row index and would otherwise reach past the end.
    m_inputLines = QList<QList<QKRescueWordTextField*>>(kLines);
    m_displayCells = QList<QList<QLabel*>>(kLines);
    QKRescueWordTextField* previous = nullptr;
    for (int row = 0; row < kLines; ++row) {
        if (row > 0 && !m_editable) {
            // Show mode: horizontal grid lines only, in the brand colour.
            auto* line = new QFrame(m_tableView);
            line->setFixedHeight(1);
            line->setAutoFillBackground(true);
            QPalette palette = line->palette();
            palette.setColor(QPalette::Window, named(QStringLiteral("rurureruBlueColor"), line));
            line->setPalette(palette);
            layout->addWidget(line);
        }
        auto* rowView =
            QKRescueWordTableRowView::rowViewWithState(QKRescueWordTableRowView::Normal, m_tableView);
        // Object names count from 1 while indexes count from 0: row 0 is "row1", and its first
        // cell is "word1_1".
        rowView->setObjectName(QStringLiteral("row%1").arg(row + 1));
        auto* cells = new QHBoxLayout(rowView);
        cells->setContentsMargins(8, 6, 8, 6);
        auto* number = new QLabel(QStringLiteral("%1.").arg(row + 1), rowView);
        number->setFixedWidth(24);
        cells->addWidget(number);
        for (int column = 0; column < kWords; ++column) {
            QWidget* cell = makeWordCell(row, column);
            // setTabOrder() needs both widgets in the same window, so the cell, made without a
            // parent, gets one before it is chained.
            cell->setParent(rowView);
            cells->addWidget(cell, 1);
            if (auto* field = qobject_cast<QKRescueWordTextField*>(cell)) {
                // One key-view chain through the lines, from the end of one to the next.
                if (previous)
                    QWidget::setTabOrder(previous, field);
                previous = field;
            }
        }
        layout->addWidget(rowView);
        m_rows << rowView;
    }
    // In show mode the cells are labels, the cast above gives null and previous stays null, so
    // there is no chain to end at the button.
    if (previous)
        QWidget::setTabOrder(previous, m_submitButton);
}

QWidget* QKRescueWordlistViewController::makeWordCell(int row, int column)
{
    // With five words in a line, columns 0 to 4 get FirstWordColumnID, WordColumnID2,
    // WordColumnID3, WordColumnID4 and FifthWordColumnID. The first and last are what the key
    // handling and the line check compare with.
    const QString columnID = column == 0            ? FirstWordColumnID
                             : column == kWords - 1 ? FifthWordColumnID
                                                    : QStringLiteral("WordColumnID%1").arg(column + 1);
    if (m_editable) {
        auto* field = new QKRescueWordTextField;
        field->setObjectName(QStringLiteral("word%1_%2").arg(row + 1).arg(column + 1));
        field->setCustomDelegate(this);
        field->setRowIndex(row);
        field->setColumnIdentifier(columnID);
        m_inputLines[row] << field;
        return field;
    }
    // A missing line or word gives an empty label, so the table keeps its shape even without a
    // usable key.
    auto* label = new QLabel(m_wordlistToDisplay.value(row).value(column));
    label->setObjectName(QStringLiteral("word%1_%2").arg(row + 1).arg(column + 1));
    // The words can be read but not selected or copied out of the label.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font = label->font();
    font.setPointSize(font.pointSize() + 3);
    label->setFont(font);
    m_displayCells[row] << label;
    return label;
}

void QKRescueWordlistViewController::viewWillAppear()
{
    QKNavigationContentViewController::viewWillAppear();
    if (m_editable) {
        // In entry mode the button is off at each appearance, and only controlTextDidEndEditing()
        // turns it on again.
        m_submitButton->setEnabled(false);
        m_instructionLabel->setText(L("Enter your Sync Key Word List in the order you wrote it down:"));
        m_descriptiveText->hide();
        m_doNotPhotoView->hide();
    } else {
        m_submitButton->setEnabled(true);
        m_instructionLabel->setText(L("Write down this Sync Key Word List and store it in a safe place:"));
        m_descriptiveText->show();
        m_doNotPhotoView->show();
    }
}

void QKRescueWordlistViewController::viewDidAppear()
{
    QKNavigationCoordinatorViewController* coordinator = navCoordinator();
    if (coordinator && coordinator->isViewLoaded()) {
        // The back button belongs to the coordinator, so it is chained only now, when the
        // coordinator's view is known to be loaded.
        QWidget::setTabOrder(m_submitButton, coordinator->backButton());
    }
    if (m_editable) {
        if (!m_inputLines.isEmpty() && !m_inputLines.first().isEmpty())
            focusLater(m_inputLines.first().first());
    } else {
        focusLater(m_submitButton);
    }
}

// With the Tab reason QLineEdit selects the whole text of the field it enters, so typing there
// replaces the old word.
void QKRescueWordlistViewController::focusNow(QWidget* widget)
{
    // At once, not queued: what a quick typist types after Return belongs to the next field.
    if (widget)
        widget->setFocus(Qt::TabFocusReason);
}

// The widget may be deleted before the queued block runs; QPointer then reads as null and nothing
// happens.
void QKRescueWordlistViewController::focusLater(QWidget* widget)
{
    // After the current editing event has ended.
    QPointer<QWidget> target(widget);
    Dispatch::main([target] {
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    });
}

// A line with an empty field is invalid without asking the helper. A row out of range gives no
// words, and 0 differs from kWords, so it is invalid too.
bool QKRescueWordlistViewController::_isRowValidForIndex(int row) const
{
    QStringList words;
    for (const QKRescueWordTextField* field : m_inputLines.value(row)) {
        if (field->text().isEmpty())
            return false;
        words << field->text();
    }
    return words.size() == kWords &&
           QVSessionSyncKeyHelper::isValidWordGroup(words, QVSessionSyncKeyHelper::kWordListBase);
}

// Looks only for empty fields and says nothing about whether the words of a line form a valid
// group.
bool QKRescueWordlistViewController::_isInputComplete() const
{
    for (const auto& line : m_inputLines)
        for (const QKRescueWordTextField* field : line)
            if (field->text().isEmpty())
                return false;
    return true;
}

void QKRescueWordlistViewController::_updateBackgroundColorForRow(int row, unsigned state)
{
    if (QKRescueWordTableRowView* view = m_rows.value(row))
        view->setState(state);
}

void QKRescueWordlistViewController::_updateErrorLabelWith(const QString& text)
{
    m_errorLabel->setText(text);
    m_errorLabel->setVisible(!text.isEmpty());
}

// Runs whenever a field is left and also on Return, so it may come twice for the same text; it
// derives everything from the current fields and gives the same result again.
void QKRescueWordlistViewController::controlTextDidEndEditing(QKRescueWordTextField* field)
{
    const int row = field->rowIndex();
    if (_isRowValidForIndex(row)) {
        _updateBackgroundColorForRow(row, QKRescueWordTableRowView::Normal);
        _updateErrorLabelWith(QString());
        const bool complete = _isInputComplete();
        m_submitButton->setEnabled(complete);
        // The focus may be moving at this very moment, so the step to the button is queued.
        if (complete && row == kLines - 1 && field->columnIdentifier() == FifthWordColumnID)
            focusLater(m_submitButton);
        return;
    }
    // An incomplete line is flagged only once its last word was left.
    if (field->columnIdentifier() == FifthWordColumnID) {
        _updateBackgroundColorForRow(row, QKRescueWordTableRowView::Error);
        _updateErrorLabelWith(L("Invalid word group on line: %1").arg(row + 1));
    }
}

// The answer matters for Tab and Backtab alone, where false leaves the move to Qt's tab order. The
// field ignores it for Return and the delete keys.
bool QKRescueWordlistViewController::doCommand(QKRescueWordTextField* field, Command command)
{
    const int row = field->rowIndex();
    switch (command) {
    case Command::InsertNewline:
        // The field has already ended its editing by now, so the line has been checked before the
        // focus moves on.
        enteredToken(field);
        return false;
    case Command::DeleteBackward:
    case Command::DeleteForward:
        if (field->text().isEmpty())
            _moveToPreviousTextFieldBeforeTextField(field);
        return false;
    case Command::InsertBacktab:
        if (row > 0 && field->columnIdentifier() == FirstWordColumnID) {
            focusNow(m_inputLines.value(row - 1).value(kWords - 1));
            return true;
        }
        return false;
    case Command::InsertTab:
        // The button may still be disabled, and a disabled widget does not take the focus. So the
        // word is settled and the line checked first, and only then is the focus moved. If the
        // button stays disabled, the key is consumed and the focus remains in the field.
        if (row == kLines - 1 && field->columnIdentifier() == FifthWordColumnID && _isInputComplete()) {
            // Leaving the field checks the line, which enables the button.
            field->validateToken();
            controlTextDidEndEditing(field);
            focusNow(m_submitButton);
            return true;
        }
        return false;
    }
    return false;
}

void QKRescueWordlistViewController::enteredToken(QKRescueWordTextField* field)
{
    _moveToNextTextFieldAfterTextField(field);
}

void QKRescueWordlistViewController::_moveToNextTextFieldAfterTextField(QKRescueWordTextField* field)
{
    const int row = field->rowIndex();
    // The position comes from the list, not from the column ID, and is -1 for a field that is not
    // in that line.
    const int column = int(m_inputLines.value(row).indexOf(field));
    if (column < 0)
        return;
    // From column 4 of row 0 the test 5 < 5 fails and the focus goes to the first field of row 1.
    // After the very last field nothing happens here; controlTextDidEndEditing() leads on to the
    // button once the table is complete.
    if (column + 1 < kWords)
        focusNow(m_inputLines[row][column + 1]);
    else if (row + 1 < kLines)
        focusNow(m_inputLines[row + 1].first());
}

void QKRescueWordlistViewController::_moveToPreviousTextFieldBeforeTextField(QKRescueWordTextField* field)
{
    const int row = field->rowIndex();
    const int column = int(m_inputLines.value(row).indexOf(field));
    // From column 0 of row 2 the focus goes to the last field of row 1. The very first field has
    // nothing before it and keeps the focus.
    if (column > 0)
        focusNow(m_inputLines[row][column - 1]);
    else if (column == 0 && row > 0)
        focusNow(m_inputLines[row - 1].last());
}

void QKRescueWordlistViewController::textFieldWillBecomeFirstResponder(QKRescueWordTextField* field)
{
    const int row = field->rowIndex();
    // Moving within a line changes no row, so nothing is queued.
    if (row == m_selectedRow)
        return;
    // The page may be gone when the queued block runs, hence the guarded pointer.
    QPointer<QKRescueWordlistViewController> self(this);
    Dispatch::main([self, row] {
        if (self)
            self->selectRow(row);
    });
}

void QKRescueWordlistViewController::selectRow(int row)
{
    m_selectedRow = row;
    // Sets the flag on all rows, so the earlier selection is cleared in the same pass and at most
    // one row stays selected.
    for (int index = 0; index < m_rows.size(); ++index)
        m_rows[index]->setSelected(index == row);
}

void QKRescueWordlistViewController::done()
{
    if (!m_editable) {
        // Under another kind of coordinator, or none, the cast gives null and the confirmation is
        // only counted.
        if (auto* coordinator =
                qobject_cast<QKBackupSyncKeyNavigationCoordinatorViewController*>(navCoordinator()))
            coordinator->didBackupSyncKey();
        QVStatisticsMessenger::postAction(kWordsConfirmedStatisticsAction);
        return;
    }
    Helper lines;
    for (const auto& line : m_inputLines) {
        QStringList words;
        for (const QKRescueWordTextField* field : line.mid(0, kWords))
            words << field->text();
        lines << words;
    }
    // Every line is checked, not only the last one edited: a line marked valid earlier may have
    // been changed since.
    Error error;
    const std::optional<SecureBytes> key = QVSessionSyncKeyHelper::dataFromWordList(lines, &error);
    if (!key) {
        // The helper counts lines from 1, so an entry 3 marks row 2. Rows not named go back to
        // Normal, which removes marks left from earlier checks.
        const QList<int> invalid = QVSessionSyncKeyHelper::invalidLines(lines);
        for (int row = 0; row < kLines; ++row)
            _updateBackgroundColorForRow(row, invalid.contains(row + 1) ? QKRescueWordTableRowView::Error
                                                                        : QKRescueWordTableRowView::Normal);
        _updateErrorLabelWith(error.localizedDescription());
        // Stays off until the end of editing finds a valid line in a full table.
        m_submitButton->setEnabled(false);
        return;
    }
    // The key is a local of this call and is not kept in the page; without a delegate it is
    // dropped.
    if (m_delegate)
        m_delegate->rescueWordListDidCaptureKey(*key);
}

} // namespace rr
