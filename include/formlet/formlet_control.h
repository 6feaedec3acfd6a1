#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "formlet/control.h"
#include "formlet/date_time.h"
#include "formlet/descriptor_watch.h"
#include "formlet/export.h"
#include "formlet/form.h"
#include "formlet/value.h"

namespace formlet {

class Engine;
struct Settings;

// The Formlet control. A host program places one on its main form, sets its
// properties and calls StartServer; from then on the control serves the host's
// current form to web browsers from inside the host's process.
//
//   auto& server = mainForm.Add<Formlet>("Formlet1", {2040, 1080, 4095, 2175});
//   server.HTTPPort(8000);
//   server.UseTemporaryPageDirectory();
//   server.SolutionName("FMC1demo");
//   server.SetCurrentForm(mainForm);
//   server.StartServer();
//   RunMainLoop();
//
// Every instance in a process shares one engine: its properties and state. Setting a
// property stores it without a check; it takes effect where it is next read.
class FORMLET_EXPORT Formlet : public ControlKind<Formlet> {
  public:
    // ---- Making the control ----

    // A control on the process's engine; `rect` in twips (the control is not drawn on pages).
    Formlet(std::string name, Rect rect);
    // Stops the control's housekeeping timer and removes the directory UseTemporaryPageDirectory
    // made for it; the server keeps listening until StopServer.
    ~Formlet() override;

    // ---- Settings, set before StartServer ----

    // The TCP port the server listens on; 0 (the default) means 8000 at StartServer.
    std::int32_t HTTPPort() const;
    void HTTPPort(std::int32_t port);
    // The directory page files are written to and every other file is served from,
    // without a trailing "/". Files outside it are never served.
    const std::string& HTMLPageDirectory() const;
    void HTMLPageDirectory(std::string directory);
    // Makes a fresh private directory (mode 0700, "formlet-pages-XXXXXX" under $TMPDIR, or /tmp
    // when it is unset or empty), sets it as HTMLPageDirectory and returns its path; called again,
    // sets and returns the same one. It is removed with everything in it when this control is
    // destroyed, or when the program exits normally: a symbolic link inside is removed, never
    // followed. HTMLPageDirectory is then emptied if it still names it. The server needs nothing in
    // it to serve pages, as it writes every page, image bitmap and progress page there itself;
    // other files it should serve (the htmlHeader and htmlFooter includes, the not-found page
    // 404b.html, which is answered empty when missing) the host copies in. Throws SystemError when
    // the directory cannot be made.
    const std::string& UseTemporaryPageDirectory();
    // The name of the page file and of the page address http://host:port/<SolutionName>;
    // a request whose path contains "FMC" gets a fresh page of the current form, so the name
    // must contain it (StartServer warns when it does not). A post or a link that changes
    // the form is answered "303 See Other" to the page address it came from.
    const std::string& SolutionName() const;
    void SolutionName(std::string name);
    // The page that menu and image links lead to (usually the same as SolutionName).
    const std::string& aspName() const;
    void aspName(std::string name);
    // The session identifier written into every page as the "sid" field; posted values
    // and clicks are applied only from requests that carry exactly this identifier.
    void SessionID(std::string id);
    // A fresh session identifier: 20 upper-case hexadecimal digits from the operating
    // system's random source.
    std::string GenSessionID();
    // Seconds without a request after which the start form's "QueryUnload" handler is
    // called, once a second for as long as the session stays idle.
    void httpTimeoutSeconds(std::int16_t seconds);
    // A file of the page directory whose content goes before the form in every page.
    void htmlHeader(std::string fileName);
    // A file of the page directory whose content goes after the form in every page.
    void htmlFooter(std::string fileName);
    // Whether the served forms are also shown on the desktop.
    bool GUIUser() const;
    void GUIUser(bool visible);
    // 0 for a web browser; any other value answers a redirect with its text instead of a
    // 302 status, for clients that read the redirection themselves.
    std::int16_t ClientType() const;
    void ClientType(std::int16_t type);
    // Permission bits of the files the server writes into the page directory (pages, image
    // bitmaps, progress pages): 0600 unless set, so only the host's own user reads them. A
    // file that allows more is narrowed to these bits when it is next written.
    std::int32_t pageFileMode() const;
    void pageFileMode(std::int32_t mode);
    // Seconds a browser connection may stay open before housekeeping closes it; one whose
    // request is being handled (its handler waiting in pause, say) is left open until answered.
    void httpPortHang(std::int16_t seconds);
    // Seconds a browser connection may take to send its whole request (10 unless set);
    // housekeeping closes one that has not by then. Keep it below httpPortHang.
    void httpHeaderTimeout(std::int16_t seconds);

    // ---- Serving ----

    // Names the form to serve, quietly: no handler runs. A value that does not refer to a
    // form changes nothing. Returns an empty value.
    Value SetCurrentForm(const Value& CurForm);
    // The same for a form of the program's: `form` is served from now on.
    void SetCurrentForm(Form& form);
    // Starts serving: deletes page files (FMC1*.html) older than five minutes from the page
    // directory, makes the current form the start form and listens on HTTPPort (under the test
    // kit, formlet/testing.h, it binds and listens on nothing: the kit's visitor comes in memory).
    // A page directory that does not exist is reported with one line on standard error and serving
    // starts anyway, and so is a SolutionName without "FMC" (its address would get no page).
    // A port that is taken leaves nothing listening; nothing is thrown. Every handler of an
    // existing form that no event matches (Form::UnmatchedHandlers, a misspelt
    // "Comand1_Click") is reported with one line on standard error too.
    void StartServer();
    // Whether the server is listening: after StartServer, false when its port was taken or
    // could not be opened. Under the test kit (formlet/testing.h), which binds no port and
    // reaches the server in memory, true from StartServer to StopServer while the kit's visitor
    // exists.
    bool Listening() const;
    // Stops serving: closes the listening socket and every connection. Returns an empty value.
    Value StopServer();
    // Whether a listening socket was handed to this process at start (LISTEN_PID is this
    // process, LISTEN_FDS counts it): StartServer then serves that socket and HTTPPort may be 0.
    // Reads the environment only.
    static bool ListenerHandedOver();

    // ---- What handlers call while the server runs ----

    // Given a form reference: shows the form (running "Form_Load" the first time and
    // "Form_Activate"), makes it the page and the old one the previous form. Given text
    // containing "http": the next answer sends the browser to that address, when it begins
    // with "http:" or "https:" and holds no control character (else it is ignored). Never throws.
    void Redirect(const Value& FormVar);
    // The same for a form of the program's: shows `form` and makes it the page.
    void Redirect(Form& form);
    // Shows `msg1` as a message box page with the buttons Abort, Retry and Ignore and
    // returns at once with an empty value. The answer arrives later: the asking form's
    // "MsgBoxReply" handler is called with 0, 1 or 2. `MsgType` has no effect.
    Value WebMsgBox(const Value& msg1, const Value& MsgType = Value());
    // Waits `insecs` seconds while the server goes on answering requests (a handler that
    // shows progress pauses between steps). Never throws.
    void pause(const Value& insecs);
    // Writes the progress page of the ProgressBar `ProgBar` into the page directory and
    // returns its text: the page reloads itself every `RefreshInterval` seconds and, when
    // `PBVisible`, shows the bar's value against its maximum. Never throws.
    Value WebPB(const Value& ProgBar, std::int16_t RefreshInterval, bool PBVisible);
    // Turns the server's event loop once: waits at most `maxWaitMs` milliseconds (0 only
    // looks) for a request, a timer or a watched descriptor, handles what is ready and returns
    // whether anything was. A handler that waits for something of its own, such as a client
    // library's answer, calls it until that has come, so the server goes on answering
    // meanwhile, as in pause; requests that arrive then apply nothing and raise no handler.
    bool DoEvents(int maxWaitMs);
    // Watches descriptor `fd` of the host's own on the server's event loop: whenever the loop
    // turns and the descriptor is ready for some of `interest` (DescriptorWatch::kReadable,
    // kWritable), `onReady` is called with what is ready. The watch ends when the returned
    // object is destroyed. Throws Error for a negative descriptor, SystemError when the system
    // refuses it.
    DescriptorWatch WatchDescriptor(int fd, unsigned interest,
                                    std::function<void(unsigned ready)> onReady);
    // The local date and time on the server's clock.
    DateTime Now() const;
    // Asks the desktop to open `address` in its web browser when a desktop session is present
    // (DISPLAY or WAYLAND_DISPLAY); returns at once, and whether a browser started is not
    // checked.
    void OpenInBrowser(const std::string& address);

    // ---- Utilities ----

    // The text of a file, or an empty value when it cannot be read. Never throws.
    Value ReturnFileRO(const std::string& fn);
    // The value of `KeyName` in config.txt, or an empty value when it is not there. A key not
    // there is told in a message box ("Cannot locate Key " and the key) that waits at most
    // ReadValBoxSeconds for an answer while the server goes on answering requests.
    Value ReadVal(const std::string& KeyName);
    // Seconds ReadVal's message box stays up without an answer before it closes itself (5
    // unless set; 0 or less shows it and closes it at once).
    double ReadValBoxSeconds() const;
    void ReadValBoxSeconds(double seconds);
    // Starts the program named by the first word of `ProgPath` with the other words as its
    // arguments and returns its process id at once. Throws Error when it cannot start.
    double ShellExecB(const Value& ProgPath, const Value& ExecType);
    // Closes connection `ConnId` (1..100); returns an empty value. A value that is no number
    // closes nothing; a number outside the 16-bit range throws HostError instead of wrapping
    // round onto another connection.
    Value TerminateConnection(const Value& ConnId);

    // ---- The control as a control of the host's form ----

    // The control's face: the "Server Statistics:" frame with six status labels
    // gui1(0..5) and the self-test button TestRoutine1.
    Form& face() { return face_; }
    // The caption of status label gui1(`label`), 0..5; throws HostError for another index.
    std::string StatusText(int label) const;
    std::string TypeName() const override { return "Formlet"; }
    // Called when the host's form unloads: stops the timer and the server.
    void Unloading() override;

    // ---- Compatibility ----
    // Members a host has no need of: kept for hosts that call them by these names, and the
    // constructor on an engine of the caller's own, which tests use. The control runs its own
    // housekeeping and StopServer closes what unloadControls closes.

    // A control on an engine of the caller's own (tests build one on a hand-driven clock).
    Formlet(std::string name, Rect rect, Engine& engine);
    // One round of housekeeping (closing hung connections, the idle call). The engine runs it
    // once a second while a connection is open and otherwise at the idle time-out, so that an
    // idle program does not wake; a host may call it too. Never throws.
    void Timer1_Timer();
    // Closes connections open longer than httpPortHang seconds and, after
    // httpTimeoutSeconds without a request, calls the start form's "QueryUnload".
    void GarbageCollector();
    // Checks connection member `wSck` (index `X`); throws Error when X is outside 0..100.
    void GarbageCollection(int wSck, std::int16_t X);
    // Offered for hosts that call it; does nothing.
    void HTTPLoadBalancing() {}
    // Offered for hosts that call it; searches nothing and returns an empty value.
    Value ReturnFirstPort(std::int16_t StartPort);
    // Closes the listening socket and every connection.
    void unloadControls();

  protected:
    const MemberTable& Members() const override;

  private:
    Settings& settings();
    const Settings& settings() const;
    void BuildFace();
    void ApplySelfTestSettings();
    void StopTimer();
    void WarnOfUnmatchedHandlers();

    Engine& engine_;
    Form face_{"Formlet"};
    bool holdsHousekeeping_ = false;  // keeps the engine's housekeeping running until unloaded
};

// Runs the process's event loop, which carries every Formlet control's server and timers,
// until StopMainLoop is called (from a handler). A host program calls it once from main.
FORMLET_EXPORT void RunMainLoop();
// Makes RunMainLoop return once the handler that calls it has finished.
FORMLET_EXPORT void StopMainLoop();

// `text` with & < > " and ' replaced by character references. A Label's caption goes into the
// page as HTML; text a visitor typed goes into one through this, so that it shows as typed.
FORMLET_EXPORT std::string EscapeHtml(std::string_view text);

}  // namespace formlet
