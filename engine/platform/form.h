#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/platform/control.h"
#include "engine/platform/error.h"

namespace formlet {

// A form of the host program: its controls in order (a frame before the controls
// inside it, each member of a control array on its own) and its handlers by name.
// The host owns its forms; the engine only points at them.
class Form : public Object {
  public:
    using Handler = std::function<void()>;
    using HandlerWithArgument = std::function<void(const Value&)>;

    explicit Form(std::string name, std::string caption = {});
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Adds a control; extra arguments go to the control's constructor after name and rect.
    template <typename T, typename... Args>
    T& Add(std::string name, Rect rect = {}, Args&&... args) {
        auto control = std::make_unique<T>(std::move(name), rect, std::forward<Args>(args)...);
        T& added = *control;
        Adopt(std::move(control), std::nullopt);
        return added;
    }
    // Adds a member of a control array.
    template <typename T, typename... Args>
    T& AddMember(std::string name, int index, Rect rect = {}, Args&&... args) {
        auto control = std::make_unique<T>(std::move(name), rect, std::forward<Args>(args)...);
        T& added = *control;
        Adopt(std::move(control), index);
        return added;
    }

    const std::vector<Control*>& Controls() const { return order_; }
    // The first control of that name (any case) and, for arrays, that index.
    Control* FindControl(std::string_view name, std::optional<int> index = std::nullopt) const;
    // Typed access for host code; throws HostError when the control is missing or of another kind.
    template <typename T>
    T& Find(std::string_view name, std::optional<int> index = std::nullopt) const {
        T* found = dynamic_cast<T*>(FindControl(name, index));
        if (found == nullptr) {
            throw HostError(ObjectName() + " has no control \"" + std::string(name) +
                            "\" of that kind");
        }
        return *found;
    }

    // Registers a public method or event handler; names resolve without regard to case.
    Form& On(std::string_view name, Handler handler);
    Form& On(std::string_view name, HandlerWithArgument handler);
    bool HasHandler(std::string_view name) const;

    const std::string& name() const { return name_; }
    const std::string& caption() const { return caption_; }
    void SetCaption(std::string caption) { caption_ = std::move(caption); }
    bool loaded() const { return loaded_; }
    bool visible() const { return visible_; }

    // Loads the form (running "Form_Load" the first time) and shows it.
    void Show();
    // Loads the form if needed and sets its visibility.
    void SetVisible(bool visible);
    // Unloads the form: "Form_Unload" runs, then every control releases what it holds.
    // The control objects stay in memory as long as the form, so a control whose own
    // handler caused the unload is never destroyed under its feet.
    void Unload();
    // Called whenever the form unloads (the host program watches its main form with it).
    void OnUnloaded(std::function<void()> listener) {
        unloadListeners_.push_back(std::move(listener));
    }

    std::string TypeName() const override { return name_; }
    std::string ObjectName() const override { return "form " + name_; }

  protected:
    const MemberTable& Members() const override;
    bool TryCallDynamic(std::string_view name, std::span<const Value> args, Value& result) override;
    bool HasDynamicMethod(std::string_view name) const override;

  private:
    void Adopt(std::unique_ptr<Control> control, std::optional<int> index);
    void EnsureLoaded();

    struct HandlerEntry {
        Handler plain;
        HandlerWithArgument withArgument;
    };

    std::string name_;
    std::string caption_;
    bool loaded_ = false;
    bool visible_ = false;
    std::vector<std::unique_ptr<Control>> owned_;
    std::vector<Control*> order_;
    std::unordered_map<std::string, HandlerEntry> handlers_;  // keyed by upper-case name
    std::vector<std::function<void()>> unloadListeners_;
};

}  // namespace formlet
