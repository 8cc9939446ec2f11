#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3_stmt;

namespace rr {

// One result row, columns in select order.
using SQLRow = QVariantList;
using SQLRows = QList<SQLRow>;

// The current row of a running statement, read column by column without copying the others
// (large loads). Valid only inside the callback that receives it.
class SQLCursor {
  public:
    explicit SQLCursor(sqlite3_stmt* statement) : m_statement(statement) {}
    int columnCount() const;
    bool isNull(int column) const;
    QString text(int column) const;
    // The column's UTF-8 bytes, valid until the cursor moves.
    QByteArrayView utf8(int column) const;
    qint64 integer(int column) const;
    bool boolean(int column) const { return integer(column) != 0; }
    QByteArray blob(int column) const;
    QVariant value(int column) const;
    SQLRow row() const;

  private:
    sqlite3_stmt* m_statement;
};

// One column's text across the rows of a load: a value equal to the previous row's shares its
// string (time stamps and keys repeat row after row), so that a large load holds one copy.
class SQLSharedText {
  public:
    const QString& text(const SQLCursor& row, int column);

  private:
    QByteArray m_bytes;
    QString m_text;
};

} // namespace rr
