#include "engine/render/kinds/kind_face.h"

#include <array>

#include "engine/base/text.h"

namespace formlet {
namespace {

// The faces by tag; kinds that pages do not show have none.
constexpr std::array<const KindFace*, kKindTagCount> kFaces = [] {
    std::array<const KindFace*, kKindTagCount> faces{};
    faces[KindTagIndex(KindTag::kFrame)] = &kFrameFace;
    faces[KindTagIndex(KindTag::kGrid)] = &kGridFace;
    faces[KindTagIndex(KindTag::kProgressBar)] = &kProgressBarFace;
    faces[KindTagIndex(KindTag::kWebBrowser)] = &kWebBrowserFace;
    faces[KindTagIndex(KindTag::kTextBox)] = &kTextBoxFace;
    faces[KindTagIndex(KindTag::kLabel)] = &kLabelFace;
    faces[KindTagIndex(KindTag::kCommandButton)] = &kCommandButtonFace;
    faces[KindTagIndex(KindTag::kMenu)] = &kMenuFace;
    faces[KindTagIndex(KindTag::kOptionButton)] = &kOptionButtonFace;
    faces[KindTagIndex(KindTag::kImage)] = &kImageFace;
    faces[KindTagIndex(KindTag::kComboBox)] = &kComboBoxFace;
    return faces;
}();

// The one kind with a face that a type name can be, told by its length and, where lengths are
// shared (FRAME, LABEL, IMAGE; MSHFLEXGRID, PROGRESSBAR), by its first letter in upper case;
// kNone for every other length.
KindTag CandidateTag(std::size_t length, char upperFirst) {
    switch (length) {
        case 4:
            return KindTag::kMenu;
        case 5:
            return upperFirst == 'F'   ? KindTag::kFrame
                   : upperFirst == 'L' ? KindTag::kLabel
                                       : KindTag::kImage;
        case 7:
            return KindTag::kTextBox;
        case 8:
            return KindTag::kComboBox;
        case 10:
            return KindTag::kWebBrowser;
        case 11:
            return upperFirst == 'M' ? KindTag::kGrid : KindTag::kProgressBar;
        case 12:
            return KindTag::kOptionButton;
        case 13:
            return KindTag::kCommandButton;
        default:
            return KindTag::kNone;
    }
}

// The face of a type name, compared exactly or in any case: the one candidate is compared
// whole.
const KindFace* FindFace(std::string_view type, bool anyCase) {
    if (type.empty()) return nullptr;
    const KindTag tag =
        CandidateTag(type.size(), static_cast<char>(static_cast<unsigned char>(type[0]) & ~0x20u));
    const KindFace* face = FaceOf(tag);
    if (face == nullptr) return nullptr;
    const bool same = anyCase ? EqualsIgnoreCase(type, face->type) : type == face->type;
    return same ? face : nullptr;
}

}  // namespace

const KindFace* FaceOf(KindTag tag) {
    const std::size_t index = KindTagIndex(tag);
    return index < kFaces.size() ? kFaces[index] : nullptr;
}

const KindFace* FaceOfTypeName(std::string_view typeName) { return FindFace(typeName, true); }

unsigned RecordedProperties(std::string_view type) {
    const KindFace* face = FindFace(type, false);
    return face ? face->recorded : 0;
}

std::string_view RecordedTypeName(std::string_view typeName) {
    const KindFace* face = FaceOfTypeName(typeName);
    return face ? face->type : std::string_view();
}

}  // namespace formlet
