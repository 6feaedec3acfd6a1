#include "formlet/progress_bar.h"

namespace formlet {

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
