#pragma once

#include <string>

#include "formlet/control.h"
#include "formlet/export.h"

namespace formlet {

// An embedded browser; its document body's HTML is reached as
// "document", then "body", then "InnerHTML".
class FORMLET_EXPORT WebBrowser : public ControlKind<WebBrowser> {
  public:
    // The shared members (ControlFeature) the kind offers.
    static constexpr unsigned kFeatures = kHasPosition | kHasTabIndex;
    // An empty document; `rect` in twips.
    WebBrowser(std::string name, Rect rect);
    // The HTML of the document's body, written into the page as it is.
    const std::string& innerHtml() const { return body_.html(); }
    WebBrowser& InnerHtml(std::string html) {
        SetInnerHtml(std::move(html));
        return Self();
    }
    void SetInnerHtml(std::string html) { body_.SetHtml(std::move(html)); }
    std::string TypeName() const override { return "WebBrowser"; }

  protected:
    const MemberTable& Members() const override;

  private:
    class Body : public Object {
      public:
        const std::string& html() const { return html_; }
        void SetHtml(std::string html) {
            html_ = std::move(html);
            NoteEdit();
        }
        std::string TypeName() const override { return "HTMLBody"; }
        std::string ObjectName() const override { return "document body"; }

      protected:
        const MemberTable& Members() const override;

      private:
        std::string html_;
    };
    class Document : public Object {
      public:
        explicit Document(Body& body) : body_(body) {}
        std::string TypeName() const override { return "HTMLDocument"; }
        std::string ObjectName() const override { return "document"; }

      protected:
        const MemberTable& Members() const override;

      private:
        Body& body_;
    };

    Body body_;
    Document document_;
};

}  // namespace formlet
