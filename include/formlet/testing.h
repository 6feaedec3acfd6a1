#pragma once

// The test kit: a visitor that uses a program's pages as a browser would, inside the test's own
// process and without a port.
//
//   #include "formlet/testing.h"
//
// Link with libformlet-testing (CMake: find_package(Formlet COMPONENTS testing) and the target
// Formlet::testing). Any test framework will do: a step that no visitor could take, or whose
// answer is no page, throws TestFailure with a message that says why.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formlet/export.h"

namespace formlet::testing {

// What a Visitor reports when a step fails: a control the page does not have (the message names
// those it has), a control of another kind, a page still loading, an answer that is an error.
class FORMLET_EXPORT TestFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A visitor of the program's pages. It drives the program's running Formlet control in this
// process, through the road a browser's request takes (request parsing, routing, applying the
// posted fields, the handlers, the 303 answer and the page build), over in-memory connections:
// the server binds no port and listens on nothing, so tests of several programs can run in
// parallel processes.
//
// Every step starts from the last page the visitor received, reads that page's HTML to find the
// control, and sends exactly what a browser would send from it; a step the page offers no
// control for fails. While a Visitor exists the program's clock is the visitor's: timers, pause
// and the idle time-out see time pass only through Advance, so a test of a progress bar or of a
// timer takes milliseconds.
//
// The program runs on a thread of the kit's own, but never at the same time as the test: each
// step gives the program its turn until it has answered, or has nothing to do until the clock
// moves. Only one Visitor may exist at a time in a process.
class FORMLET_EXPORT Visitor {
  public:
    // A visitor of a server that the test starts itself, after making the visitor:
    //
    //   formlet::testing::Visitor visitor;  // first, so that StartServer binds no port
    //   BuildMyForms();                     // the program's own start, up to StartServer
    //   visitor.Open();
    //
    // The program's loop runs as RunMainLoop would; destroy the visitor before the forms.
    // Throws TestFailure when a server listens on a port already, or another Visitor exists.
    Visitor();
    // A visitor of a whole program: runs `main` (a program's main, built into the test under
    // another name) with `arguments` as its command line, argv[0] first, until its server waits
    // for a visitor. The program's RunMainLoop returns, and `main` with it, when the visitor
    // is destroyed (or when the program stops its loop itself, see ExitStatus).
    Visitor(std::function<int(int argc, char** argv)> main, std::vector<std::string> arguments);
    ~Visitor();
    Visitor(const Visitor&) = delete;
    Visitor& operator=(const Visitor&) = delete;

    // ---- Going to a page ----

    // Opens the program's page, http://host/<SolutionName>.
    void Open();
    // Opens another address of the server: a path such as "/FMC1other" or "faq.htm", taken
    // from the page shown, as a link would be.
    void Open(std::string_view address);

    // ---- What a visitor does on the page ----
    // Controls are named as the program names them, in any case. None of these steps may be
    // taken while the page is still loading (see Loading).

    // Types `text` into a text box (or a text area, or a combo box's text field), in place of
    // what it holds, as a browser takes it: a one-line box drops line ends and keeps at most
    // maxlength characters. Sends nothing: the text goes with the next click.
    void Type(std::string_view name, std::string_view text);
    // Chooses the option button of the array `name` whose caption is `caption` (as the page shows
    // it), or the member `index`. Sends nothing: the choice goes with the next click.
    void Choose(std::string_view name, std::string_view caption);
    void Choose(std::string_view name, int index);
    // Picks `item` from a combo box's list, which submits the page as its list does.
    void Pick(std::string_view name, std::string_view item);
    // Clicks a command button, a menu item, an image, or a combo box's FIND button; for a member
    // of a control array, `index` names it. A button posts the page's fields with the click;
    // a menu item or an image follows its link. The visitor follows the 303 that answers it to
    // the next page; a redirect to another address is reported (RedirectedTo), not followed.
    void Click(std::string_view name);
    void Click(std::string_view name, int index);
    // Answers the message box the page shows with its button "Abort", "Retry" or "Ignore".
    void Answer(std::string_view button);

    // ---- Time ----

    // Moves the program's clock `milliseconds` forward, letting the program do what falls due
    // meanwhile, in order: timers tick, pauses end, housekeeping runs (after httpTimeoutSeconds
    // idle seconds the start form hears QueryUnload). An answer to a click that arrives
    // meanwhile is taken at once, as a browser would. Takes no real time of its own.
    void Advance(long long milliseconds);

    // ---- What the visitor sees ----

    // The name of the form the page shows ("MsgBoxForm" for a message box).
    std::string FormName() const;
    // What a control shows, as text: a text box's or combo box's text (as typed, if typed since),
    // a label's, frame's, menu item's or button's caption, an option button's caption (for an
    // array, that of the member chosen; empty when none is), a grid's or web browser's text.
    // Character references are decoded and tags left out.
    std::string Text(std::string_view name) const;
    // The same for member `index` of a control array.
    std::string Text(std::string_view name, int index) const;
    // The items of a combo box's list (without its "** Please Choose" entry), or the captions
    // of an array of option buttons, in the page's order.
    std::vector<std::string> Items(std::string_view name) const;
    // The message of the message box the page shows; fails when it shows none.
    std::string MessageText() const;
    // How much of the progress bar `name` (the page's only one when empty) its progress page
    // shows filled, fetched afresh as the page's frame reloads it: 0 when it shows no bar (or
    // the program has not written the bar's page yet, WebPB), else
    // 1 to 25 of its 25 cells (a quarter of the per cent done, plus one: 1 at 0 %, 13 at 50 %,
    // 25 from 96 %). May be read while the page is loading.
    int ProgressValue(std::string_view name = {});
    // The page's text as a visitor reads it: the header, captions, labels, links, grids and the
    // footer, in the page's order, a line each; not what fields hold (see Text).
    std::string VisibleText() const;
    // The page's HTML exactly as the server sent it.
    const std::string& Html() const;
    // The page's address on the server: the path (and query) it was fetched from.
    std::string Address() const;
    // The address the last click's answer sent the visitor to (a handler's Redirect to an
    // address), which the visitor does not follow; empty when it sent none. The page stays the
    // one the click was made on.
    std::string RedirectedTo() const;
    // Whether the last click's answer is still awaited: its handler waits for time to pass
    // (pause, a timer), which Advance gives. The page shown meanwhile is the one clicked on.
    bool Loading() const;
    // What the program's main returned once it has ended by itself (its handler called
    // StopMainLoop, say at the idle time-out); 0 for a visitor without a main, whose loop then
    // ended. nullopt while the program runs, and when it ended by throwing (verbs then fail
    // naming what it threw).
    std::optional<int> ExitStatus() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace formlet::testing
