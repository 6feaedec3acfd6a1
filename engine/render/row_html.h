#pragma once

#include <cmath>
#include <cstddef>
#include <string_view>

#include "engine/base/number_text.h"
#include "engine/base/page_geometry.h"
#include "engine/base/text.h"
#include "engine/base/text_appender.h"
#include "engine/render/control_table.h"
#include "engine/render/html_escape.h"
#include "engine/state/settings.h"

namespace formlet {

// The page's controls start this far below the page's top.
inline constexpr double kPageTopPixels = 50;

// A descriptor cut at "|". Descriptors have at most seven fields; an eighth slot keeps the
// rest of a longer one so that the fields the renderer reads are never shifted.
struct DescriptorFields {
    // Left uninitialised past `count`: a descriptor is cut for every row of every page.
    struct Piece {
        const char* data;
        std::size_t size;
    };
    Piece field[8];
    std::size_t count = 0;

    // Cuts at most `cuts` bars (descriptors are short: one pass over the bytes).
    explicit DescriptorFields(std::string_view desc, std::size_t cuts = 7) {
        const char* start = desc.data();
        const char* const end = start + desc.size();
        for (const char* at = start; at != end && count < cuts; ++at) {
            if (*at == '|') {
                field[count++] = Piece{start, static_cast<std::size_t>(at - start)};
                start = at + 1;
            }
        }
        field[count++] = Piece{start, static_cast<std::size_t>(end - start)};
    }
    std::string_view operator[](std::size_t index) const {
        return index < count ? std::string_view(field[index].data, field[index].size)
                             : std::string_view();
    }
};

// Whether every character of `text` is a decimal digit.
inline bool AllDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Int() of a descriptor field's number. Plain decimal text of at most 15 significant digits,
// which is what the capture writes, converts to a double whose whole part is the text's whole
// part, so that part is read directly; any other text goes through LeadingNumber.
inline double WholePartOf(std::string_view field) {
    std::size_t point = 0;
    while (point < field.size() && field[point] >= '0' && field[point] <= '9') ++point;
    // At most 15 digits, with or without a point among them.
    const bool plain =
        point > 0 && (point == field.size() ? point <= 15
                                            : field.size() <= 16 && field[point] == '.' &&
                                                  AllDigits(field.substr(point + 1)));
    if (!plain) return std::floor(LeadingNumber(field));
    double value = 0;
    for (std::size_t i = 0; i < point; ++i) value = value * 10 + (field[i] - '0');
    return value;
}

// A row's place on the page in pixels, its top shifted below the page's head.
struct RowGeometry {
    RowGeometry(const ControlTable& table, std::size_t r) {
        const PagePixels pixels =
            PagePixelsOf(table.CtlLeft[r], table.CtlTop[r], table.CtlWidth[r], table.CtlHeight[r]);
        topPx = pixels.top + kPageTopPixels;
        leftPx = pixels.left;
        widthPx = pixels.width;
        heightPx = pixels.height;
    }
    double topPx;
    double leftPx;
    double widthPx;
    double heightPx;
};

inline void AppendNumber(TextAppender& out, double value) { AppendNumberText(out, value); }

// The text of a value as Value::ToText gives it, without copying a string value first.
inline void AppendValue(TextAppender& out, const Value& value) {
    if (const std::string* text = value.IfString()) {
        out.Append(*text);
    } else if (value.IsNumber()) {
        AppendNumberText(out, value.ToNumber());
    } else {
        out.Append(value.ToText());
    }
}

inline void AppendEscapedValue(TextAppender& out, const Value& value) {
    if (const std::string* text = value.IfString()) {
        AppendHtmlEscaped(out, *text);
    } else {
        AppendHtmlEscaped(out, value.ToText());
    }
}

// One row of the control table as its kind's face writes its HTML (KindFace::render): the
// page being written, the row's columns and descriptor fields, its pixel geometry, and the
// pieces several kinds write (spans, field names, click links).
class RowHtml {
  public:
    RowHtml(TextAppender& out, const ControlTable& table, const Settings& settings,
            std::string_view formName, int row)
        : out_(out),
          table_(table),
          settings_(settings),
          formName_(formName),
          r_(static_cast<std::size_t>(row)),
          fields_(table.CtlDesc[r_]) {
        const RowGeometry geometry(table, r_);
        topPx_ = geometry.topPx;
        leftPx_ = geometry.leftPx;
        widthPx_ = geometry.widthPx;
        heightPx_ = geometry.heightPx;
    }

    TextAppender& out() { return out_; }
    std::string_view formName() const { return formName_; }

    // The descriptor's field `index` ("TYPE|col|band|name|..."), empty when it has none.
    std::string_view Field(std::size_t index) const { return fields_[index]; }
    // The row's columns.
    const Value& Content() const { return table_.CtlContent[r_]; }
    const Value& TabIndex() const { return table_.CtlTabIndex[r_]; }
    const Value& FontSize() const { return table_.CtlFontSize[r_]; }
    const Value& Appearance() const { return table_.CtlAppearance[r_]; }
    const Value& MaxLength() const { return table_.CtlMaxLength[r_]; }
    const std::string& BackColor() const { return table_.CtlBackColor[r_]; }
    const std::string& ListItems() const { return table_.CtlListItems[r_]; }
    std::int32_t WidthTwips() const { return table_.CtlWidth[r_]; }

    // The control's box on the page, in pixels.
    double topPx() const { return topPx_; }
    double leftPx() const { return leftPx_; }
    double widthPx() const { return widthPx_; }
    double heightPx() const { return heightPx_; }

    // "<SPAN STYLE='position:absolute;top:T px;left:L px;width:W px;height:H px'>", the
    // control's box.
    void SpanOpen() {
        out_.Append("<SPAN STYLE='position:absolute;top:");
        AppendNumber(out_, topPx_);
        out_.Append("px;left:");
        AppendNumber(out_, leftPx_);
        out_.Append("px;width:");
        AppendNumber(out_, widthPx_);
        out_.Append("px;height:");
        AppendNumber(out_, heightPx_);
        out_.Append("'>");
    }

    // "<SPAN STYLE='position:absolute;top:T px;left:L px;width:W px'>" without a height.
    void LineSpanOpen(double left, double width) {
        out_.Append("<SPAN STYLE='position:absolute;top:");
        AppendNumber(out_, topPx_);
        out_.Append("px;left:");
        AppendNumber(out_, left);
        out_.Append("px;width:");
        AppendNumber(out_, width);
        out_.Append("px'>");
    }

    // formName.TYPE.name followed by the field's kind. The part before the kind is the same for
    // every field of the row: written once, and copied from the page after that.
    void FieldName(std::string_view kind) {
        if (fieldNameLength_ == 0) {
            fieldNameStart_ = out_.Size();
            out_.Append(formName_);
            out_.Append('.');
            out_.Append(fields_[0]);
            out_.Append('.');
            out_.Append(fields_[3]);
            fieldNameLength_ = out_.Size() - fieldNameStart_;
        } else {
            out_.AppendEarlier(fieldNameStart_, fieldNameLength_);
        }
        out_.Append(kind);
    }

    // The field name of a click; a control array member's adds its index, so that the click
    // reaches the handler with the index of the member pressed.
    void ClickFieldName() {
        FieldName(".click");
        const std::string& index = table_.CtlArrayIndex[r_];
        if (!index.empty()) {
            out_.Append('.');
            out_.Append(index);
        }
    }

    // A field's name, then its id, which is the same: "<name>' id='<name>", written between
    // the quotes the field's tag opens and closes.
    void FieldNameAndId(std::string_view kind) {
        FieldName(kind);
        out_.Append("' id='");
        FieldName(kind);
    }
    // The same for the field of a click.
    void ClickFieldNameAndId() {
        ClickFieldName();
        out_.Append("' id='");
        ClickFieldName();
    }

    // The link a menu or image raises its click with; it carries the session identifier so
    // that the click is accepted from this page only.
    void ClickLink(std::string_view query) {
        out_.Append(settings_.aspName);
        out_.Append(query);
        ClickFieldName();
        out_.Append("&sid=");
        out_.Append(settings_.SessionID);
    }

  private:
    TextAppender& out_;
    const ControlTable& table_;
    const Settings& settings_;
    std::string_view formName_;
    std::size_t r_;
    DescriptorFields fields_;
    std::size_t fieldNameStart_ = 0;
    std::size_t fieldNameLength_ = 0;  // 0 until the row's first field name is written
    double topPx_;
    double leftPx_;
    double widthPx_;
    double heightPx_;
};

}  // namespace formlet
