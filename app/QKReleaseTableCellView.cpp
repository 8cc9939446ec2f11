/*
 * Builds one release row in its constructor, with a heading line above the wrapped change text.
 * Fields the note has no data for are still created and only hidden, so the accessors have a
 * widget to return for any note.
 */
#include "app/QKReleaseTableCellView.h"

#include "platform/foundation/Localization.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace rr {

QKReleaseTableCellView::QKReleaseTableCellView(const QKReleaseNote& note, QWidget* parent)
    : QWidget(parent), m_note(note)
{
    setObjectName(QStringLiteral("ReleaseCellView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    auto* heading = new QHBoxLayout;
    m_versionField = new QLabel(note.version(), this);
    QFont bold = m_versionField->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_versionField->setFont(bold);
    // Taking the local date means a note stamped 23:30 UTC reads as the next day on a machine two
    // hours ahead.
    m_dateField = new QLabel(QLocale().toString(note.date().toLocalTime().date(), QLocale::LongFormat), this);
    m_dateField->setVisible(note.date().isValid());
    m_blogButton = new QPushButton(L("Learn More"), this);
    m_blogButton->setObjectName(QStringLiteral("blogButton"));
    m_blogButton->setVisible(note.blogURL().isValid());
    // Without this, Return in a dialog could press a row's button.
    m_blogButton->setAutoDefault(false);
    heading->addWidget(m_versionField);
    heading->addStretch();
    heading->addWidget(m_dateField);
    heading->addWidget(m_blogButton);
    layout->addLayout(heading);
    m_multilineChangesField = new QLabel(note.changes(), this);
    m_multilineChangesField->setWordWrap(true);
    m_multilineChangesField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_multilineChangesField->setVisible(!note.changes().isEmpty());
    layout->addWidget(m_multilineChangesField);
}

} // namespace rr
