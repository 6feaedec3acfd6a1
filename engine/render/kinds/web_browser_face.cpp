/*
 * Gives the web browser kind its web face, whose content is the HTML of the shown document's body.
 * A browser of exactly the toolkit's type gives it through innerHtml. Any other control with the
 * WEBBROWSER type name is read by name, through document, body and InnerHTML in turn. The row is
 * the shared corner-cell row with that HTML as its content.
 */
#include "engine/base/failure.h"
#include "engine/render/kinds/field_reading.h"
#include "engine/render/kinds/kind_face.h"
#include "engine/render/row_html.h"
#include "engine/render/table_row.h"
#include "formlet/web_browser.h"

namespace formlet {
namespace {

void ReadOwnFields(const WebBrowser& browser, ControlReading& reading) {
    reading.text = browser.innerHtml();
}

// document.body.InnerHTML, read like a shared property: a failure leaves the text empty.
void ReadBodyByName(const Control& control, ControlReading& reading) {
    IgnoringHostFailure([&] {
        // Each name list is built once, on first use, and resolved against each object it is
        // given.
        static const PropertyNames browserProperties{"document"};
        static const PropertyNames documentProperties{"body"};
        static const PropertyNames bodyProperties{"InnerHTML"};
        const auto objectOf = [](const Object& object, const PropertyNames& names) {
            // Index 0 is the list's only name; a missing member or one without a getter yields
            // nullptr, which ends the walk.
            const Member* member = names.Resolve(object)[0];
            return member != nullptr && member->get ? member->get(object, {}).ToObject() : nullptr;
        };
        const Object* document = objectOf(control, browserProperties);
        const Object* body = document ? objectOf(*document, documentProperties) : nullptr;
        // A browser without a document, or a document without a body, returns with the text as it
        // was.
        if (body == nullptr) return;
        const Member* html = bodyProperties.Resolve(*body)[0];
        if (html == nullptr || !html->get) return;
        Value value = html->get(*body, {});
        // A string value is moved out without a copy; any other value is converted through ToText.
        reading.text = value.IsString() ? std::move(value).TakeString() : value.ToText();
    });
}

// The document body's HTML as the content.
void WriteOwnColumns(TableRow& row, ControlReading& reading) {
    row.Content(Value(std::move(reading.text)));
}

// The body's HTML as it is.
void Render(RowHtml& html) {
    html.SpanOpen();
    // Appended unescaped, so the body's markup takes effect in the page.
    AppendValue(html.out(), html.Content());
    html.out().Append("</SPAN>");
}

}  // namespace

constinit const KindFace kWebBrowserFace{
    .tag = KindTag::kWebBrowser,
    .type = "WEBBROWSER",
    .recorded = kRecordsPlace | kRecordsTabIndex,
    .readFields = ReadFieldsOf<WebBrowser, ReadOwnFields>,
    .readMoreByName = ReadBodyByName,
    .finishReading = nullptr,
    .appendRow = AppendCornerCellRow<kWebBrowserFace, WriteOwnColumns>,
    .render = Render,
};

}  // namespace formlet
