#include "formlet/progress_bar.h"

namespace formlet {

const MemberTable& ProgressBar::Members() const {
    static const MemberTable table =
        MemberTableOf<ProgressBar>(BaseMembers(kFeatures))
            .Get("Value", [](const ProgressBar& c) { return Value(c.value_); })
            .Set("Value", [](ProgressBar& c, const Value& v) { c.value_ = v.ToNumber(); })
            .Get("Max", [](const ProgressBar& c) { return Value(c.max_); })
            .Set("Max", [](ProgressBar& c, const Value& v) { c.max_ = v.ToNumber(); })
            .Get("Min", [](const ProgressBar& c) { return Value(c.min_); })
            .Set("Min", [](ProgressBar& c, const Value& v) { c.min_ = v.ToNumber(); });
    return table;
}

}  // namespace formlet
