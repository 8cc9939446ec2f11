#include "editing/QKEntryViewController.h"

#include "frameworks/CoreRurureru/QVEraseboard.h"
#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/QVTOTP.h"

#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Workspace.h"

#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

namespace rr {

QKEntryViewController::QKEntryViewController(const QString& nibName, QObject* parent)
    : ViewController(nibName, parent)
{
}

QKEntryViewController::~QKEntryViewController() = default;

QWidget* QKEntryViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("EntryView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 16, 16, 16);

    m_nameField = new QLabel(view);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    QFont nameFont = m_nameField->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.5);
    nameFont.setBold(true);
    m_nameField->setFont(nameFont);
    m_nameField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_nameField);

    m_fieldsView = new QTableWidget(0, 2, view);
    m_fieldsView->setObjectName(QStringLiteral("fieldsView"));
    m_fieldsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fieldsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fieldsView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fieldsView->horizontalHeader()->hide();
    m_fieldsView->verticalHeader()->hide();
    m_fieldsView->horizontalHeader()->setStretchLastSection(true);
    m_fieldsView->setShowGrid(false);
    m_fieldsView->setFrameShape(QFrame::NoFrame);
    m_fieldsView->setTabKeyNavigation(false);
    layout->addWidget(m_fieldsView, 1);

    updateView();
    return view;
}

QString QKEntryViewController::displayedValue(const DMField& field, bool showProtectedFields)
{
    if (field.isDisplayedMasked() && !showProtectedFields && !field.value().isEmpty())
        return QString(8, QChar(0x2022));
    // A two-step field shows its current code, never the seed behind it.
    if (field.isTOTP() && !field.value().isEmpty()) {
        const QString code = currentTOTPCode(field.value());
        return code.isEmpty() ? QString(8, QChar(0x2022)) : QVTOTP::formattedCode(code);
    }
    return field.value();
}

void QKEntryViewController::setEntry(const DMEntryPtr& entry)
{
    if (entry && entry->fields().isEmpty() && entry->exists())
        entry->loadAssociations();
    m_entry = entry;
    updateView();
}

void QKEntryViewController::reloadData()
{
    if (m_entry && m_entry->exists())
        m_entry->load();
    updateView();
}

void QKEntryViewController::setShowProtectedFields(bool show)
{
    m_showProtectedFields = show;
    updateView();
}

void QKEntryViewController::updateView()
{
    if (!m_fieldsView)
        return;
    m_nameField->setText(m_entry ? m_entry->name() : QString());
    const QList<DMFieldPtr> fields = m_entry ? m_entry->fields() : QList<DMFieldPtr>{};
    m_fieldsView->setRowCount(int(fields.size()));
    for (int row = 0; row < fields.size(); ++row) {
        const DMField& field = *fields[row];
        auto* label = new QTableWidgetItem(field.labelName());
        label->setForeground(QColor(0x80, 0x80, 0x80));
        label->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_fieldsView->setItem(row, 0, label);
        m_fieldsView->setItem(row, 1, new QTableWidgetItem(displayedValue(field, m_showProtectedFields)));
    }
    m_fieldsView->resizeColumnToContents(0);
}

void QKEntryViewController::updateValueOfRow(int row)
{
    if (!m_fieldsView || !m_entry || row < 0 || row >= m_entry->fields().size())
        return;
    m_fieldsView->item(row, 1)->setText(displayedValue(*m_entry->fields().at(row), m_showProtectedFields));
}

DMFieldPtr QKEntryViewController::selectedField() const
{
    if (!m_fieldsView || !m_entry || !m_fieldsView->selectionModel()->hasSelection())
        return nullptr;
    const int row = m_fieldsView->currentRow();
    return row >= 0 && row < m_entry->fields().size() ? m_entry->fields().at(row) : nullptr;
}

void QKEntryViewController::toggleMasking()
{
    const DMFieldPtr field = selectedField();
    if (!field)
        return;
    field->setDisplayedMasked(!field->isDisplayedMasked());
    updateValueOfRow(int(m_entry->fields().indexOf(field)));
}

QString QKEntryViewController::valueToCopy(const DMField& field)
{
    if (field.value().isEmpty())
        return QString();
    // The seed of a two-step field is never copied, only the code it gives now.
    return field.isTOTP() ? currentTOTPCode(field.value()) : field.value();
}

bool QKEntryViewController::copySelectedField()
{
    const DMFieldPtr field = selectedField();
    const QString value = field ? valueToCopy(*field) : QString();
    if (value.isEmpty())
        return false;
    QVEraseboard::sharedEraseboard().setString(value);
    return true;
}

bool QKEntryViewController::respondsToCommand(const QString& command) const
{
    return command == QLatin1String("copy");
}

void QKEntryViewController::performCommand(const QString& command, QObject* sender)
{
    (void)sender;
    if (command == QLatin1String("copy"))
        copySelectedField();
}

ValidationState QKEntryViewController::validateItem(const ValidatedItem& item, ValidationState proposed)
{
    if (item.command == QLatin1String("copy")) {
        const DMFieldPtr field = selectedField();
        proposed.enabled = field && !valueToCopy(*field).isEmpty();
    }
    return proposed;
}

QUrl QKEntryViewController::launchURLForField(const DMField& field)
{
    const QString value = field.value().trimmed();
    if (value.isEmpty())
        return QUrl();
    if (field.isEmail())
        return Workspace::mailtoURL(value);
    if (field.isPhone())
        return Workspace::telURL(value);
    if (!field.isURL())
        return QUrl();
    // "example.com" and "localhost:8080" mean web pages; a value that names its own scheme
    // keeps it, so that the opener can refuse what is not a web page.
    static const QRegularExpression explicitScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?![0-9])"));
    if (explicitScheme.match(value).hasMatch())
        return QUrl(value, QUrl::StrictMode);
    return QUrl(QStringLiteral("https://") + value, QUrl::StrictMode);
}

bool QKEntryViewController::launchField()
{
    const DMFieldPtr field = selectedField();
    if (!field)
        return false;
    const QUrl url = launchURLForField(*field);
    return url.isValid() && Workspace::openURL(url);
}

void QKEntryViewController::acceptPasswordSuggestion(const QString& password)
{
    if (!isEditing())
        return;
    if (const DMFieldPtr field = selectedField())
        field->setValue(password);
}

} // namespace rr
