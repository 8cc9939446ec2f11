#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <any>
#include <mutex>

namespace rr {

// A named pasteboard for whole records. It lives in this process only: nothing written here
// ever reaches the desktop clipboard or another program.
class RecordPasteboard {
  public:
    struct Item {
        QString type; // type identifier, such as the record class's name
        std::any payload;
    };

    // The pasteboard of that name, made on first use and kept for the life of the process.
    static RecordPasteboard& named(const QString& name);

    QString name() const { return m_name; }

    // Replaces the contents.
    void writeObjects(QList<Item> items);
    template <typename T> void writeObjects(const QString& type, const QList<T>& objects)
    {
        QList<Item> items;
        for (const T& object : objects)
            items.append({type, std::any(object)});
        writeObjects(std::move(items));
    }

    bool canReadObjects(const QStringList& types) const;
    // The items of those types, in the order written.
    QList<Item> readObjects(const QStringList& types) const;
    // The payloads of one type that hold a T.
    template <typename T> QList<T> readObjects(const QString& type) const
    {
        QList<T> objects;
        for (const Item& item : readObjects(QStringList{type}))
            if (const T* object = std::any_cast<T>(&item.payload))
                objects.append(*object);
        return objects;
    }

    void clear();
    int changeCount() const;

  private:
    explicit RecordPasteboard(QString name) : m_name(std::move(name)) {}

    const QString m_name;
    mutable std::mutex m_mutex; // copies may be written from a background queue
    QList<Item> m_items;
    int m_changeCount = 0;
};

} // namespace rr
