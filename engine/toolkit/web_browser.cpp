/*
 * Exposes a WebBrowser to scripts as a small object tree. The browser's "document" member yields
 * its Document, whose "body" yields the Body, whose "InnerHTML" is read through html and written
 * through SetHtml.
 */
#include "formlet/web_browser.h"

#include "formlet/kind_tag.h"

namespace formlet {

WebBrowser::WebBrowser(std::string name, Rect rect)
    : ControlKind(std::move(name), rect, KindTag::kWebBrowser), document_(body_) {}

const MemberTable& WebBrowser::Body::Members() const {
    static const MemberTable table =
        MemberTableOf<Body>().Get("InnerHTML", &Body::html).Set("InnerHTML", &Body::SetHtml);
    return table;
}

const MemberTable& WebBrowser::Document::Members() const {
    static const MemberTable table =
        MemberTableOf<Document>().Get("body", [](const Document& d) { return Value(d.body_); });
    return table;
}

const MemberTable& WebBrowser::Members() const {
    static const MemberTable table =
        MemberTableOf<WebBrowser>(BaseMembers(kFeatures)).Get("document", [](const WebBrowser& w) {
            // The getter receives a const browser, so the const is cast away to hand out a Value
            // referring to the document.
            return Value(const_cast<Document&>(w.document_));
        });
    return table;
}

}  // namespace formlet
