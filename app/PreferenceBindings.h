#pragma once

#include <QString>
#include <QVariantList>

class QCheckBox;
class QComboBox;

namespace rr {

// The preference controls edit their user default directly: the control shows the stored value
// when its pane appears and writes what the user chooses at once.
namespace PreferenceBindings {

void bindCheckBox(QCheckBox* box, const QString& key);
// Shows the setting only: the control's own action decides what is stored.
void attachCheckBox(QCheckBox* box, const QString& key);
// Items carry the stored integer as their data.
void bindPopUp(QComboBox* popUp, const QString& key);
// Shows the stored values again (when the pane appears).
void refresh(QCheckBox* box);
void refresh(QComboBox* popUp);

} // namespace PreferenceBindings

} // namespace rr
