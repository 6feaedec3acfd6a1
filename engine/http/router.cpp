#include "engine/http/router.h"

#include "engine/core/failure.h"
#include "engine/http/request_parser.h"
#include "engine/http/response_writer.h"
#include "engine/http/static_files.h"
#include "engine/interaction/posted_fields.h"
#include "engine/platform/form.h"
#include "engine/render/page_assembly.h"

namespace formlet {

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

    if (state.HostHandlerRunning) {
        // A request arriving while a handler waits applies nothing and raises nothing; one
        // that carries fields or a click is answered with the current page instead.
        if (!state.RequestData.empty()) path = std::string(kPageMarker);
    } else {
        HostHandlerScope handlers(state);
        ApplyPostedData(state.RequestData, state);
        IgnoringHostFailure([&] {
            if (Form* previous = state.navigation.PreviousForm) {
                previous->Call("ASPRequest", Value(state.RequestData));
            }
        });
    }
    state.LastRequestTime = state.Now();

    if (path.find(kPageMarker) != std::string::npos) {
        BuildPageFile(state, workspace);
        path = "/" + state.settings.SolutionName + ".html";
    }
    if (!path.empty()) ServeRequest(state, connection, path);
}

void BuildPageFile(EngineState& state, PageWorkspace& workspace) {
    const std::string pagePath =
        PageDirectoryFile(state.settings, state.settings.SolutionName + ".html");
    GeneratePage(workspace, state.settings, state.navigation.CurrentForm, pagePath);
}

void ServeRequest(EngineState& state, ResponseSink& connection, std::string_view path) {
    ResolvePath(state, path, state.settings.HTMLPageDirectory);
    SendResponse(state, connection);
}

}  // namespace formlet
