/*
 * Shows suggestions in one of three tables chosen by a type number: 1 for plain completions, 2 for
 * key-sequence actions, 3 and 4 for password warnings. The type is set first; updateCompletions()
 * then reveals the matching table, fills it and answers whether it has rows. Each table mirrors a
 * row list kept beside it, and row numbers index both. Selecting a row in types 1 and 2 sends its
 * value to the selection delegate as a preview, and a click sends it as the final choice; password
 * rows only inform.
 */
#include "editing/QKAutoCompleteTableViewController.h"

#include "frameworks/RAViroDezad/DMType.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace rr {

namespace {

const QString kEnablePwnedDetection = QStringLiteral("QKPreferenceEnablePwnedDetection");
// Both showRows() and fillActionRows() store the row's result type on its item under this role.
constexpr int kResultTypeRole = Qt::UserRole + 1;

// Read anew at each call. fillPasswordRows() and isGroupRow() must get the same answer during one
// fill, or the header style lands on the wrong rows.
bool pwnedDetectionEnabled()
{
    return UserDefaults::standardUserDefaults().boolForKey(kEnablePwnedDetection);
}

// The label name an action refers to: the translated word when the vault has a label of that
// name, else the English word, lower-cased either way (the action language ignores case).
QString actionLabelName(const char* word, const QStringList& labelNames)
{
    // The lookup is case-sensitive and lower-casing comes last. If "Password" translates to
    // "Passwort", a vault with a label "Passwort" gives "passwort"; one without it gives
    // "password".
    const QString translated = L(word);
    return (labelNames.contains(translated) ? translated : QString::fromLatin1(word)).toLower();
}

// Drawn rather than shipped: a filled disc with a mark, in the colour of the answer.
QIcon breachImage(int resultType)
{
    // Twice the tables' 16 by 16 icon size, so the mark stays sharp on a screen with two pixels
    // per point.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Green and red stand for the two definite answers; every other type gets amber.
    const QColor colour = resultType == QVCompletionResult::BreachNotFound ? QColor(0x2e, 0xa0, 0x43)
                          : resultType == QVCompletionResult::BreachFound  ? QColor(0xd0, 0x34, 0x2c)
                                                                           : QColor(0xe0, 0x8e, 0x0b);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(2, 2, 28, 28);
    QPen mark(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(mark);
    if (resultType == QVCompletionResult::BreachNotFound) {
        painter.drawPolyline(QPolygon({QPoint(9, 16), QPoint(14, 21), QPoint(23, 11)}));
    } else {
        // An exclamation mark: the single point becomes a round dot through the pen's width and
        // round cap.
        painter.drawLine(16, 8, 16, 18);
        painter.drawPoint(16, 24);
    }
    return QIcon(pixmap);
}

} // namespace

QKAutoCompleteTableViewController::QKAutoCompleteTableViewController(int autoCompleteType, QObject* parent)
    : ViewController(QStringLiteral("QKAutoCompleteTableViewController"), parent),
      m_autoCompleteType(autoCompleteType)
{
    // The initializer has stored the type already; only type 2 also needs its presets computed.
    if (autoCompleteType == 2)
        setAutoCompleteType(autoCompleteType);
}

QKAutoCompleteTableViewController::~QKAutoCompleteTableViewController() = default;

// Must return exactly nine presets: fillActionRows() keeps the last nine rows as the presets, and
// updateCompletions() takes ten or more as a sign of loaded rows. Adding a preset means changing
// those numbers too.
QList<QKAutoCompleteTableViewController::ActionPreset>
QKAutoCompleteTableViewController::computeActionPresets()
{
    QStringList labelNames;
    for (const DMTypePtr& type : DMType::getTypes())
        labelNames.append(type->name());
    const QString u = actionLabelName("Username", labelNames);
    const QString e = actionLabelName("Email", labelNames);
    const QString p = actionLabelName("Password", labelNames);
    const QString c = actionLabelName("2-Step Code", labelNames);
    // The name is translated for display, while the text is the action itself and becomes the
    // result's value.
    const auto preset = [](const char* name, const QString& text) {
        return ActionPreset{L(name),
                            QVCompletionResult::resultForType(QVCompletionResult::ActionPreset, text)};
    };
    // With the English labels the first preset becomes "#[username]<tab>#[password]<enter>". The
    // multi-argument arg() fills all places in one pass, so a percent sign inside a label name is
    // not taken for another place.
    const QString twoOnOnePage = QStringLiteral("#[%1]<tab>#[%2]<enter>");
    const QString twoPages = QStringLiteral("#[%1]<enter><wait2>#[%2]<enter>");
    const QString twoThenCode = QStringLiteral("#[%1]<tab>#[%2]<enter><wait3>#[%3]<enter>");
    const QString threePages = QStringLiteral("#[%1]<enter><wait2>#[%2]<enter><wait3>#[%3]<enter>");
    return {
        preset("Username & Password", twoOnOnePage.arg(u, p)),
        preset("Email & Password", twoOnOnePage.arg(e, p)),
        preset("Page 1: Username, Page 2: Password", twoPages.arg(u, p)),
        preset("Page 1: Email, Page 2: Password", twoPages.arg(e, p)),
        preset("Page 1: Password, Page 2: 2-Step Code", twoPages.arg(p, c)),
        preset("Page 1: Username & Password, Page 2: 2-Step Code", twoThenCode.arg(u, p, c)),
        preset("Page 1: Email & Password, Page2: 2-Step Code", twoThenCode.arg(e, p, c)),
        preset("Page 1: Username, Page 2: Password, Page 3: 2-Step Code", threePages.arg(u, p, c)),
        preset("Page 1: Email, Page 2: Password, Page 3: 2-Step Code", threePages.arg(e, p, c)),
    };
}

// Touches no table: new presets appear with the next updateCompletions(), and action rows loaded
// for an earlier display are dropped here.
void QKAutoCompleteTableViewController::setAutoCompleteType(int type)
{
    m_autoCompleteType = type;
    // Label names and the language may have changed since the last action list.
    if (type == 2)
        m_actionRows = computeActionPresets();
}

// All tables start hidden until updateCompletions() picks one. They are created without a parent
// and become the view's children through the layout. Nothing here accepts focus, so clicking a row
// leaves the keyboard in the field being completed.
QWidget* QKAutoCompleteTableViewController::loadView()
{
    auto* view = new QWidget;
    view->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_standardTable = makeTable(QStringLiteral("standardTable"));
    m_fetchlingActionTable = makeTable(QStringLiteral("fetchlingActionTable"));
    m_passwordWarningsTable = makeTable(QStringLiteral("passwordWarningsTable"));
    m_passwordWarningsTable->setSelectionMode(QAbstractItemView::NoSelection);
    for (QListWidget* table :
         {m_standardTable.data(), m_fetchlingActionTable.data(), m_passwordWarningsTable.data()}) {
        layout->addWidget(table);
        table->hide();
    }
    return view;
}

QListWidget* QKAutoCompleteTableViewController::makeTable(const QString& name)
{
    auto* table = new QListWidget;
    table->setObjectName(name);
    table->setFocusPolicy(Qt::NoFocus);
    table->setFrameShape(QFrame::NoFrame);
    // Holds because every item gets the same height in its size hint, in showRows() as well as
    // fillActionRows().
    table->setUniformItemSizes(true);
    table->setSpacing((kRowPitch - kRowHeight) / 2);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setTextElideMode(Qt::ElideRight);
    table->setIconSize(QSize(16, 16));
    // The lambda passes its own table along, as the three share one handler that has to tell them
    // apart.
    connect(table, &QListWidget::itemClicked, this,
            [this, table](QListWidgetItem* item) { tableViewClicked(table, table->row(item)); });
    return table;
}

// Types 3 and 4 share a table and differ only in the placeholder status text. An unknown type is
// logged and gives null, which callers have to test for.
QListWidget* QKAutoCompleteTableViewController::tableOfType(int type)
{
    view();
    switch (type) {
    case 1:
        return m_standardTable;
    case 2:
        return m_fetchlingActionTable;
    case 3:
    case 4:
        return m_passwordWarningsTable;
    default:
        QVLog(QStringLiteral("Unknown table name = %1").arg(type));
        return nullptr;
    }
}

QListWidget* QKAutoCompleteTableViewController::presentedTableView()
{
    return tableOfType(m_autoCompleteType);
}

// False means there is nothing to show: an unknown type, which also hides all three tables, or a
// table left empty. Type 2 is not empty even without results, because of its presets.
bool QKAutoCompleteTableViewController::updateCompletions(const QList<QVCompletionResult>& results)
{
    QListWidget* presented = presentedTableView();
    for (QListWidget* table :
         {m_standardTable.data(), m_fetchlingActionTable.data(), m_passwordWarningsTable.data()})
        table->setVisible(table == presented);
    if (!presented)
        return false;
    if (m_autoCompleteType == 1)
        fillStandardRows(results);
    else if (m_autoCompleteType == 2)
        fillActionRows(results);
    else
        fillPasswordRows(results);
    if (presented->count() == 0)
        return false;
    // Actions are preselected only when a loaded row stands before the nine presets: two results
    // make 11 rows and select the first, none make 9 and select nothing. Selecting also previews
    // the value in the field, so a mere preset is not put there unasked.
    const bool selectFirst =
        m_autoCompleteType == 1 || (m_autoCompleteType == 2 && m_actionRows.size() >= 10);
    if (selectFirst)
        selectRow(0);
    return true;
}

void QKAutoCompleteTableViewController::fillStandardRows(const QList<QVCompletionResult>& results)
{
    m_standardCompletions = results;
    showRows(m_standardTable, m_standardCompletions);
}

void QKAutoCompleteTableViewController::fillActionRows(const QList<QVCompletionResult>& results)
{
    // The loader's rows of the last display go; the nine presets, always last, stay.
    if (m_actionRows.size() < 9)
        m_actionRows = computeActionPresets();
    // After a display with three loaded rows the list has 12, and mid(3) leaves the nine presets.
    m_actionRows = m_actionRows.mid(m_actionRows.size() - 9);
    QList<ActionPreset> rows;
    for (const QVCompletionResult& result : results)
        rows.append(ActionPreset{result.value(), result});
    m_actionRows = rows + m_actionRows;
    // Filled here rather than by showRows(), because an action row shows its name and keeps the
    // value for the tooltip.
    m_fetchlingActionTable->clear();
    for (const ActionPreset& row : m_actionRows) {
        auto* item = new QListWidgetItem(row.name, m_fetchlingActionTable);
        item->setSizeHint(QSize(0, kRowHeight));
        item->setData(kResultTypeRole, row.result.type());
        item->setToolTip(row.result.value());
    }
}

// With detection on, the layout is fixed: header in row 0, status in row 1, second header in row
// 2, warnings from row 3. With it off there is one header followed by the warnings, or no rows at
// all. isGroupRow() relies on these positions, so change both together.
void QKAutoCompleteTableViewController::fillPasswordRows(const QList<QVCompletionResult>& results)
{
    m_passwordWarnings.clear();
    const auto header = [](const char* text) {
        return QVCompletionResult::resultForType(QVCompletionResult::Header, L(text));
    };
    if (pwnedDetectionEnabled()) {
        m_passwordWarnings.append(header("Password Review"));
        // A copy, so that taking the first entry out leaves the caller's list alone.
        QList<QVCompletionResult> rest = results;
        if (!rest.isEmpty() &&
            (rest.first().isPwnedWarning() || rest.first().type() == QVCompletionResult::Status)) {
            // The breach answer, or a status the editor put first ("Loading..."), takes the
            // status row.
            m_passwordWarnings.append(rest.takeFirst());
        } else {
            m_passwordWarnings.append(QVCompletionResult::resultForType(
                QVCompletionResult::Status, m_autoCompleteType == 4 ? L("Loading...") : L("Typing...")));
        }
        // The second header is left out only when a breach answer stands alone. A single
        // BreachFound result gives two rows, while no results give three: header, placeholder
        // status and header.
        if (!rest.isEmpty() || !m_passwordWarnings.at(1).isPwnedWarning()) {
            m_passwordWarnings.append(header("Password Warnings"));
            m_passwordWarnings.append(rest);
        }
    } else if (!results.isEmpty()) {
        m_passwordWarnings.append(header("Password Warnings"));
        m_passwordWarnings.append(results);
    }
    showRows(m_passwordWarningsTable, m_passwordWarnings);
}

// Headers are recognised by position and current type, not by result type, so password rows must
// arrive in the order fillPasswordRows() builds.
void QKAutoCompleteTableViewController::showRows(QListWidget* table, const QList<QVCompletionResult>& rows)
{
    table->clear();
    for (int row = 0; row < rows.size(); ++row) {
        const QVCompletionResult& result = rows.at(row);
        auto* item = new QListWidgetItem(result.value(), table);
        item->setSizeHint(QSize(0, kRowHeight));
        item->setData(kResultTypeRole, result.type());
        if (isGroupRow(row)) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
            // Enabled without selectable: the text is not greyed, yet the row cannot be selected.
            item->setFlags(Qt::ItemIsEnabled);
        } else if (isPasswordList()) {
            item->setFlags(Qt::ItemIsEnabled);
        }
        // Row 1 is the status row when detection is on; the icon appears there only once a breach
        // answer has replaced the placeholder.
        if (isPasswordList() && row == 1 && result.isPwnedWarning())
            item->setIcon(breachImage(result.type()));
    }
}

// Row 2 is a header only with detection on; otherwise it is an ordinary warning.
bool QKAutoCompleteTableViewController::isGroupRow(int row) const
{
    if (!isPasswordList())
        return false;
    return row == 0 || (row == 2 && pwnedDetectionEnabled());
}

int QKAutoCompleteTableViewController::numberOfRows()
{
    QListWidget* table = presentedTableView();
    return table ? table->count() : 0;
}

// Gives the text as displayed, empty for a row out of range. For an action preset this is its
// name, not what completionResultValue() returns.
QString QKAutoCompleteTableViewController::rowText(int row)
{
    QListWidget* table = presentedTableView();
    QListWidgetItem* item = table ? table->item(row) : nullptr;
    return item ? item->text() : QString();
}

// Reads the row lists, not the table: the row shown as "Email & Password" yields its action text.
// Password types yield an empty string, which keeps a warning from being used as a value.
QString QKAutoCompleteTableViewController::completionResultValue(int row)
{
    if (row < 0)
        return QString();
    switch (m_autoCompleteType) {
    case 1:
        return row < m_standardCompletions.size() ? m_standardCompletions.at(row).value() : QString();
    case 2:
        return row < m_actionRows.size() ? m_actionRows.at(row).result.value() : QString();
    default:
        return QString();
    }
}

// Without a selection the result is -1, which lets selectNextRow() begin at row 0.
int QKAutoCompleteTableViewController::selectedRow()
{
    QListWidget* table = presentedTableView();
    if (!table || table->selectedItems().isEmpty())
        return -1;
    return table->row(table->selectedItems().first());
}

// More than a test: it also sends the preview, so call it only when the row is really about to be
// selected. A row with an empty value is still selectable but previews nothing. Without a delegate
// no row can be selected.
bool QKAutoCompleteTableViewController::shouldSelectRow(int row)
{
    if (isPasswordList() || !m_selectionDelegate)
        return false;
    const QString text = completionResultValue(row);
    if (!text.isEmpty())
        m_selectionDelegate->suggestionSelectionChanged(text, false);
    return true;
}

void QKAutoCompleteTableViewController::selectRow(int row)
{
    QListWidget* table = presentedTableView();
    // The range is tested before shouldSelectRow(), so that a row that does not exist causes no
    // preview.
    if (!table || row < 0 || row >= table->count() || !shouldSelectRow(row))
        return;
    table->setCurrentRow(row);
    table->scrollToItem(table->item(row));
}

// On the last row the range test in selectRow() stops the move; the selection does not wrap
// around.
void QKAutoCompleteTableViewController::selectNextRow()
{
    selectRow(selectedRow() + 1);
}

void QKAutoCompleteTableViewController::selectPreviousRow()
{
    // Nothing happens on row 0 or without a selection.
    const int selected = selectedRow();
    if (selected > 0)
        selectRow(selected - 1);
}

void QKAutoCompleteTableViewController::tableViewClicked(QListWidget* table, int row)
{
    // A click from a table not presented is dropped, since its row number would be looked up in
    // another type's list.
    if (table != presentedTableView() || row < 0 || isGroupRow(row) || !m_selectionDelegate)
        return;
    if (isPasswordList())
        return;
    const QString text = completionResultValue(row);
    if (!text.isEmpty())
        m_selectionDelegate->suggestionSelectionChanged(text, true);
}

// Measures the names in m_actionRows with the application font, including loaded rows once they
// are filled in; other types give 0. The running maximum is rounded up at each step: widths of
// 98.7 and 120.2 give 99, then 121.
double QKAutoCompleteTableViewController::longestWidthOfStaticSuggestions()
{
    if (m_autoCompleteType != 2)
        return 0;
    const QFontMetricsF metrics(QApplication::font());
    double longest = 0;
    for (const ActionPreset& row : m_actionRows)
        longest = std::ceil(float(std::max(longest, metrics.horizontalAdvance(row.name))));
    return longest;
}

} // namespace rr
