// Applies arbitrary request data to a small form (a text box, three option buttons of one
// array, a combo box and a command button), as the router does with a query or a body.
// The first byte chooses whether the form has a session identifier. What must hold: the
// only failure is an Error, and data that does not carry the session identifier changes
// nothing in the form and raises no handler. Whether data carries the identifier, and what
// it decodes to, is judged by a small reference decoder written here, apart from the engine's.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interaction/posted_fields.h"
#include "engine/os/clock.h"
#include "engine/state/engine_state.h"
#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/error.h"
#include "formlet/form.h"
#include "formlet/option_button.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace formlet;
using fuzz::Check;

constexpr std::string_view kSession = "S1D";

int ReferenceHexValue(char c) {
    const std::string_view digits = "0123456789abcdef";
    const auto at = digits.find(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Every "%" followed by two hexadecimal digits stands for the byte they spell, once; every
// other byte, a "%" without two digits after it included, stands for itself.
std::string ReferenceDecode(std::string_view text) {
    std::string decoded;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '%' && text.size() - at >= 3 && ReferenceHexValue(text[at + 1]) >= 0 &&
            ReferenceHexValue(text[at + 2]) >= 0) {
            decoded += static_cast<char>(ReferenceHexValue(text[at + 1]) * 16 +
                                         ReferenceHexValue(text[at + 2]));
            at += 3;
        } else {
            decoded += text[at++];
        }
    }
    return decoded;
}

// Fields are the "&"-separated pieces holding a "="; the first whose decoded name is "sid"
// decides, by its decoded value.
bool ReferenceCarriesSession(std::string_view data, std::string_view session) {
    std::size_t start = 0;
    while (start <= data.size()) {
        const std::size_t end = std::min(data.find('&', start), data.size());
        const std::string_view piece = data.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        if (equals != std::string_view::npos && ReferenceDecode(piece.substr(0, equals)) == "sid") {
            return ReferenceDecode(piece.substr(equals + 1)) == session;
        }
        start = end + 1;
    }
    return false;
}

struct SmallForm {
    SmallForm() {
        text = &form.Add<TextBox>("Text1", {100, 100, 2000, 300}).Text("start");
        for (int i = 0; i < 3; ++i) {
            options.push_back(
                &form.AddMember<OptionButton>("Option1", i, {100, 500.0 + 300 * i, 2000, 300})
                     .Caption(i == 0   ? "Red"
                              : i == 1 ? "Green"
                                       : "Blue"));
        }
        options[0]->Selected();
        combo = &form.Add<ComboBox>("Combo1", {100, 1500, 2000, 300});
        for (const char* item : {"Apples", "Pears", "Plums"}) combo->AddItem(item);
        form.Add<CommandButton>("Command1", {100, 2000, 1200, 400}).Caption("Go");
        form.On("Command1_Click", [this] { ++handlerCalls; });
        form.On("Option1_Click", [this](const Value&) { ++handlerCalls; });
        form.On("Combo1_dropdown", [this] { ++handlerCalls; });
    }

    // What a request may change: the text, the options, the combo's choice, and calls.
    std::string Snapshot() const {
        std::string snapshot = text->text();
        for (const OptionButton* option : options) snapshot += option->value() ? "|1" : "|0";
        snapshot += "|" + std::to_string(combo->listIndex()) + "|" + combo->text();
        snapshot += "|" + std::to_string(handlerCalls);
        return snapshot;
    }

    Form form{"Small"};
    TextBox* text = nullptr;
    std::vector<OptionButton*> options;
    ComboBox* combo = nullptr;
    int handlerCalls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const bool withSession = (bytes[0] & 1) == 0;
    std::string data(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    const std::string original = data;

    ManualClock clock;
    EngineState state(clock);
    if (withSession) state.settings.SessionID = std::string(kSession);
    SmallForm small;
    state.navigation.CurrentForm = &small.form;
    const std::string before = small.Snapshot();

    bool failed = false;
    try {
        ApplyPostedData(data, state);
    } catch (const Error&) {
        failed = true;  // the router answers 500
    }

    const bool carriesSession = !withSession || ReferenceCarriesSession(original, kSession);
    if (!carriesSession) {
        Check(!failed, "data without the session failed instead of being ignored");
        Check(small.Snapshot() == before, "data without the session changed the form");
    }
    if (!failed) {
        Check(data == ReferenceDecode(original), "the data handed on is not decoded once");
    }
    Check(state.navigation.CurrentForm == &small.form, "the current form changed");
    return 0;
}
