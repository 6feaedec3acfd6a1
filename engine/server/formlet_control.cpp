/*
 * Implements the Formlet control as a thin face over a shared Engine. Every property reads or
 * writes the engine's Settings, so all Formlet instances on one engine see the same values. Each
 * operation forwards to a free function in the formlet namespace, passing the engine or its state.
 * The constructor builds the status face and takes a hold on the engine's housekeeping schedule,
 * and StopTimer gives that hold back at most once, from Unloading or from the destructor.
 * StartServer checks the page directory, SolutionName, SessionID and handler names, writing
 * warnings to standard error, then starts serving and shows the port and directory on status
 * labels 0 and 3.
 */
#include "formlet/formlet_control.h"

#include <algorithm>
#include <iostream>

#include "engine/base/failure.h"
#include "engine/http/router.h"
#include "engine/http/static_files.h"
#include "engine/interaction/form_switching.h"
#include "engine/interaction/msgbox_form.h"
#include "engine/os/desktop.h"
#include "engine/os/files.h"
#include "engine/os/inherited_listener.h"
#include "engine/os/session_id.h"
#include "engine/render/html_escape.h"
#include "engine/render/progress_page.h"
#include "engine/server/connections.h"
#include "engine/server/engine.h"
#include "engine/server/housekeeping.h"
#include "engine/server/housekeeping_schedule.h"
#include "engine/server/utilities.h"
#include "formlet/controls.h"

namespace formlet {

// Delegates to the other constructor with the process's engine, so every control made this way
// shares that one engine; tests pass an engine of their own instead.
Formlet::Formlet(std::string name, Rect rect) : Formlet(std::move(name), rect, Engine::Process()) {}

Formlet::Formlet(std::string name, Rect rect, Engine& engine)
    : ControlKind(std::move(name), rect), engine_(engine) {
    BuildFace();
    // Each live control holds housekeeping; the flag records the hold so that StopTimer releases
    // it exactly once, even when Unloading ran before the destructor.
    engine_.housekeeping().Hold();
    holdsHousekeeping_ = true;
}

Formlet::~Formlet() {
    // Releases the housekeeping hold unless Unloading already did, then removes any temporary page
    // directory made for this control; that removal is noexcept, so the destructor does not throw
    // from it.
    StopTimer();
    engine_.RemoveTemporaryPageDirectory(*this);
}

Settings& Formlet::settings() { return engine_.settings(); }
const Settings& Formlet::settings() const { return engine_.settings(); }

std::int32_t Formlet::HTTPPort() const { return settings().HTTPPort; }
void Formlet::HTTPPort(std::int32_t port) { settings().HTTPPort = port; }
const std::string& Formlet::HTMLPageDirectory() const { return settings().HTMLPageDirectory; }
void Formlet::HTMLPageDirectory(std::string directory) {
    settings().HTMLPageDirectory = std::move(directory);
}
// The engine makes the directory at this control's first call and returns the same path
// afterwards, so repeated calls point HTMLPageDirectory at one directory; when it cannot be made,
// SystemError is thrown before the setting changes.
const std::string& Formlet::UseTemporaryPageDirectory() {
    const std::string& directory = engine_.TemporaryPageDirectory(*this);
    settings().HTMLPageDirectory = directory;
    return directory;
}
void Formlet::htmlHeader(std::string fileName) { settings().htmlHeader = std::move(fileName); }
void Formlet::httpPortHang(std::int16_t seconds) { settings().httpPortHang = seconds; }
void Formlet::httpHeaderTimeout(std::int16_t seconds) { settings().httpHeaderTimeout = seconds; }
bool Formlet::GUIUser() const { return settings().GUIUser; }
void Formlet::GUIUser(bool visible) { settings().GUIUser = visible; }
void Formlet::SessionID(std::string id) { settings().SessionID = std::move(id); }
void Formlet::httpTimeoutSeconds(std::int16_t seconds) {
    settings().httpTimeoutSeconds = seconds;
    engine_.housekeeping().Wake();  // a sleep until the old time-out may now be too long
}
void Formlet::htmlFooter(std::string fileName) { settings().htmlFooter = std::move(fileName); }
const std::string& Formlet::aspName() const { return settings().aspName; }
void Formlet::aspName(std::string name) { settings().aspName = std::move(name); }
const std::string& Formlet::SolutionName() const { return settings().SolutionName; }
void Formlet::SolutionName(std::string name) { settings().SolutionName = std::move(name); }
std::int16_t Formlet::ClientType() const { return settings().ClientType; }
void Formlet::ClientType(std::int16_t type) { settings().ClientType = type; }
std::int32_t Formlet::pageFileMode() const { return settings().pageFileMode; }
void Formlet::pageFileMode(std::int32_t mode) { settings().pageFileMode = mode; }

// After the first call the flag is false, so later calls release nothing and the engine's hold
// count is not lowered twice by one control.
void Formlet::StopTimer() {
    if (holdsHousekeeping_) engine_.housekeeping().Release();
    holdsHousekeeping_ = false;
}

void Formlet::Unloading() {
    // Unloading the host's form takes the control, and with it the server, away.
    StopTimer();
    unloadControls();
}

// The six labels are stacked 240 apart from 480, so gui1(0) sits at 480 and gui1(5) at 480 + 240 *
// 5 = 1680, all inside the frame; the button's click reaches ApplySelfTestSettings through the
// handler named TestRoutine1_Click.
void Formlet::BuildFace() {
    auto& frame = face_.Add<Frame>("Frame1", {0, 0, 3615, 2055}).Caption("Server Statistics:");
    for (int i = 0; i < 6; ++i) {
        face_.AddMember<Label>("gui1", i, {240, 480.0 + 240 * i, 3000, 255})
            .Caption("Initializing...")
            .Inside(frame);
    }
    face_.Add<CommandButton>("TestRoutine1", {2760, 1560, 735, 375}).Caption("Test").Inside(frame);
    face_.On("TestRoutine1_Click", [this] { ApplySelfTestSettings(); });
}

// `label` is an index into the gui1 labels BuildFace made (0..5); StartServer writes the port into
// 0 and the directory into 3.
std::string Formlet::StatusText(int label) const {
    return face_.Find<Label>("gui1", label).caption();
}

// Shows the engine's test form and overwrites the shared settings with fixed values (among them
// port 8000 and a 10-second time-out); because the settings belong to the engine, every Formlet on
// it sees them.
void Formlet::ApplySelfTestSettings() {
    engine_.TestForm().Show();
    Settings& s = settings();
    s.HTTPPort = 8000;
    s.HTMLPageDirectory = "C:\\inetpub\\wwwroot\\ZorvHome\\Formcast";
    s.SolutionName = "WebSite1";
    s.ClientType = 1;
    s.htmlHeader = "zorvHeader.htm";
    s.htmlFooter = "zorvFooter.htm";
    s.httpTimeoutSeconds = 10;
}

Value Formlet::WebMsgBox(const Value& msg1, const Value& MsgType) {
    // The visitor's answer goes to the asking form's MsgBoxReply: without one, the visitor stays
    // on the box.
    const Form* asking = engine_.navigation().CurrentForm.get();
    // No warning when no form is current or when the message box form itself is current; a warning
    // never stops the box from being shown.
    if (asking != nullptr && asking != &engine_.MessageBoxForm() &&
        !asking->HasHandler("MsgBoxReply")) {
        std::cerr << "Formlet: " << asking->ObjectName()
                  << " shows a message box but has no MsgBoxReply handler, so the visitor's "
                     "answer goes nowhere and the box stays (wire one with OnMsgBoxReply)\n";
    }
    // The message box form is made on the engine's first use of it and kept from then on, so every
    // box reuses one form.
    return formlet::WebMsgBox(engine_.state(), engine_.MessageBoxForm(), msg1, MsgType);
}

Value Formlet::SetCurrentForm(const Value& CurForm) {
    formlet::SetCurrentForm(engine_.state(), CurForm);
    return Value();
}

// Wraps the form in a Value so that both overloads reach the same free function; Redirect below
// does the same.
void Formlet::SetCurrentForm(Form& form) { SetCurrentForm(Value(form)); }

void Formlet::Redirect(const Value& FormVar) { formlet::Redirect(engine_.state(), FormVar); }

void Formlet::Redirect(Form& form) { Redirect(Value(form)); }

void Formlet::unloadControls() { formlet::unloadControls(engine_); }

void Formlet::StartServer() {
    // Serving starts regardless: files are answered with the not-found page and page requests
    // fail until the directory is there. The host hears of the likely typo once, here.
    const std::string& directory = settings().HTMLPageDirectory;
    if (!directory.empty() && !IsDirectory(directory)) {
        std::cerr << "Formlet: the page directory \"" << directory << "\" "
                  << (IsRegularFile(directory) ? "is not a directory" : "does not exist")
                  << "; serving starts anyway, and page requests fail until it is there\n";
    }
    // Only a path containing the page marker builds a page; the host's own address would be
    // answered as a file of the page directory (most likely the not-found page).
    const std::string& solution = settings().SolutionName;
    if (solution.find(kPageMarker) == std::string::npos) {
        std::cerr << "Formlet: SolutionName \"" << solution << "\" does not contain \""
                  << kPageMarker << "\", so its address /" << solution
                  << " gets no page; only paths containing \"" << kPageMarker
                  << "\" build a page\n";
    }
    // An empty SessionID only warns; serving still starts, like the other checks above.
    if (settings().SessionID.empty()) {
        std::cerr << "Formlet: SessionID is empty, so every post is applied, with a sid or "
                     "without; set one before StartServer with SessionID(GenSessionID())\n";
    }
    WarnOfUnmatchedHandlers();
    // The callback receives the port and the directory as text and shows them on status labels 0
    // and 3 of the face.
    formlet::StartServer(engine_, [this](const std::string& port, const std::string& dir) {
        face_.Find<Label>("gui1", 0).SetCaption(port);
        face_.Find<Label>("gui1", 3).SetCaption(dir);
    });
}

// Looks over every form of the process, not only the current one; each unmatched name gives one
// line on standard error and nothing is refused.
void Formlet::WarnOfUnmatchedHandlers() {
    // A handler is found by its name only: a misspelt one would silently never run.
    for (const Form* form : Form::Existing()) {
        for (const std::string& name : form->UnmatchedHandlers()) {
            std::cerr << "Formlet: " << form->ObjectName() << " has a handler \"" << name
                      << "\" that no event of the form or of its controls matches, so it is "
                         "never called\n";
        }
    }
}

// True while the test kit serves in memory, otherwise only when socket member 0, the listening
// member, exists and is in the listening state.
bool Formlet::Listening() const {
    if (engine_.servingInMemory) return true;  // the test kit's visitor reaches it in memory
    const SocketArray& sockets = engine_.sockets();
    return sockets.Exists(0) && sockets.State(0) == SocketState::kListening;
}

Value Formlet::ReturnFileRO(const std::string& fn) { return formlet::ReturnFileRO(fn); }

Value Formlet::TerminateConnection(const Value& ConnId) {
    formlet::TerminateConnection(engine_, ConnId);
    return Value();
}

void Formlet::Timer1_Timer() {
    // A failure ends this tick only; the next one starts afresh.
    IgnoringHostFailure([&] { formlet::GarbageCollector(engine_); });
}

std::string Formlet::GenSessionID() { return formlet::GenSessionID(); }

double Formlet::ShellExecB(const Value& ProgPath, const Value& ExecType) {
    return formlet::ShellExecB(ProgPath, ExecType);
}

void Formlet::pause(const Value& insecs) { formlet::pause(engine_, insecs); }

// One turn of the engine's loop, waiting at most maxWaitMs milliseconds; the result is whatever
// the loop's Turn reports.
bool Formlet::DoEvents(int maxWaitMs) {
    return engine_.loop().Turn(std::chrono::milliseconds(maxWaitMs));
}

// The returned DescriptorWatch keeps the loop together with the watch identifier that Watch gave,
// so the watch can be told which loop it belongs to.
DescriptorWatch Formlet::WatchDescriptor(int fd, unsigned interest,
                                         std::function<void(unsigned ready)> onReady) {
    EventLoop& loop = engine_.loop();
    return DescriptorWatch(loop, loop.Watch(fd, interest, std::move(onReady)));
}

DateTime Formlet::Now() const { return engine_.Now(); }

void Formlet::OpenInBrowser(const std::string& address) { formlet::OpenInBrowser(address); }

bool Formlet::ListenerHandedOver() { return formlet::ListenerHandedOver(); }

Value Formlet::ReadVal(const std::string& KeyName) { return formlet::ReadVal(engine_, KeyName); }
double Formlet::ReadValBoxSeconds() const { return settings().ReadValBoxSeconds; }
void Formlet::ReadValBoxSeconds(double seconds) { settings().ReadValBoxSeconds = seconds; }

Value Formlet::WebPB(const Value& ProgBar, std::int16_t RefreshInterval, bool PBVisible) {
    return Value(formlet::WebPB(settings(), ProgBar, RefreshInterval, PBVisible));
}

Value Formlet::ReturnFirstPort(std::int16_t StartPort) {
    return formlet::ReturnFirstPort(StartPort);
}

void Formlet::GarbageCollector() { formlet::GarbageCollector(engine_); }

void Formlet::GarbageCollection(int wSck, std::int16_t X) {
    formlet::GarbageCollection(engine_, wSck, X);
}

// Goes through the same unloadControls as Unloading but keeps the housekeeping hold, so the
// control can start serving again; the result is always an empty Value.
Value Formlet::StopServer() {
    unloadControls();
    return Value();
}

const MemberTable& Formlet::Members() const {
    // Built on the first call as a function-local static and shared by all Formlet instances. The
    // base members add position and tab index. htmlHeader, htmlFooter, httpPortHang,
    // httpHeaderTimeout, SessionID and httpTimeoutSeconds have a setter only, and scripted values
    // are converted (ToInt16, ToText, ToNumber) before they reach the typed setter.
    static const MemberTable table =
        MemberTableOf<Formlet>(BaseMembers(kHasPosition | kHasTabIndex))
            .Get("HTTPPort", [](const Formlet& f) { return Value(f.HTTPPort()); })
            .Set("HTTPPort", [](Formlet& f, const Value& v) { f.HTTPPort(v.ToInt()); })
            .Get("HTMLPageDirectory", [](const Formlet& f) { return Value(f.HTMLPageDirectory()); })
            .Set("HTMLPageDirectory",
                 [](Formlet& f, const Value& v) { f.HTMLPageDirectory(v.ToText()); })
            .Set("htmlHeader", [](Formlet& f, const Value& v) { f.htmlHeader(v.ToText()); })
            .Set("httpPortHang", [](Formlet& f, const Value& v) { f.httpPortHang(v.ToInt16()); })
            .Set("httpHeaderTimeout",
                 [](Formlet& f, const Value& v) { f.httpHeaderTimeout(v.ToInt16()); })
            .Get("ReadValBoxSeconds", [](const Formlet& f) { return Value(f.ReadValBoxSeconds()); })
            .Set("ReadValBoxSeconds",
                 [](Formlet& f, const Value& v) { f.ReadValBoxSeconds(v.ToNumber()); })
            .Get("GUIUser", [](const Formlet& f) { return Value(f.GUIUser()); })
            .Set("GUIUser", [](Formlet& f, const Value& v) { f.GUIUser(v.ToBool()); })
            .Set("SessionID", [](Formlet& f, const Value& v) { f.SessionID(v.ToText()); })
            .Set("httpTimeoutSeconds",
                 [](Formlet& f, const Value& v) { f.httpTimeoutSeconds(v.ToInt16()); })
            .Set("htmlFooter", [](Formlet& f, const Value& v) { f.htmlFooter(v.ToText()); })
            .Get("aspName", [](const Formlet& f) { return Value(f.aspName()); })
            .Set("aspName", [](Formlet& f, const Value& v) { f.aspName(v.ToText()); })
            .Get("SolutionName", [](const Formlet& f) { return Value(f.SolutionName()); })
            .Set("SolutionName", [](Formlet& f, const Value& v) { f.SolutionName(v.ToText()); })
            .Get("ClientType", [](const Formlet& f) { return Value(f.ClientType()); })
            .Set("ClientType", [](Formlet& f, const Value& v) { f.ClientType(v.ToInt16()); })
            .Get("pageFileMode", [](const Formlet& f) { return Value(f.pageFileMode()); })
            .Set("pageFileMode", [](Formlet& f, const Value& v) { f.pageFileMode(v.ToInt()); })
            .Method("StartServer",
                    [](Formlet& f, std::span<const Value>) {
                        // Scripted StartServer runs the same checks and warnings as a direct call,
                        // and returns an empty Value as StopServer does.
                        f.StartServer();
                        return Value();
                    })
            .Method("StopServer",
                    [](Formlet& f, std::span<const Value>) { return f.StopServer(); });
    return table;
}

// Both functions act on the process engine's loop, never on the loop of an engine that a test
// built for itself.
void RunMainLoop() { Engine::MainLoop().Run(); }

void StopMainLoop() { Engine::MainLoop().Stop(); }

// Exposes the renderer's HTML escaping to host programs, for text they put into pages themselves.
std::string EscapeHtml(std::string_view text) { return HtmlEscape(text); }

}  // namespace formlet
