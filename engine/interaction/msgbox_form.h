#pragma once

#include "engine/state/engine_state.h"
#include "formlet/form.h"
#include "formlet/value.h"

namespace formlet {

// The library's own form that stands in for a desktop message box: a frame holding the
// message label and the buttons "Abort", "Retry" and "Ignore". A click on a button calls
// "MsgBoxReply" on the previous form (the one that asked) with 0, 1 or 2; the box stays
// current until the host redirects elsewhere. The engine keeps one for its whole life.
class MsgBoxForm : public Form {
  public:
    explicit MsgBoxForm(EngineState& state);

  private:
    void Reply(std::int16_t answer);

    EngineState& state_;
};

// Shows `msg1` (as text) in the message box and redirects to it, so that the next page is
// the box and the asking form becomes the previous form. Returns at once with an empty
// value; the answer arrives later through MsgBoxReply. `msgType` has no effect: the box
// always offers the same three buttons. Each step that fails is skipped.
Value WebMsgBox(EngineState& state, MsgBoxForm& box, const Value& msg1, const Value& msgType);

}  // namespace formlet
