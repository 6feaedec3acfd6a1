#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/form_window.h"
#include "engine/os/desktop_face.h"

typedef struct _XDisplay Display;

namespace formlet {

// The desktop face drawn with FLTK on an X display. FLTK reads the display only when the
// engine's loop finds the connection readable (HandleEvents); it never waits on its own, except
// inside the modal message box.
class FltkFace final : public DesktopFace {
  public:
    FltkFace(Display* display, DesktopUser& user);
    ~FltkFace() override;

    int ConnectionDescriptor() const override;
    void HandleEvents() override;
    bool EventsQueued() const override;
    void Synchronize() override;
    void ShowMessage(const std::string& text, const std::string& title) override;

  private:
    void ShowForm(Form& form);

    Display* display_;
    DesktopUser& user_;
    std::vector<std::unique_ptr<FormWindow>> windows_;
};

}  // namespace formlet
