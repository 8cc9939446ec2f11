#pragma once

#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"

#include <QList>
#include <QString>

namespace rr {

class QVPasswordGeneratorPanelController;

// What the entry editor needs of the vault document it edits in: the labels in the order the
// Add menu lists them, the modes a new label can have, making a label, and the generator whose
// settings a random password is drawn with.
class QKEntryEditorDocument {
  public:
    virtual ~QKEntryEditorDocument() = default;

    virtual const QList<DMTypePtr>& types() const = 0;
    virtual const QList<DMMode>& modes() const = 0;
    // Stores a new label and lists it with the others. A name already in use is allowed.
    // Throws DatabaseException when the label cannot be stored.
    virtual DMTypePtr createTypeNamed(const QString& name, const DMMode& mode, bool masked) = 0;
    virtual QVPasswordGeneratorPanelController* passwordGeneratorController() = 0;
};

} // namespace rr
