#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/state/settings.h"
#include "formlet/form.h"

namespace formlet {

// The page text a workspace built last and everything it was built from, so that a build for
// a form in which nothing has changed since (see EditCount) writes the same text again instead
// of capturing and rendering the same controls once more. Only a page whose controls are all of
// the toolkit's own kinds is kept: a host kind may answer differently without an edit.
class BuiltPage {
  public:
    // What a page is built from besides its form's controls.
    struct Sources {
        const Form* form;
        std::uint64_t editCount;  // EditCount() before the capture
        std::string_view formName;
        const Settings& settings;  // its aspName and SessionID reach the page
        std::string_view header;   // the include texts
        std::string_view footer;
    };

    // Whether `text()` is the page these sources give.
    bool BuiltFrom(const Sources& sources) const;
    // Keeps `text()` as the page of these sources, with the image controls whose pictures a
    // build saves into the page directory.
    void Keep(const Sources& sources, std::vector<const Control*> images);
    // Keeps nothing: the next build captures and renders again.
    void Forget() { kept_ = false; }

    // The text built last; a build writes into it (cleared first).
    std::string& text() { return text_; }
    // The image controls of the page kept.
    const std::vector<const Control*>& images() const { return images_; }

  private:
    bool kept_ = false;
    const Form* form_ = nullptr;
    std::uint64_t editCount_ = 0;
    std::string formName_;
    std::string aspName_;
    std::string sessionId_;
    std::string header_;
    std::string footer_;
    std::vector<const Control*> images_;
    std::string text_;
};

}  // namespace formlet
