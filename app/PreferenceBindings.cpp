/*
 * Ties check boxes and pop-ups to user defaults. A bound control carries its preference key as a
 * dynamic property, which must be set before refresh() or a signal handler reads it back. User
 * actions write to the defaults, and refresh() copies the stored value to the control.
 */
#include "app/PreferenceBindings.h"

#include "platform/foundation/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>

namespace rr {

namespace PreferenceBindings {

namespace {

const char* const KeyProperty = "rr_preferenceKey";

QString keyOf(const QObject* control)
{
    return control->property(KeyProperty).toString();
}

} // namespace

void attachCheckBox(QCheckBox* box, const QString& key)
{
    box->setProperty(KeyProperty, key);
    refresh(box);
}

void bindCheckBox(QCheckBox* box, const QString& key)
{
    attachCheckBox(box, key);
    // clicked, not toggled: only the user's own change is written back.
    QObject::connect(box, &QCheckBox::clicked, box, [box](bool checked) {
        UserDefaults::standardUserDefaults().setBool(checked, keyOf(box));
    });
}

void bindPopUp(QComboBox* popUp, const QString& key)
{
    popUp->setProperty(KeyProperty, key);
    refresh(popUp);
    QObject::connect(popUp, &QComboBox::activated, popUp, [popUp](int index) {
        UserDefaults::standardUserDefaults().setInteger(popUp->itemData(index).toLongLong(), keyOf(popUp));
    });
}

void refresh(QCheckBox* box)
{
    box->setChecked(UserDefaults::standardUserDefaults().boolForKey(keyOf(box)));
}

void refresh(QComboBox* popUp)
{
    // A stored number that no item carries gives index -1, which leaves the pop-up without a
    // selection; the stored value stays as it is.
    popUp->setCurrentIndex(
        popUp->findData(int(UserDefaults::standardUserDefaults().integerForKey(keyOf(popUp)))));
}

} // namespace PreferenceBindings

} // namespace rr
