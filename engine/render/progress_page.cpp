/*
 * Reads the bar's name, Value and Max, each through a guard that swallows host failures. It builds
 * the page text, writes it with a CR LF added, and returns it without that line end.
 */
#include "engine/render/progress_page.h"

#include <algorithm>
#include <cmath>

#include "engine/base/failure.h"
#include "engine/os/files.h"
#include "formlet/object.h"

namespace formlet {
namespace {

// Each cell stands for 4 per cent, which is why the fill is measured in quarters of the per cent
// done.
constexpr int kBarCells = 25;

}  // namespace

std::string WebPB(const Settings& settings, const Value& progBar, std::int16_t refreshInterval,
                  bool pbVisible) {
    const Object* bar = progBar.ToObject();
    std::string name;
    IgnoringHostFailure([&] {
        if (bar != nullptr) name = bar->Get("name").ToText();
    });
    const std::string path = PageDirectoryFile(settings, "PB" + name + ".html");

    std::string text = "<HTML><HEAD><META HTTP-EQUIV='refresh' CONTENT='";
    text += std::to_string(refreshInterval);
    text += "'>\r\n</HEAD>\r\n";
    if (pbVisible) {
        text +=
            "<table width='60%' align='left' border='1' cellpadding='0' cellspacing='2'><TR>\r\n";
        // A quarter of the per cent done; 0 when the bar cannot be read or Max is 0.
        double quarter = 0;
        IgnoringHostFailure([&] {
            if (bar == nullptr) return;
            const double value = bar->Get("Value").ToNumber();
            const double max = bar->Get("Max").ToNumber();
            if (max == 0) return;
            const double percent = value / max * 100;
            if (std::isfinite(percent)) quarter = percent / 4;
        });
        for (int cell = 1; cell <= kBarCells; ++cell) {
            text += "<td width='10%' bgcolor='";
            // A cell is filled while quarter + 1 reaches its number. Value 50 of Max 100 gives 50
            // per cent and quarter 12.5, which fills cells 1 to 13. Quarter 0 still fills cell 1.
            text += quarter + 1 >= cell ? "#000080" : "#FFFFFF";
            text += "'>&nbsp;</td>";
        }
        text += "</tr></table>";
    }
    text += "</html>";
    // Every apostrophe in the finished markup becomes a double quote, before the line end is
    // added.
    std::replace(text.begin(), text.end(), '\'', '"');

    text += "\r\n";
    IgnoringFailure([&] { OverwriteFileInPlace(path, text, PageFileMode(settings)); });
    // Drops the CR LF added for the file, so the caller gets the page without it.
    text.resize(text.size() - 2);
    return text;
}

}  // namespace formlet
