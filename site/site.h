#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>

#include "formlet/form.h"
#include "formlet/formlet_control.h"

namespace formcast {

// How the program was started: "port:gui:sid:front".
struct StartOptions {
    std::int32_t port = 8000;
    bool guiUser = false;
    std::string sessionId = "12345";
    std::string frontPage = "default.asp";
};

// Reads the command line; nullopt when it has fewer than four fields.
std::optional<StartOptions> ParseCommandLine(const std::string& commandLine);

// What is wrong with the command line's port field, or empty when nothing is: it must be a
// whole number from 1 to 65535, or 0 when a listening socket was handed to the program.
std::string PortFieldProblem(const std::string& commandLine, bool socketHandedOver);

// The demonstration site: its main form WSFrm1, which holds the Formlet control, and the
// twelve demonstration forms, each created on first use and kept afterwards.
class Site {
  public:
    Site(StartOptions options, std::string pageDirectory);
    ~Site();

    // Loads the main form: configures the control and starts serving; once the server
    // listens, opens the browser on the main page. Returns whether the server listens.
    bool Load();
    std::string MainPageAddress() const;

    formlet::Form& Main() { return *main_; }
    formlet::Formlet& Web() { return *web_; }
    const std::string& pageDirectory() const { return pageDirectory_; }

    // The demonstration form of that name, created on first use.
    formlet::Form& FormNamed(const std::string& name);
    // Shows the main page again.
    void GoHome();
    // Shows a message box page; any answer leads back to the main page.
    void Message(const std::string& text);
    // The handlers every demonstration form has: MsgboxReply back to the main page.
    void AddCommonHandlers(formlet::Form& form);
    // A whole number from 1 to `upper`, drawn uniformly.
    int RandomUpTo(int upper);

    // Idle seconds before the site ends itself.
    std::int16_t idleSeconds = 100;
    bool openBrowser = true;

  private:
    void BuildMainForm();

    StartOptions options_;
    std::string pageDirectory_;
    std::unique_ptr<formlet::Form> main_;
    formlet::Formlet* web_ = nullptr;
    int selectedDemo_ = 7;
    std::unordered_map<std::string, std::unique_ptr<formlet::Form>> forms_;
    std::unordered_map<std::string, std::function<std::unique_ptr<formlet::Form>(Site&)>> builders_;
    std::mt19937 random_{std::random_device{}()};
};

// Builders of the demonstration forms, one file each group.
std::unique_ptr<formlet::Form> BuildLabelExampleForm(Site& site);
std::unique_ptr<formlet::Form> BuildTextAreaForm(Site& site);
std::unique_ptr<formlet::Form> BuildTextBoxExample(Site& site);
std::unique_ptr<formlet::Form> BuildOptionBoxDemo(Site& site);
std::unique_ptr<formlet::Form> BuildMenusExample(Site& site);
std::unique_ptr<formlet::Form> BuildWebLinks(Site& site);
std::unique_ptr<formlet::Form> BuildImageDemo(Site& site);
std::unique_ptr<formlet::Form> BuildProgressBarForm(Site& site);
std::unique_ptr<formlet::Form> BuildGridForm(Site& site);
std::unique_ptr<formlet::Form> BuildIncludePageForm(Site& site);
std::unique_ptr<formlet::Form> BuildWin32TestForm(Site& site);
std::unique_ptr<formlet::Form> BuildDownloadForm(Site& site);

}  // namespace formcast
