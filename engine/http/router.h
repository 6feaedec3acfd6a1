#pragma once

#include <string>
#include <string_view>

#include "engine/http/response_sink.h"
#include "engine/render/page_assembly.h"
#include "engine/state/engine_state.h"

namespace formlet {

// A path containing this marker (case-sensitive, anywhere) asks for a fresh page of the
// current form rather than for a file.
inline constexpr std::string_view kPageMarker = "FMC";

// Handles one complete request taken from `requestBuffer`, which is emptied first:
//  1. the request text moves to ReceivedChunk; a text shorter than 2 characters is dropped;
//  2. ParseRequest; a request it cannot take apart is answered "400 Bad Request" and ends;
//  3. ApplyPostedData on RequestData: texts, options, then the host's click handlers;
//  4. "ASPRequest" of the previous form with the decoded data, when it has one (a form
//     without it is no failure), failures ignored;
//     while host handlers already run (a handler waits in pause and the loop turns), steps
//     3 and 4 are skipped, and a request carrying data is answered with the page of the
//     current form (step 7) whatever its path;
//  5. LastRequestTime := now;
//  6. a request that applied fields (a post, or a menu or image link) while no redirect to
//     another address is pending is answered "303 See Other" to PageAddressAfterChange,
//     and ends: the browser's GET of that address builds the page, so that Reload and
//     Back fetch a page again instead of repeating the post or the click;
//  7. a path with the page marker builds the page file of the served form (the current
//     form, or the start form once the current one is destroyed) and is answered with it;
//     with neither form there, nothing is applied in step 3 and the answer is the
//     not-found page with "404 Not Found";
//  8. the path is resolved inside the page directory and answered (ServeRequest); a
//     pending redirect address replaces that answer.
// Failures of the other steps rise to the caller. No byte of the answer is sent before the
// answer is known in full (page built, file read), so when a failure rises nothing has been
// sent for this request unless a send itself failed, and the caller can answer 500.
void HandleRequest(EngineState& state, PageWorkspace& workspace, ResponseSink& connection,
                   std::string& requestBuffer);

// The relative reference a request that changed the forms is sent on to: "./" and the last
// segment of `path` when that segment holds the page marker, so the browser returns to the
// address it posted to (below any path prefix a proxy adds); otherwise "./" and
// `solutionName`. Bytes outside a path segment's characters are percent-encoded, so nothing
// of the request reaches the Location header unchecked, and "./" keeps a segment with ":"
// from reading as a scheme.
std::string PageAddressAfterChange(std::string_view path, std::string_view solutionName);

// Builds the page of the current form into the page file SolutionName + ".html" of the
// page directory. The page is what the live form gives (GeneratePage may write the page it
// built last again when nothing has changed), and the file is written on every call.
void BuildPageFile(EngineState& state, PageWorkspace& workspace);

// Resolves `path` inside the page directory and sends the response for it.
void ServeRequest(EngineState& state, ResponseSink& connection, std::string_view path);

}  // namespace formlet
