#include "engine/server/utilities.h"

#include <algorithm>
#include <chrono>

#include "engine/base/failure.h"
#include "engine/base/number_text.h"
#include "engine/base/text.h"
#include "engine/os/desktop.h"
#include "engine/os/files.h"
#include "engine/os/random_source.h"
#include "engine/server/desktop_link.h"
#include "engine/server/engine.h"

namespace formlet {

double ShellExecB(const Value& ProgPath, const Value& ExecType) {
    const int windowMode = static_cast<int>(RoundHalfEven(LeadingNumber(ExecType.ToText())));
    return StartProgram(ProgPath.ToText(), windowMode);
}

void pause(Engine& engine, const Value& insecs) {
    double seconds = 0;
    IgnoringFailure([&] { seconds = insecs.ToNumber(); });
    if (!(seconds > 0)) return;
    // The loop's monotonic clock: the wait neither stretches nor shrinks when the wall clock
    // jumps or passes midnight, and a test that holds the clock moves it by hand.
    EventLoop& loop = engine.loop();
    const auto end = loop.Now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(seconds));
    for (;;) {
        const auto left = end - loop.Now();
        if (left <= std::chrono::steady_clock::duration::zero()) return;
        // Rounded up: waking a fraction early would find the wait not over and turn again.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(left);
        loop.Turn(std::min(wait, std::chrono::milliseconds(1000)));
    }
}

namespace {

struct ConfigLine {
    std::string key;
    std::string value;
};

// A line takes part only when it holds exactly one "=".
std::optional<ConfigLine> ParseConfigLine(std::string_view line) {
    const auto pieces = SplitView(line, "=");
    if (pieces.size() != 2) return std::nullopt;
    return ConfigLine{TrimmedCopy(pieces[0]), TrimmedCopy(pieces[1])};
}

}  // namespace

Value ReadVal(Engine& engine, const std::string& KeyName) {
    const std::string path = engine.ConfigDirectory + "/config.txt";
    if (const auto contents = ReadWholeFile(path)) {
        for (std::string_view line : SplitView(*contents, "\n")) {
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const auto entry = ParseConfigLine(line);
            if (entry && EqualsIgnoreCase(entry->key, KeyName)) return Value(entry->value);
        }
    }
    const std::string message = "Cannot locate Key " + KeyName;
    // The desktop face's box where the forms are on the desktop; otherwise the platform's. Either
    // waits turning the loop, so the server answers meanwhile, and closes itself unanswered.
    const double seconds = engine.state().settings.ReadValBoxSeconds;
    DesktopLink* desktop = engine.desktop();
    if (desktop == nullptr || !desktop->ShowMessage(message, "Formlet", seconds)) {
        ShowMessageBox(message, "Formlet", seconds,
                       [&] { engine.loop().Turn(std::chrono::milliseconds(100)); });
    }
    return Value();
}

}  // namespace formlet
