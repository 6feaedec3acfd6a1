#pragma once

#include "engine/platform/control.h"

namespace formlet {

class ProgressBar : public ControlKind<ProgressBar> {
  public:
    using ControlKind::ControlKind;
    double value() const { return value_; }
    double max() const { return max_; }
    void SetValue(double value) { value_ = value; }
    void SetMax(double max) { max_ = max; }
    std::string TypeName() const override { return "ProgressBar"; }

  protected:
    const MemberTable& Members() const override;

  private:
    double value_ = 0;
    double min_ = 0;
    double max_ = 100;
};

}  // namespace formlet
