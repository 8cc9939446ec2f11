#include "editing/QKNoteViewController.h"

#include "frameworks/RAViroDezad/DMField.h"
#include "platform/foundation/Localization.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace rr {

QKNoteViewController::QKNoteViewController(const QString& nibName, QObject* parent)
    : ViewController(nibName, parent)
{
}

QKNoteViewController::~QKNoteViewController() = default;

QWidget* QKNoteViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("NoteView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 16, 16, 16);

    m_searchInNoteField = new QLineEdit(view);
    m_searchInNoteField->setObjectName(QStringLiteral("searchInNoteField"));
    m_searchInNoteField->setPlaceholderText(L("Search in Note"));
    m_searchInNoteField->setClearButtonEnabled(true);
    m_searchInNoteField->hide();
    connect(m_searchInNoteField, &QLineEdit::returnPressed, this, [this] { searchInNote(); });
    layout->addWidget(m_searchInNoteField);

    m_noteTextView = new QPlainTextEdit(view);
    m_noteTextView->setObjectName(QStringLiteral("noteTextView"));
    m_noteTextView->setReadOnly(true);
    m_noteTextView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_noteTextView->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_noteTextView, 1);

    if (m_entry)
        m_noteTextView->setPlainText(noteText(*m_entry));
    return view;
}

QPlainTextEdit* QKNoteViewController::noteTextView()
{
    view();
    return m_noteTextView;
}

QLineEdit* QKNoteViewController::searchInNoteField()
{
    view();
    return m_searchInNoteField;
}

QString QKNoteViewController::noteText(const DMEntry& entry)
{
    // Read without noteField(), which would add a field to a note that has none.
    for (const DMFieldPtr& field : entry.fields())
        if (field->isNote())
            return field->value();
    return QString();
}

void QKNoteViewController::setEntry(const DMEntryPtr& entry)
{
    if (entry && !entry->loadedAssociations() && entry->exists())
        entry->loadAssociations();
    m_entry = entry;
    m_clickEditing = false;
    // A note is saved often while typed; the sync session ends when editing ends instead.
    if (m_entry)
        m_entry->setEndSessionWhenSaving(false);
    if (!isViewLoaded())
        return;
    m_searchInNoteField->clear();
    m_noteTextView->setPlainText(m_entry ? noteText(*m_entry) : QString());
}

void QKNoteViewController::acceptPasswordSuggestion(const QString& password)
{
    if (!m_isEditing || !isViewLoaded())
        return;
    m_noteTextView->textCursor().insertText(password);
}

void QKNoteViewController::activateSearchInNoteField()
{
    searchInNoteField()->show();
    m_searchInNoteField->setFocus(Qt::OtherFocusReason);
}

bool QKNoteViewController::searchInNote()
{
    view();
    const QString text = m_searchInNoteField->text();
    if (text.isEmpty())
        return false;
    QTextDocument* document = m_noteTextView->document();
    QTextCursor found = document->find(text, m_noteTextView->textCursor());
    if (found.isNull())
        found = document->find(text, 0);
    if (found.isNull())
        return false;
    m_noteTextView->setTextCursor(found);
    m_noteTextView->ensureCursorVisible();
    return true;
}

} // namespace rr
