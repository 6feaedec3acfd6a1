#pragma once

#include <string>

#include "formlet/control.h"
#include "formlet/export.h"
#include "formlet/picture.h"

namespace formlet {

// The picture an image control holds, as the object its "Picture" property returns.
class FORMLET_EXPORT PictureObject : public Object {
  public:
    // The picture held.
    const Picture& picture() const { return picture_; }
    void SetPicture(Picture picture) {
        picture_ = std::move(picture);
        NoteEdit();
    }
    std::string TypeName() const override { return "Picture"; }
    std::string ObjectName() const override { return "picture"; }

  protected:
    const MemberTable& Members() const override;

  private:
    Picture picture_;
};

// An image control: a picture, clickable, with no tab stop and no background colour.
class FORMLET_EXPORT Image : public ClickableKind<Image> {
  public:
    // The shared members (ControlFeature) the kind offers.
    static constexpr unsigned kFeatures = kHasPosition | kHasAppearance;
    Image(std::string name, Rect rect);
    // Loads the picture from a PNG, JPEG or BMP file; throws Error when it cannot.
    Image& LoadPicture(const std::string& path);
    // Shows a picture the host already holds.
    Image& SetPicture(Picture picture);
    // Sets the "Stretch" property (the desktop's way of fitting the picture to the control);
    // pages always draw the picture at the control's size.
    Image& Stretch(bool stretch = true) {
        SetStretch(stretch);
        return Self();
    }
    bool stretch() const { return stretch_; }
    void SetStretch(bool stretch) {
        stretch_ = stretch;
        NoteEdit();
    }
    // The picture shown; a click on it calls the form's "<name>_Click" handler.
    const Picture& picture() const { return picture_.picture(); }
    std::string TypeName() const override { return "Image"; }

  protected:
    const MemberTable& Members() const override;

  private:
    PictureObject picture_;
    bool stretch_ = false;
};

// Saves the picture a "Picture" property returned as a bitmap file, replacing the
// file; throws HostError when the value holds no picture and SystemError when the
// file cannot be written (see Picture::SaveAsBitmap, also for `mode`).
FORMLET_EXPORT void SavePicture(const Value& picture, const std::string& path);
FORMLET_EXPORT void SavePicture(const Value& picture, const std::string& path, unsigned mode);

}  // namespace formlet
