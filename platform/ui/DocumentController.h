#pragma once

#include "platform/foundation/Error.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace rr {

class Document;

// Keeps the open documents. It keeps no list of recent documents and never makes an untitled
// document by itself: documents are made only when asked for.
class DocumentController : public QObject {
    Q_OBJECT
  public:
    using Factory = std::function<std::unique_ptr<Document>(const QString& type)>;
    // The document (nullptr on failure), whether it was open already, and the failure.
    using OpenCompletion = std::function<void(Document* document, bool wasAlreadyOpen, const Error& error)>;

    explicit DocumentController(QObject* parent = nullptr);
    ~DocumentController() override;

    // The first controller made, while it lives.
    static DocumentController* shared();

    void setDocumentFactory(Factory factory) { m_factory = std::move(factory); }
    QString defaultType() const { return m_defaultType; }
    void setDefaultType(const QString& type) { m_defaultType = type; }
    int maximumRecentDocumentCount() const { return 0; }

    // A new document that is not yet added; nullptr (and the error) when none can be made.
    std::unique_ptr<Document> makeUntitledDocumentOfType(const QString& type, Error* error = nullptr);

    Document* addDocument(std::unique_ptr<Document> document);
    // The document is deleted once control returns to the event loop.
    void removeDocument(Document* document);
    QList<Document*> documents() const;
    Document* documentForURL(const QUrl& url) const;

    // Answers an open document for the package at once; otherwise reads it, adds it and, with
    // display, makes and shows its windows. The completion runs before this returns.
    void openDocumentWithContentsOfURL(const QUrl& url, bool display, const OpenCompletion& completion);

  private:
    Factory m_factory;
    QString m_defaultType;
    std::vector<std::unique_ptr<Document>> m_documents;
};

} // namespace rr
