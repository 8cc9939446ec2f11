#pragma once

#include <QString>

namespace rr {

// Told the icon the user picked in an icon picker.
class IconSelectorDelegate {
  public:
    virtual ~IconSelectorDelegate() = default;
    // The file name as the icon manifest lists it, extension included; called once per choice.
    virtual void selectedImageWithImageName(const QString& imageName) = 0;
};

} // namespace rr
