#pragma once

#include <memory>

#include "formlet/form.h"

namespace formlet {

// A form the engine refers to without owning it. It reads as null once the form has been
// destroyed, so a host that destroys a form the engine still names leaves no dangling
// reference behind. Assigned from and compared with plain form pointers.
class FormReference {
  public:
    FormReference() = default;
    // A pointer is the natural way in.
    FormReference(Form* form) { *this = form; }  // NOLINT(google-explicit-constructor)
    FormReference& operator=(Form* form) {
        form_ = form;
        lifetime_ = form == nullptr ? std::weak_ptr<Form>() : form->Lifetime();
        return *this;
    }

    // The form, or nullptr when none was set or it has been destroyed since.
    Form* get() const { return lifetime_.expired() ? nullptr : form_; }
    // Reads like the pointer it stands for.
    operator Form*() const { return get(); }  // NOLINT(google-explicit-constructor)
    Form* operator->() const { return get(); }

  private:
    Form* form_ = nullptr;
    std::weak_ptr<Form> lifetime_;
};

}  // namespace formlet
