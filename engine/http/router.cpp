#include "engine/http/router.h"

#include "engine/base/failure.h"
#include "engine/base/percent_escapes.h"
#include "engine/http/request_parser.h"
#include "engine/http/response_writer.h"
#include "engine/http/static_files.h"
#include "engine/interaction/apply_to_control.h"
#include "engine/interaction/posted_fields.h"
#include "engine/render/page_assembly.h"
#include "formlet/form.h"

namespace formlet {

namespace {

// A path segment's own characters (unreserved, sub-delimiters, ":" and "@") and "%", which
// the browser already used for its escapes.
bool IsSegmentCharacter(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$&'()*+,;=:@%").find(c) != std::string_view::npos;
}

void AppendSegment(std::string& out, std::string_view segment) {
    for (const char c : segment) {
        if (IsSegmentCharacter(c)) {
            out += c;
        } else {
            AppendPercentEscape(out, c);
        }
    }
}

}  // namespace

void HandleRequest(EngineState& state, PageWorkspace& workspace, ResponseSink& connection,
                   std::string& requestBuffer) {
    // The buffer is emptied before anything can fail, so the next request starts afresh.
    std::string requestText = std::move(requestBuffer);
    requestBuffer.clear();
    state.ReceivedChunk = std::move(requestText);
    if (state.ReceivedChunk.size() < 2) return;

    ParsedRequest request;
    try {
        request = ParseRequest(state.ReceivedChunk);
    } catch (const RequestError&) {
        IgnoringFailure(
            [&] { connection.SendData(StatusResponse(400, "Bad Request", "Bad Request")); });
        return;
    }
    state.RequestData = std::move(request.data);
    std::string path = std::move(request.path);

    bool applied = false;
    if (state.HostHandlerRunning) {
        // A request arriving while a handler waits applies nothing and raises nothing; one
        // that carries fields or a click is answered with the current page instead.
        if (!state.RequestData.empty()) path = std::string(kPageMarker);
    } else {
        HostHandlerScope handlers(state);
        if (state.navigation.ServedForm() != nullptr) {
            applied = ApplyPostedData(state.RequestData, state);
        } else {
            // No form to apply fields to (none current, none at start): the data is only
            // decoded for ASPRequest, and a page request finds no page.
            state.RequestData = DecodePercentEscapes(state.RequestData);
        }
        // Every request offers its data to the previous form, which may well not take it.
        RaiseOptionalEvent(state.navigation.PreviousForm, "ASPRequest", Value(state.RequestData));
    }
    state.LastRequestTime = state.Now();

    if (applied && state.navigation.RedirectURL.empty()) {
        SendRedirect(state, connection, PageAddressAfterChange(path, state.settings.SolutionName),
                     "html", kSeeOtherStatus);
        return;
    }
    if (path.find(kPageMarker) != std::string::npos) {
        if (state.navigation.ServedForm() == nullptr) {
            // No form to show: neither a current nor a start form (destroyed, or never set).
            ResolveToNotFound(state);
            SendResponse(state, connection);
            return;
        }
        BuildPageFile(state, workspace);
        path = "/" + state.settings.SolutionName + ".html";
    }
    if (!path.empty()) ServeRequest(state, connection, path);
}

std::string PageAddressAfterChange(std::string_view path, std::string_view solutionName) {
    const auto slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string address = "./";
    AppendSegment(address, last.find(kPageMarker) != std::string_view::npos ? last : solutionName);
    return address;
}

void BuildPageFile(EngineState& state, PageWorkspace& workspace) {
    const std::string pagePath =
        PageDirectoryFile(state.settings, state.settings.SolutionName + ".html");
    GeneratePage(workspace, state.settings, state.navigation.ServedForm(), pagePath);
}

void ServeRequest(EngineState& state, ResponseSink& connection, std::string_view path) {
    ResolvePath(state, path);
    SendResponse(state, connection);
}

}  // namespace formlet
