/*
 * Draws and edits a value column, showing bullets or a password line edit for masked rows and
 * leaving the others to the base delegate. Masking and masked values are read from the fields
 * controller at column 0 of the same row number, not from the index being drawn. The view's rows
 * must therefore be in the controller's order; a sorting proxy between them would pair a row with
 * another record.
 */
#include "uikit/QKFieldValueTableColumn.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>

namespace rr {

QKFieldValueTableColumn::QKFieldValueTableColumn(QObject* parent) : QStyledItemDelegate(parent) {}

bool QKFieldValueTableColumn::isMaskedRow(int row) const
{
    if (!m_fieldsController || row < 0 || row >= m_fieldsController->rowCount())
        return false;
    return m_fieldsController->index(row, 0).data(IsMaskedRole).toBool();
}

QString QKFieldValueTableColumn::valueForRow(int row) const
{
    if (!m_fieldsController || row < 0 || row >= m_fieldsController->rowCount())
        return QString(QLatin1String(""));
    const QString value = m_fieldsController->index(row, 0).data(FieldValueRole).toString();
    // A field without a value gives an empty string, so it is drawn with no bullets.
    return value.isNull() ? QString(QLatin1String("")) : value;
}

QString QKFieldValueTableColumn::secureTextForRow(int row) const
{
    const QChar bullet(QApplication::style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter));
    // The size counts UTF-16 units: "abc" gives three bullets, and a character outside the basic
    // plane gives two.
    return QString(valueForRow(row).size(), bullet);
}

void QKFieldValueTableColumn::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    if (!isMaskedRow(index.row())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem secure = option;
    initStyleOption(&secure, index);
    // Must follow initStyleOption(), which fills the option with the model's text.
    secure.text = secureTextForRow(index.row());
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &secure, painter, widget);
}

QWidget* QKFieldValueTableColumn::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The echo mode is set at creation, before setEditorData() puts the text in.
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && isMaskedRow(index.row()))
        line->setEchoMode(QLineEdit::Password);
    return editor;
}

void QKFieldValueTableColumn::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && isMaskedRow(index.row())) {
        // The text comes from the controller's FieldValueRole instead of the index's edit data.
        line->setText(valueForRow(index.row()));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

} // namespace rr
