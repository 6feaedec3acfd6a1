#pragma once

#include "formlet/control.h"
#include "formlet/export.h"

namespace formlet {

// A progress bar. The page shows it as a frame holding its progress page, which
// Formlet::WebPB writes and which reloads itself while a handler works.
class FORMLET_EXPORT ProgressBar : public ControlKind<ProgressBar> {
  public:
    // The shared members (ControlFeature) the kind offers.
    static constexpr unsigned kFeatures = kHasPosition | kHasTabIndex | kHasAppearance;
    ProgressBar(std::string name, Rect rect);
    // The progress so far, out of max() (100 unless set).
    double value() const { return value_; }
    double max() const { return max_; }
    void SetValue(double value) {
        value_ = value;
        NoteEdit();
    }
    void SetMax(double max) {
        max_ = max;
        NoteEdit();
    }
    // The value of an empty bar (0 unless set); the page does not show it.
    double min() const { return min_; }
    void SetMin(double min) {
        min_ = min;
        NoteEdit();
    }
    std::string TypeName() const override { return "ProgressBar"; }

  protected:
    const MemberTable& Members() const override;

  private:
    double value_ = 0;
    double min_ = 0;
    double max_ = 100;
};

}  // namespace formlet
