/*
 * Registers ProgressBar's scripting members, with its constructor tagging the control with its
 * kind. One member table is built on the first call and reused afterwards. It adds Value, Max and
 * Min, each read through an accessor and written through a setter, to the base members for
 * kFeatures.
 */
#include "formlet/progress_bar.h"

#include "formlet/kind_tag.h"

namespace formlet {

ProgressBar::ProgressBar(std::string name, Rect rect)
    : ControlKind(std::move(name), rect, KindTag::kProgressBar) {}

const MemberTable& ProgressBar::Members() const {
    static const MemberTable table = MemberTableOf<ProgressBar>(BaseMembers(kFeatures))
                                         .Get("Value", &ProgressBar::value)
                                         .Set("Value", &ProgressBar::SetValue)
                                         .Get("Max", &ProgressBar::max)
                                         .Set("Max", &ProgressBar::SetMax)
                                         .Get("Min", &ProgressBar::min)
                                         .Set("Min", &ProgressBar::SetMin);
    return table;
}

}  // namespace formlet
