#include "formlet/form.h"

#include <algorithm>

#include "engine/base/text.h"

namespace formlet {

namespace {

// The forms of the process (see Form::Existing). Forms belong to the host's one thread, as
// every part of the toolkit does.
std::vector<Form*>& ExistingForms() {
    static std::vector<Form*> forms;
    return forms;
}

std::uint64_t NextFormSerial() {
    static std::uint64_t serial = 0;
    return ++serial;
}

// Whether `handler` is "<control name>_<event>" for one of the control's events, in any case.
bool IsEventOf(const Control& control, std::string_view handler) {
    const std::string_view name = control.name();
    if (handler.size() <= name.size() + 1 || handler[name.size()] != '_') return false;
    if (!EqualsIgnoreCase(handler.substr(0, name.size()), name)) return false;
    const std::string_view event = handler.substr(name.size() + 1);
    for (const std::string_view raised : control.Events()) {
        if (EqualsIgnoreCase(event, raised)) return true;
    }
    return false;
}

// A click of a control array member passes the member's index: a handler without one, wired
// by name, would fail only when clicked. Refused as the typed OnClick refuses it.
void RefuseUnindexedClickOfArrayMember(const std::vector<Control*>& controls,
                                       std::string_view handler) {
    for (const Control* control : controls) {
        if (!control->index() || !IsEventOf(*control, handler)) continue;
        const std::string_view event = handler.substr(control->name().size() + 1);
        if (!EqualsIgnoreCase(event, "Click")) continue;
        throw HostError(control->ObjectName() + " is a member of a control array: its " +
                        control->name() + "_Click handler takes the member's index");
    }
}

}  // namespace

// A form made or destroyed is an edit too: a new form may take the address of one destroyed.
Form::Form(std::string name, std::string caption)
    : name_(std::move(name)), caption_(std::move(caption)), serial_(NextFormSerial()) {
    ExistingForms().push_back(this);
    NoteEdit();
}

Form::~Form() {
    // References to the form read empty from here on, while its controls are destroyed too.
    lifetime_.reset();
    std::erase(ExistingForms(), this);
    NoteEdit();
}

const std::vector<Form*>& Form::Existing() { return ExistingForms(); }

Form* Form::FindExisting(std::uint64_t serial) {
    for (Form* form : ExistingForms()) {
        if (form->serial() == serial) return form;
    }
    return nullptr;
}

void Form::Adopt(std::unique_ptr<Control> control, std::optional<int> index) {
    // A name (in any case) belongs to one control, or to the members of one control array with
    // an index each: a second holder could never be found by name, nor its posted values told
    // apart on a page.
    for (const Control* existing : order_) {
        if (!EqualsIgnoreCase(existing->name(), control->name())) continue;
        if (index && existing->index() && existing->index() != index) continue;
        std::string message = ObjectName() + ": cannot add control \"" + control->name();
        if (index) message.append("(").append(std::to_string(*index)).append(")");
        message += "\": the form already has " + existing->ObjectName();
        if (index && !existing->index()) message += ", which is not a control array";
        if (!index && existing->index()) message += ", a member of a control array";
        throw HostError(message);
    }
    control->form_ = this;
    control->index_ = index;
    order_.push_back(control.get());
    owned_.push_back(std::move(control));
    NoteEdit();
}

Control* Form::FindControl(std::string_view name, std::optional<int> index) const {
    for (Control* control : order_) {
        if (!EqualsIgnoreCase(control->name(), name)) continue;
        if (index && control->index() != index) continue;
        return control;
    }
    return nullptr;
}

Form& Form::On(std::string_view name, Handler handler) {
    RefuseUnindexedClickOfArrayMember(order_, name);
    handlers_[UpperCase(name)] = HandlerEntry{std::string(name), std::move(handler), {}};
    return *this;
}

Form& Form::On(std::string_view name, HandlerWithArgument handler) {
    handlers_[UpperCase(name)] = HandlerEntry{std::string(name), {}, std::move(handler)};
    return *this;
}

Form& Form::Method(std::string_view name, Handler handler) {
    handlers_[UpperCase(name)] = HandlerEntry{std::string(name), std::move(handler), {}, true};
    return *this;
}

Form& Form::OnMsgBoxReply(std::function<void(int answer)> handler) {
    return On("MsgBoxReply",
              HandlerWithArgument([handler = std::move(handler)](const Value& answer) {
                  handler(answer.ToInt());
              }));
}

Form& Form::OnASPRequest(std::function<void(const std::string& data)> handler) {
    return On("ASPRequest", HandlerWithArgument([handler = std::move(handler)](const Value& data) {
                  handler(data.ToText());
              }));
}

std::span<const std::string_view> Form::FormEvents() {
    static constexpr std::string_view kEvents[] = {"Form_Load",   "Form_Unload", "Form_Activate",
                                                   "QueryUnload", "MsgBoxReply", "ASPRequest"};
    return kEvents;
}

std::vector<std::string> Form::UnmatchedHandlers() const {
    std::vector<std::string> unmatched;
    for (const auto& [key, entry] : handlers_) {
        if (entry.calledByNameOnly) continue;
        const std::string_view name = entry.name;
        bool matched = false;
        for (const std::string_view event : FormEvents()) matched |= EqualsIgnoreCase(name, event);
        for (const Control* control : order_) matched = matched || IsEventOf(*control, name);
        if (!matched) unmatched.push_back(entry.name);
    }
    std::sort(unmatched.begin(), unmatched.end());
    return unmatched;
}

bool Form::HasHandler(std::string_view name) const { return handlers_.count(UpperCase(name)) != 0; }

bool Form::HasDynamicMethod(std::string_view name) const { return HasHandler(name); }

bool Form::TryCallDynamic(std::string_view name, std::span<const Value> args, Value&) {
    const auto found = handlers_.find(UpperCase(name));
    if (found == handlers_.end()) return false;
    // Copy the handler: it may replace itself or unload the form while it runs.
    const HandlerEntry entry = found->second;
    if (entry.withArgument) {
        entry.withArgument(args.empty() ? Value() : args[0]);
    } else {
        if (!args.empty()) {
            throw HostError(ObjectName() + ": " + std::string(name) + " takes no argument");
        }
        entry.plain();
    }
    return true;
}

void Form::EnsureLoaded() {
    if (loaded_) return;
    loaded_ = true;
    if (HasHandler("Form_Load")) Call("Form_Load");
}

void Form::Show() {
    ++showCount_;
    NoteEdit();
    SetVisible(true);
}

void Form::SetVisible(bool visible) {
    EnsureLoaded();
    if (visible_ == visible) return;
    visible_ = visible;
    NoteEdit();
}

void Form::Unload() {
    if (!loaded_) return;
    if (HasHandler("Form_Unload")) Call("Form_Unload");
    for (Control* control : order_) control->Unloading();
    NoteEdit();  // a control may let go of what it showed
    loaded_ = false;
    visible_ = false;
    const auto listeners = unloadListeners_;
    for (const auto& listener : listeners) listener();
}

const MemberTable& Form::Members() const {
    static const MemberTable table = MemberTableOf<Form>()
                                         .Get("Name", [](const Form& f) { return Value(f.name_); })
                                         .Get("Caption", &Form::caption)
                                         .Set("Caption", &Form::SetCaption)
                                         .Get("Visible", &Form::visible)
                                         .Set("Visible", &Form::SetVisible)
                                         .Method("Show",
                                                 [](Form& f, std::span<const Value>) {
                                                     f.Show();
                                                     return Value();
                                                 })
                                         .Method("Hide", [](Form& f, std::span<const Value>) {
                                             f.SetVisible(false);
                                             return Value();
                                         });
    return table;
}

}  // namespace formlet
