#include "engine/render/control_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "engine/base/number_text.h"
#include "engine/base/page_geometry.h"
#include "engine/base/text.h"
#include "engine/render/html_escape.h"

namespace formlet {
namespace {

constexpr int kLastRenderedBand = 100;
constexpr int kLastRenderedColumn = 100;
constexpr int kRenderedColumns = kLastRenderedColumn + 1;
// The page's controls start this far below the page's top.
constexpr double kPageTopPixels = 50;

constexpr std::string_view kEmptyCell = "<TD></TD>";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFlatButtonStyle =
    "border:0px solid #fff;border-bottom:1px solid blue;background:transparent;color:blue;"
    "cursor:pointer;";

// A run of empty cells is appended as one piece of this text.
const std::string& EmptyCells() {
    static const std::string cells = [] {
        std::string text;
        for (int i = 0; i < kRenderedColumns; ++i) text += kEmptyCell;
        return text;
    }();
    return cells;
}

void AppendEmptyCells(TextAppender& out, int count) {
    out.Append(std::string_view(EmptyCells())
                   .substr(0, static_cast<std::size_t>(count) * kEmptyCell.size()));
}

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

// A row's place in the layout table.
struct CellEntry {
    int band;
    int col;
    int row;
    auto operator<=>(const CellEntry&) const = default;
};

bool AllDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A descriptor's column or band as a cell coordinate; nullopt when the field's number is not
// a whole number within 0 to `last`, which no cell matches.
std::optional<int> CellCoordinate(std::string_view field, int last) {
    // The capture writes plain digits; anything else is read as the leading number it holds.
    if (!field.empty() && field.size() <= 3 && AllDigits(field)) {
        int value = 0;
        for (char digit : field) value = value * 10 + (digit - '0');
        if (value > last) return std::nullopt;
        return value;
    }
    const double value = LeadingNumber(field);
    if (!(value >= 0 && value <= last) || value != std::floor(value)) return std::nullopt;
    return static_cast<int>(value);
}

// Int() of a descriptor field's number. Plain decimal text of at most 15 significant digits,
// which is what the capture writes, converts to a double whose whole part is the text's whole
// part, so that part is read directly; any other text goes through LeadingNumber.
double WholePartOf(std::string_view field) {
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

void AppendNumber(TextAppender& out, double value) { AppendNumberText(out, value); }

// The text of a value as Value::ToText gives it, without copying a string value first.
void AppendValue(TextAppender& out, const Value& value) {
    if (const std::string* text = value.IfString()) {
        out.Append(*text);
    } else if (value.IsNumber()) {
        AppendNumberText(out, value.ToNumber());
    } else {
        out.Append(value.ToText());
    }
}

void AppendEscapedValue(TextAppender& out, const Value& value) {
    if (const std::string* text = value.IfString()) {
        AppendHtmlEscaped(out, *text);
    } else {
        AppendHtmlEscaped(out, value.ToText());
    }
}

// The rows of the table that lie within the rendered bands and columns, by cell: in band,
// column and row order. Indexed once per page instead of looking through every row for every
// cell. Returns how many entries were written.
std::size_t SortedCellEntries(const ControlTable& table,
                              std::array<CellEntry, kControlTableRows>& entries) {
    const double counted = LeadingNumber(table.CtlDesc[0]);
    const int count = static_cast<int>(std::clamp(counted, 0.0, double{kControlTableRows}));
    std::size_t entryCount = 0;
    for (int row = 1; row <= count; ++row) {
        // Only the column and band are needed here: the fields after the band stay uncut.
        const DescriptorFields fields(table.CtlDesc[static_cast<std::size_t>(row)], 3);
        const std::optional<int> col = CellCoordinate(fields[1], kLastRenderedColumn);
        const std::optional<int> band = CellCoordinate(fields[2], kLastRenderedBand);
        if (col && band) entries[entryCount++] = CellEntry{*band, *col, row};
    }
    std::sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(entryCount));
    return entryCount;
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

// Writes one row's control HTML; knows the pixel geometry of the row.
class RowWriter {
  public:
    RowWriter(TextAppender& out, const ControlTable& table, const Settings& settings,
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

    // The kind the capture classified the row's control as.
    TableKind Kind() const { return table_.CtlKind[r_]; }

    // " width='w'" for a text box or label of more than ten 40-twip units, else nothing.
    void AppendCellWidth() const {
        if (Kind() != TableKind::kTextBox && Kind() != TableKind::kLabel) return;
        const double w = std::floor(table_.CtlWidth[r_] / 40.0);
        if (w > 10) {
            out_.Append(" width='");
            AppendNumber(out_, w);
            out_.Append('\'');
        }
    }

    // Writes the control with the writer of its kind; returns true when the row is a grid.
    bool AppendControlHtml() {
        switch (Kind()) {
            case TableKind::kNone:
                break;
            case TableKind::kLabel:
                Label();
                break;
            case TableKind::kWebBrowser:
                WebBrowser();
                break;
            case TableKind::kGrid:
                Grid();
                return true;
            case TableKind::kProgressBar:
                ProgressBar();
                break;
            case TableKind::kImage:
                Image();
                break;
            case TableKind::kOptionButton:
                OptionButton();
                break;
            case TableKind::kMenu:
                Menu();
                break;
            case TableKind::kCommandButton:
                CommandButton();
                break;
            case TableKind::kTextBox:
                TextBox();
                break;
            case TableKind::kComboBox:
                ComboBox();
                break;
            case TableKind::kFrame:
                Frame();
                break;
        }
        return false;
    }

  private:
    const Value& Content() const { return table_.CtlContent[r_]; }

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

    // The link a menu or image raises its click with; it carries the session identifier so
    // that the click is accepted from this page only.
    void ClickLink(std::string_view query) {
        out_.Append(settings_.aspName);
        out_.Append(query);
        ClickFieldName();
        out_.Append("&sid=");
        out_.Append(settings_.SessionID);
    }

    void Label() {
        SpanOpen();
        out_.Append("<DIV style='font-size:");
        AppendNumber(out_, table_.CtlFontSize[r_].ToNumber() + 4);
        out_.Append("px'>");
        AppendValue(out_, Content());
        out_.Append("</DIV></SPAN>");
    }

    // The body's HTML as it is.
    void WebBrowser() {
        SpanOpen();
        AppendValue(out_, Content());
        out_.Append("</SPAN>");
    }

    // The grid's table as the capture made it.
    void Grid() {
        SpanOpen();
        AppendValue(out_, Content());
        out_.Append("</SPAN>\r\n");
    }

    // A frame holding the bar's progress page.
    void ProgressBar() {
        SpanOpen();
        out_.Append("<IFRAME NAME='Frame1' FrameBorder=0 SRC='PB");
        out_.Append(fields_[3]);
        out_.Append(".html'></IFRAME></SPAN>\r\n");
    }

    void Image() {
        SpanOpen();
        out_.Append("<a href='");
        ClickLink("?IMAGECLICK=");
        out_.Append("'><IMG SRC='");
        out_.Append(fields_[3]);
        out_.Append(".bmp' tabindex='");
        AppendValue(out_, table_.CtlTabIndex[r_]);
        out_.Append("' name='");
        ClickFieldName();
        out_.Append("' id='");
        ClickFieldName();
        out_.Append("' width='");
        out_.Append(fields_[5]);
        out_.Append("' height='");
        out_.Append(fields_[6]);
        out_.Append("'></a></SPAN>");
    }

    void OptionButton() {
        SpanOpen();
        out_.Append("<input type='radio' ");
        if (EqualsIgnoreCase(fields_[4], "TRUE")) out_.Append("CHECKED");
        out_.Append(" name='");
        FieldName(".option");
        out_.Append("' id='");
        FieldName(".option");
        out_.Append("' value='");
        AppendEscapedValue(out_, Content());
        out_.Append("'>");
        AppendValue(out_, Content());
        out_.Append("</SPAN>");
    }

    void Menu() {
        out_.Append("</TD><TR><TD>");
        SpanOpen();
        out_.Append("<A id='");
        ClickFieldName();
        out_.Append("' name='");
        ClickFieldName();
        out_.Append("' href='");
        ClickLink("?MENU=");
        out_.Append("'>");
        AppendValue(out_, Content());
        out_.Append("</A></SPAN></TD></TR><TD>");
    }

    void CommandButton() {
        SpanOpen();
        out_.Append("<INPUT type='SUBMIT' style='width=");
        AppendNumber(out_, widthPx_);
        out_.Append("px;");
        // A flat button (appearance 0, or none recorded) is drawn like a link.
        const Value& appearance = table_.CtlAppearance[r_];
        if (appearance.IsEmpty() || appearance.ToNumber() == 0) out_.Append(kFlatButtonStyle);
        out_.Append("' TABINDEX='");
        AppendValue(out_, table_.CtlTabIndex[r_]);
        out_.Append("' name='");
        ClickFieldName();
        out_.Append("' id='");
        ClickFieldName();
        out_.Append("' value = '");
        AppendEscapedValue(out_, Content());
        out_.Append("'>");
        out_.Append("</SPAN>");
    }

    void TextBox() {
        // Characters across and lines down, from the descriptor.
        const double size = WholePartOf(fields_[4]);
        const double lines = WholePartOf(fields_[5]);
        SpanOpen();
        if (lines <= 1) {
            out_.Append("<INPUT maxlength = '");
            AppendValue(out_, table_.CtlMaxLength[r_]);
            out_.Append("' size='");
            AppendNumber(out_, size);
            out_.Append("' TABINDEX='");
            AppendValue(out_, table_.CtlTabIndex[r_]);
            out_.Append("' name='");
            FieldName(".text");
            out_.Append("' id='");
            FieldName(".text");
            out_.Append("' value='");
            AppendEscapedValue(out_, Content());
            out_.Append("'>");
        } else {
            out_.Append("<TEXTAREA ROWS='");
            AppendNumber(out_, lines);
            out_.Append("' COLS='");
            AppendNumber(out_, size);
            out_.Append("' maxlength = '");
            AppendValue(out_, table_.CtlMaxLength[r_]);
            out_.Append("' TABINDEX='");
            AppendValue(out_, table_.CtlTabIndex[r_]);
            out_.Append("' name='");
            FieldName(".text");
            out_.Append("' id='");
            FieldName(".text");
            out_.Append("'>");
            AppendEscapedValue(out_, Content());
            out_.Append("</TEXTAREA>");
        }
        out_.Append("</SPAN>\r\n");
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

    // A text field, a FIND button and the list, side by side on the control's top line.
    void ComboBox() {
        const double half = widthPx_ / 2;
        LineSpanOpen(leftPx_, half);
        out_.Append("<INPUT maxlength = '' tabindex='");
        AppendValue(out_, table_.CtlTabIndex[r_]);
        out_.Append("' name='");
        FieldName(".text");
        out_.Append("' id='");
        FieldName(".text");
        out_.Append("' value='");
        AppendEscapedValue(out_, Content());
        out_.Append("'></SPAN>\r\n");

        LineSpanOpen(leftPx_ + half, 100);
        out_.Append("<INPUT type='SUBMIT' name='");
        FieldName(".dropdown");
        out_.Append("' id='");
        FieldName(".dropdown");
        out_.Append("' value = 'FIND'></SPAN>");

        LineSpanOpen(leftPx_ + half + 100, widthPx_);
        out_.Append("<select name='");
        FieldName(".combotext");
        out_.Append("' id='");
        FieldName(".combotext");
        out_.Append("' onchange='");
        out_.Append(formName_);
        out_.Append(".submit()'></SPAN>\r\n");

        // Every "|"-terminated item is an option; the text after the last "|" is not.
        std::string_view items = table_.CtlListItems[r_];
        for (std::size_t bar = items.find('|'); bar != std::string_view::npos;
             bar = items.find('|')) {
            const std::string_view item = items.substr(0, bar);
            out_.Append("<option value='");
            AppendHtmlEscaped(out_, item);
            out_.Append("'>");
            out_.Append(item);
            out_.Append(kCrLf);
            items.remove_prefix(bar + 1);
        }
        out_.Append("</select>\r\n");
    }

    // One frame box: the caption band or the body below it.
    void FrameBox(double top, double height) {
        const std::string& color = table_.CtlBackColor[r_];
        out_.Append(
            "<DIV ID='divname' STYLE='border-width:1px; border-style:solid; position:absolute; "
            "left:");
        AppendNumber(out_, leftPx_);
        out_.Append("px; top:");
        AppendNumber(out_, top);
        out_.Append("px; width:");
        AppendNumber(out_, widthPx_);
        out_.Append("px; height:");
        AppendNumber(out_, height);
        out_.Append("px; clip:rect(0px,");
        AppendNumber(out_, widthPx_);
        out_.Append("px,");
        AppendNumber(out_, height);
        out_.Append("px,0px); background-color:");
        out_.Append(color);
        out_.Append("; visibility:visible; layer-background-color:");
        out_.Append(color);
        out_.Append(";'></DIV>");
    }

    void Frame() {
        FrameBox(topPx_, kFrameCaptionPixels);
        FrameBox(topPx_ + kFrameCaptionPixels, heightPx_);
        SpanOpen();
        out_.Append("<DIV style='font-size:12px'>&nbsp;");
        AppendValue(out_, Content());
        out_.Append("</DIV></SPAN>");
    }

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

}  // namespace

std::string_view ElementOrEmpty(std::span<const std::string_view> list, std::size_t index) {
    return index < list.size() ? list[index] : std::string_view();
}

std::size_t EstimatedRowsSize(const ControlTable& table) {
    const std::size_t usedBands = static_cast<std::size_t>(
        std::count(table.BandUsed.begin(), table.BandUsed.begin() + kLastRenderedBand + 1, true));
    const auto rows = static_cast<std::size_t>(std::max<int>(table.ControlCount, 0));
    return (kLastRenderedBand + 1) * 11 + usedBands * kRenderedColumns * kEmptyCell.size() +
           rows * 640;
}

bool AppendControlRows(std::string& out, const ControlTable& table, const Settings& settings,
                       std::string_view formName) {
    TextAppender appender(out, EstimatedRowsSize(table));
    return AppendControlRows(appender, table, settings, formName);
}

std::vector<PlacedControl> PlacedControls(const ControlTable& table) {
    std::array<CellEntry, kControlTableRows> entries;
    const std::size_t entryCount = SortedCellEntries(table, entries);
    std::vector<PlacedControl> placed;
    for (std::size_t next = 0; next < entryCount; ++next) {
        const CellEntry& entry = entries[next];
        if (!table.BandUsed[static_cast<std::size_t>(entry.band)]) continue;
        const auto r = static_cast<std::size_t>(entry.row);
        const DescriptorFields fields(table.CtlDesc[r]);
        PlacedControl control;
        control.kind = table.CtlKind[r];
        control.typeName = fields[0];
        control.name = fields[3];
        control.index = table.CtlArrayIndex[r];
        std::string style;
        TextAppender out(style);
        const RowGeometry geometry(table, r);
        out.Append("position:absolute;top:");
        AppendNumber(out, geometry.topPx);
        out.Append("px;left:");
        AppendNumber(out, geometry.leftPx);
        out.Append("px;width:");
        if (control.kind == TableKind::kComboBox) {
            AppendNumber(out, geometry.widthPx / 2);
            out.Append("px");
        } else {
            AppendNumber(out, geometry.widthPx);
            out.Append("px;height:");
            AppendNumber(out, geometry.heightPx);
        }
        out.Finish();
        control.spanStyle = std::move(style);
        placed.push_back(std::move(control));
    }
    return placed;
}

bool AppendControlRows(TextAppender& out, const ControlTable& table, const Settings& settings,
                       std::string_view formName) {
    std::array<CellEntry, kControlTableRows> entries;
    const std::size_t entryCount = SortedCellEntries(table, entries);

    bool gridRendered = false;
    std::size_t next = 0;
    for (int band = 0; band <= kLastRenderedBand; ++band) {
        out.Append("<TR>");
        // Rows in bands that are not marked used are not shown.
        while (next < entryCount && entries[next].band < band) ++next;
        if (table.BandUsed[static_cast<std::size_t>(band)]) {
            int col = 0;
            while (next < entryCount && entries[next].band == band) {
                const int cellCol = entries[next].col;
                AppendEmptyCells(out, cellCol - col);
                // The cell's width attribute comes from its first row.
                bool first = true;
                for (; next < entryCount && entries[next].band == band &&
                       entries[next].col == cellCol;
                     ++next) {
                    RowWriter writer(out, table, settings, formName, entries[next].row);
                    if (first) {
                        out.Append("<TD");
                        writer.AppendCellWidth();
                        out.Append('>');
                        first = false;
                    }
                    if (writer.AppendControlHtml()) gridRendered = true;
                }
                out.Append("</TD>");
                col = cellCol + 1;
            }
            AppendEmptyCells(out, kRenderedColumns - col);
        }
        out.Append("</TR>\r\n");
    }
    return gridRendered;
}

RenderedRows RenderControlRows(const ControlTable& table, const Settings& settings,
                               std::string_view formName) {
    RenderedRows rendered;
    rendered.GridRendered = AppendControlRows(rendered.rows, table, settings, formName);
    return rendered;
}

}  // namespace formlet
