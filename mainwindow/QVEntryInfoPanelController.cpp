/*
 * Shows one record's name, key and dates in read-only fields. makeWindow builds the fields and
 * updateInterface fills them; windowDidLoad, setEntry and two signals of the record all lead to
 * it. A record may be set before the window is loaded, because windowDidLoad fills the fields
 * afterwards.
 */
#include "mainwindow/QVEntryInfoPanelController.h"

#include "frameworks/RAViroDezad/DataModel.h"
#include "platform/foundation/Localization.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QWidget>

namespace rr {

QVEntryInfoPanelController::QVEntryInfoPanelController(const QString& windowNibName, QObject* parent)
    : WindowController(windowNibName, parent)
{
}

QVEntryInfoPanelController::~QVEntryInfoPanelController()
{
    // Qt would cut these connections only in the QObject destructor, after this class's members
    // are gone; until then a signal could still reach updateInterface.
    for (const QMetaObject::Connection& connection : std::as_const(m_entryConnections))
        disconnect(connection);
}

QWidget* QVEntryInfoPanelController::makeWindow()
{
    auto* panel = new QWidget(nullptr, Qt::Tool);
    panel->setObjectName(QStringLiteral("QKEntryInfoPanel"));
    panel->setWindowTitle(L("Entry Info"));
    auto* form = new QFormLayout(panel);
    const auto readOnlyField = [panel](const char* name) {
        auto* field = new QLineEdit(panel);
        field->setObjectName(QString::fromLatin1(name));
        field->setReadOnly(true);
        field->setFrame(false);
        field->setMinimumWidth(280);
        return field;
    };
    m_nameField = readOnlyField("nameField");
    m_GUIDField = readOnlyField("GUIDField");
    m_updatedField = readOnlyField("updatedField");
    m_createdField = readOnlyField("createdField");
    form->addRow(L("Name:"), m_nameField);
    form->addRow(L("GUID:"), m_GUIDField);
    form->addRow(L("Updated:"), m_updatedField);
    form->addRow(L("Created:"), m_createdField);
    return panel;
}

void QVEntryInfoPanelController::windowDidLoad()
{
    updateInterface();
}

void QVEntryInfoPanelController::setEntry(const DMEntryPtr& entry)
{
    // The same record keeps its connections, so setting it twice does not double the updates.
    if (entry == m_entry)
        return;
    // The former record may live on elsewhere, and its signals would go on refreshing this panel.
    for (const QMetaObject::Connection& connection : std::as_const(m_entryConnections))
        disconnect(connection);
    m_entryConnections.clear();
    m_entry = entry;
    if (m_entry) {
        m_entryConnections.append(
            connect(m_entry.get(), &DMEntry::nameChanged, this, [this] { updateInterface(); }));
        m_entryConnections.append(
            connect(m_entry.get(), &DataModel::dirtyChanged, this, [this] { updateInterface(); }));
    }
    updateInterface();
}

QString QVEntryInfoPanelController::displayedDate(const QString& timestamp)
{
    const QDateTime date = DataModel::dateFromTimestamp(timestamp);
    // A time stamp that does not parse gives an empty field.
    return date.isValid() ? QLocale().toString(date.toLocalTime(), QLocale::LongFormat) : QString();
}

void QVEntryInfoPanelController::updateInterface()
{
    // The field pointers are null until makeWindow has run.
    if (!isWindowLoaded())
        return;
    m_nameField->setText(m_entry ? m_entry->name() : QString());
    m_GUIDField->setText(m_entry ? m_entry->key() : QString());
    m_updatedField->setText(m_entry ? displayedDate(m_entry->updated_at()) : QString());
    m_createdField->setText(m_entry ? displayedDate(m_entry->created_at()) : QString());
}

} // namespace rr
