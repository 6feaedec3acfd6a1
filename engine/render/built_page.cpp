/*
 * Records what a built page came from and tells whether new sources match it, by comparing the
 * form pointer, its edit count and copies of the strings that reach the page.
 */
#include "engine/render/built_page.h"

namespace formlet {

bool BuiltPage::BuiltFrom(const Sources& sources) const {
    return kept_ && sources.form == form_ && sources.editCount == editCount_ &&
           sources.formName == formName_ && sources.settings.aspName == aspName_ &&
           sources.settings.SessionID == sessionId_ && sources.header == header_ &&
           sources.footer == footer_;
}

// The views are copied into owned strings because the sources may not outlive this call; the text
// is left as the build wrote it.
void BuiltPage::Keep(const Sources& sources, std::vector<const Control*> images) {
    form_ = sources.form;
    editCount_ = sources.editCount;
    formName_ = sources.formName;
    aspName_ = sources.settings.aspName;
    sessionId_ = sources.settings.SessionID;
    header_ = sources.header;
    footer_ = sources.footer;
    images_ = std::move(images);
    kept_ = true;
}

}  // namespace formlet
