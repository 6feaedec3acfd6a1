#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formlet/control.h"
#include "formlet/error.h"
#include "formlet/export.h"

namespace formlet {

// A form of the host program: its controls in order (a frame before the controls
// inside it, each member of a control array on its own) and its handlers by name.
// The host owns its forms; the engine only points at them.
class FORMLET_EXPORT Form : public Object {
  public:
    // A handler that takes nothing ("Command1_Click", "Form_Load").
    using Handler = std::function<void()>;
    // A handler that takes one value: the index of a control array member's event, the
    // answer of "MsgBoxReply".
    using HandlerWithArgument = std::function<void(const Value&)>;

    // `name` is how pages and posted fields name the form; `caption` is the title it would
    // carry on the desktop (pages do not show it).
    explicit Form(std::string name, std::string caption = {});
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Adds a control and returns it; `rect` in twips (1440 to the inch), relative to the form
    // or to the frame the control is placed Inside. Extra arguments go to the control's
    // constructor after name and rect. Throws HostError naming the form and the control when
    // the form already has a control of that name (in any case).
    template <typename T, typename... Args>
    T& Add(std::string name, Rect rect = {}, Args&&... args) {
        auto control = std::make_unique<T>(std::move(name), rect, std::forward<Args>(args)...);
        T& added = *control;
        Adopt(std::move(control), std::nullopt);
        return added;
    }
    // Adds member `index` of the control array `name`; the members share the name and their
    // events reach one handler with the index as its argument. Throws HostError when the name
    // belongs to a control outside an array or the array already has that index.
    template <typename T, typename... Args>
    T& AddMember(std::string name, int index, Rect rect = {}, Args&&... args) {
        auto control = std::make_unique<T>(std::move(name), rect, std::forward<Args>(args)...);
        T& added = *control;
        Adopt(std::move(control), index);
        return added;
    }

    // The controls in the order they were added.
    const std::vector<Control*>& Controls() const { return order_; }
    // The first control of that name (any case) and, for arrays, that index.
    Control* FindControl(std::string_view name, std::optional<int> index = std::nullopt) const;
    // Typed access for host code; throws HostError when the control is missing or of another
    // kind.
    template <typename T>
    T& Find(std::string_view name, std::optional<int> index = std::nullopt) const {
        T* found = dynamic_cast<T*>(FindControl(name, index));
        if (found == nullptr) {
            throw HostError(ObjectName() + " has no control \"" + std::string(name) +
                            "\" of that kind");
        }
        return *found;
    }

    // Registers a public method or event handler under `name` ("Command1_Click",
    // "Form_Load", "MsgBoxReply"), replacing one of the same name; names resolve without
    // regard to case. The engine calls handlers by these names. The click of a control array
    // member already on the form passes its index: a handler without one is refused with
    // HostError, as OnClick refuses it.
    Form& On(std::string_view name, Handler handler);
    Form& On(std::string_view name, HandlerWithArgument handler);
    // Registers a public method that no control or form event raises, only a call by name (a
    // host's own code, or a page that names it): the same table as On, but never reported by
    // UnmatchedHandlers, since no event is meant to match it.
    Form& Method(std::string_view name, Handler handler);
    // The form's own events wired by type, each the entry On of its name registers:
    // "Form_Load" (the first Show), "Form_Unload", "Form_Activate" (every switch to the form),
    // "QueryUnload" (the start form, while the server is idle), "MsgBoxReply" (the answer 0, 1
    // or 2 to a message box the form asked) and "ASPRequest" (every request's data, on the
    // previous form).
    Form& OnLoad(Handler handler) { return On("Form_Load", std::move(handler)); }
    Form& OnUnload(Handler handler) { return On("Form_Unload", std::move(handler)); }
    Form& OnActivate(Handler handler) { return On("Form_Activate", std::move(handler)); }
    Form& OnQueryUnload(Handler handler) { return On("QueryUnload", std::move(handler)); }
    Form& OnMsgBoxReply(std::function<void(int answer)> handler);
    Form& OnASPRequest(std::function<void(const std::string& data)> handler);
    // Whether a handler of that name (in any case) is registered.
    bool HasHandler(std::string_view name) const;
    // The names the engine raises on a form itself: "Form_Load", "Form_Unload",
    // "Form_Activate", "QueryUnload" (the start form, when the server has been idle),
    // "MsgBoxReply" and "ASPRequest" (the previous form).
    static std::span<const std::string_view> FormEvents();
    // The names of registered handlers, as registered, that neither a form event nor an
    // event of one of the form's controls (Control::Events, "<name>_<event>") matches in any
    // case, leaving out those registered with Method: the engine never calls them, most likely
    // a misspelt name. In order of the names.
    std::vector<std::string> UnmatchedHandlers() const;

    // The form's name, as given at construction.
    const std::string& name() const { return name_; }
    // The desktop title.
    const std::string& caption() const { return caption_; }
    void SetCaption(std::string caption) {
        caption_ = std::move(caption);
        NoteEdit();
    }
    // Whether the form is loaded (shown at least once since it was last unloaded).
    bool loaded() const { return loaded_; }
    // Whether the form is visible on the desktop.
    bool visible() const { return visible_; }
    // The size of the form's client area in twips; 0 where it is not set, and the desktop then
    // makes the area just large enough for the controls.
    double clientWidth() const { return clientWidth_; }
    double clientHeight() const { return clientHeight_; }
    void SetClientSize(double width, double height) {
        clientWidth_ = width;
        clientHeight_ = height;
        NoteEdit();
    }
    // Differs between any two forms made in the process's life, even when one takes the
    // memory of another destroyed: the desktop tells its windows' forms apart by it.
    std::uint64_t serial() const { return serial_; }

    // Every form that exists in the process, in the order they were made. The desktop shows
    // the visible ones, whichever part of the host or the engine made them.
    static const std::vector<Form*>& Existing();
    // The existing form with that serial, or nullptr once it has been destroyed.
    static Form* FindExisting(std::uint64_t serial);

    // Loads the form (running "Form_Load" the first time) and shows it; on the desktop its
    // window comes to the front. What the handler throws reaches the caller (likewise for
    // SetVisible and Unload).
    void Show();
    // How many times Show has been called: the desktop brings the window forward when it moves.
    std::uint64_t showCount() const { return showCount_; }
    // Loads the form if needed and sets its visibility; a change counts as an edit (the
    // desktop shows or hides the form's window).
    void SetVisible(bool visible);
    // Unloads the form: "Form_Unload" runs, then every control releases what it holds.
    // The control objects stay in memory as long as the form, so a control whose own
    // handler caused the unload is never destroyed under its feet.
    void Unload();
    // Called whenever the form unloads (the host program watches its main form with it).
    void OnUnloaded(std::function<void()> listener) {
        unloadListeners_.push_back(std::move(listener));
    }

    // A reference to this form that reads empty once the form is destroyed. The engine holds
    // the forms it serves this way, so that none of its references outlives the form.
    std::weak_ptr<Form> Lifetime() const { return lifetime_; }

    // A form's type is its own name.
    std::string TypeName() const override { return name_; }
    // "form Form1".
    std::string ObjectName() const override { return "form " + name_; }

  protected:
    const MemberTable& Members() const override;
    bool TryCallDynamic(std::string_view name, std::span<const Value> args, Value& result) override;
    bool HasDynamicMethod(std::string_view name) const override;

  private:
    void Adopt(std::unique_ptr<Control> control, std::optional<int> index);
    void EnsureLoaded();

    struct HandlerEntry {
        std::string name;  // as registered
        Handler plain;
        HandlerWithArgument withArgument;
        bool calledByNameOnly = false;  // registered with Method: no event need match it
    };

    std::string name_;
    std::string caption_;
    bool loaded_ = false;
    bool visible_ = false;
    double clientWidth_ = 0;
    double clientHeight_ = 0;
    std::uint64_t serial_;
    std::uint64_t showCount_ = 0;
    std::vector<std::unique_ptr<Control>> owned_;
    std::vector<Control*> order_;
    std::unordered_map<std::string, HandlerEntry> handlers_;  // keyed by upper-case name
    std::vector<std::function<void()>> unloadListeners_;
    // Owns nothing (its deleter does nothing): it only marks how long the form lives.
    std::shared_ptr<Form> lifetime_{this, [](Form*) {}};
};

}  // namespace formlet
