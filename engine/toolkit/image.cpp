/*
 * An image control that holds a PictureObject; scripts reach it through the Picture property and
 * read its Width and Height. LoadPicture and SetPicture replace the held picture and return the
 * image, so calls can be chained. SavePicture takes a script value, checks that it holds a
 * PictureObject and writes that picture out as a bitmap. Without a mode it uses
 * kOwnerOnlyFileMode.
 */
#include "formlet/image.h"

#include "engine/os/files.h"
#include "formlet/error.h"
#include "formlet/kind_tag.h"

namespace formlet {

Image::Image(std::string name, Rect rect) : ClickableKind(std::move(name), rect, KindTag::kImage) {}

const MemberTable& PictureObject::Members() const {
    static const MemberTable table =
        MemberTableOf<PictureObject>()
            .Get("Width",
                 [](const PictureObject& p) {
                     // Width and Height are returned as 32-bit integers.
                     return Value(static_cast<std::int32_t>(p.picture_.width()));
                 })
            .Get("Height", [](const PictureObject& p) {
                return Value(static_cast<std::int32_t>(p.picture_.height()));
            });
    return table;
}

Image& Image::LoadPicture(const std::string& path) {
    picture_.SetPicture(Picture::Load(path));
    return *this;
}

Image& Image::SetPicture(Picture picture) {
    picture_.SetPicture(std::move(picture));
    return *this;
}

const MemberTable& Image::Members() const {
    static const MemberTable table =
        MemberTableOf<Image>(BaseMembers(kFeatures))
            // The picture object is part of the control and lives as long as it.
            .Get("Picture",
                 [](const Image& c) { return Value(const_cast<PictureObject&>(c.picture_)); })
            .Get("Stretch", &Image::stretch)
            .Set("Stretch", &Image::SetStretch);
    return table;
}

void SavePicture(const Value& picture, const std::string& path) {
    SavePicture(picture, path, kOwnerOnlyFileMode);
}

void SavePicture(const Value& picture, const std::string& path, unsigned mode) {
    // dynamic_cast gives null both when ToObject returns null and when the object is of another
    // kind, so one check turns both into HostError.
    const auto* holder = dynamic_cast<const PictureObject*>(picture.ToObject());
    if (holder == nullptr) throw HostError(picture.Describe() + " is not a picture");
    holder->picture().SaveAsBitmap(path, mode);
}

}  // namespace formlet
