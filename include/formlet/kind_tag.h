#pragma once

#include <cstddef>
#include <cstdint>

#include "formlet/control.h"

namespace formlet {

// The toolkit's kinds, as Control::kindTag names them: each toolkit kind's constructor marks
// its controls with its own tag, which a kind derived from it keeps. The engine's faces are
// tables indexed by it (the page's in engine/render/kinds, the desktop's widgets), so a kind's
// code for a face is found without a walk of the class tree.
enum class KindTag : std::uint8_t {
    kNone,  // a kind of the host's own made from Control alone, or the engine's Formlet control
    kFrame,
    kGrid,
    kProgressBar,
    kWebBrowser,
    kTextBox,
    kLabel,
    kCommandButton,
    kMenu,
    kOptionButton,
    kImage,
    kComboBox,
    kCheckBox,
    kListBox,
    kTimer,
};

// How many tags there are, kNone included: the size of a table indexed by KindTag.
inline constexpr std::size_t kKindTagCount = static_cast<std::size_t>(KindTag::kTimer) + 1;

// A tag's position in a table indexed by KindTag.
constexpr std::size_t KindTagIndex(KindTag tag) { return static_cast<std::size_t>(tag); }

}  // namespace formlet
